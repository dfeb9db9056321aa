#!/usr/bin/env node
// A static file server for the built site, on loopback only:
// node serve.js <site folder> [port] (port 0 picks a free one; the address is printed).
'use strict';
const fs = require('fs');
const http = require('http');
const path = require('path');

const TYPES = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.wasm': 'application/wasm',
  '.data': 'application/octet-stream', '.webmanifest': 'application/manifest+json', '.png': 'image/png',
  '.json': 'application/json',
};

function serve(root, port, onListening) {
  root = path.resolve(root);
  const server = http.createServer((req, res) => {
    let name;
    try {
      name = decodeURIComponent(new URL(req.url, 'http://127.0.0.1').pathname);
    } catch (e) {
      res.writeHead(400).end();
      return;
    }
    if (name.endsWith('/')) name += 'index.html';
    const file = path.join(root, path.normalize(name));
    if (!file.startsWith(root + path.sep) || (req.method !== 'GET' && req.method !== 'HEAD')) {
      res.writeHead(404).end();
      return;
    }
    fs.readFile(file, (error, data) => {
      if (error) {
        res.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found');
        return;
      }
      res.writeHead(200, {
        'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream',
        'Content-Length': data.length,
        'Cache-Control': 'no-cache', // the service worker keeps the offline copy
      });
      res.end(req.method === 'HEAD' ? undefined : data);
    });
  });
  server.listen(port, '127.0.0.1', () => onListening && onListening(server.address().port));
  return server;
}

module.exports = { serve };

if (require.main === module) {
  const [root, port] = process.argv.slice(2);
  if (!root) {
    console.error('usage: serve.js <site folder> [port]');
    process.exit(2);
  }
  serve(root, Number(port || 8080), (p) => {
    console.log(`web: serving ${root} on http://127.0.0.1:${p}/ (Ctrl-C stops)`);
  });
}
