#!/usr/bin/env node
// Runs the web backends' checks (tools/web/checks) in headless Chromium: serves the
// program on 127.0.0.1 with the endpoints its HTTP and analytics cases ask for, prints its
// GoogleTest report and exits with its status.
//
//   node browser-checks.js <folder with padride_browser_checks.js and .wasm>
'use strict';
const fs = require('fs');
const http = require('http');
const path = require('path');
const { launch } = require('./browser');

const dir = process.argv[2];
if (!dir) {
  console.error('usage: browser-checks.js <program folder>');
  process.exit(2);
}

const PAGE = `<!doctype html><meta charset="utf-8"><title>checks</title><script>
window.Module = { print: (t) => console.log(t), printErr: (t) => console.log(t),
  onExit: (code) => { window.checksExit = code; } };
</script><script src="padride_browser_checks.js"></script>`;

// A batch collector: /check/batch/<mode>/<name> keeps every body posted to it, under
// its name, and answers as <mode> says; /check/batches/<name> gives them back as a JSON array.
const batches = new Map();
const collect = (req, res, send, mode, name) => {
  const chunks = [];
  req.on('data', (c) => chunks.push(c));
  req.on('end', () => {
    if (!batches.has(name)) batches.set(name, []);
    batches.get(name).push(Buffer.concat(chunks).toString('utf8'));
    if (mode === 'ok') return send(200, 'application/json', '{"status":1}');
    if (mode === 'down') return send(500, 'application/json', '{"error":"down"}');
    if (mode === 'garbage') return send(200, 'text/html', '<html>not json</html>');
    // 'hang': no answer until the client gives up
  });
};

const server = http.createServer((req, res) => {
  const url = new URL(req.url, 'http://127.0.0.1');
  const send = (status, type, body, headers = {}) => {
    res.writeHead(status, { 'Content-Type': type, 'Cache-Control': 'no-store', ...headers });
    res.end(body);
  };
  const batch = /^\/check\/batch\/(ok|down|garbage|hang)\/([\w-]+)$/.exec(url.pathname);
  if (batch && req.method === 'POST') return collect(req, res, send, batch[1], batch[2]);
  const kept = /^\/check\/batches\/([\w-]+)$/.exec(url.pathname);
  if (kept) return send(200, 'application/json', JSON.stringify(batches.get(kept[1]) || []));
  switch (url.pathname) {
    case '/': return send(200, 'text/html', PAGE);
    case '/padride_browser_checks.js':
    case '/padride_browser_checks.wasm': {
      const file = path.join(dir, url.pathname.slice(1));
      return send(200, file.endsWith('.wasm') ? 'application/wasm' : 'text/javascript', fs.readFileSync(file));
    }
    case '/check/text': return send(200, 'text/plain', 'hello from the checks');
    case '/check/missing': return send(404, 'text/plain', 'no such thing');
    case '/check/redirect': return send(302, 'text/plain', '', { Location: '/check/text' });
    case '/check/big': return send(200, 'application/octet-stream', Buffer.alloc(4096, 'b'));
    case '/check/echo': {
      const chunks = [];
      req.on('data', (c) => chunks.push(c));
      req.on('end', () => send(200, 'text/plain',
        `${req.method} ${req.headers['content-type']}|${req.headers['x-padride']}|${Buffer.concat(chunks)}`));
      return;
    }
    case '/check/slow': setTimeout(() => send(200, 'text/plain', 'late'), 1500); return;
    default: return send(404, 'text/plain', 'not found');
  }
});

server.listen(0, '127.0.0.1', async () => {
  const port = server.address().port;
  let browser;
  try {
    browser = await launch();
    const page = await (await browser.newContext()).newPage();
    page.on('console', (m) => console.log(m.text()));
    page.on('pageerror', (e) => console.log('page error: ' + e.message));
    await page.goto(`http://127.0.0.1:${port}/`);
    await page.waitForFunction(() => window.checksExit !== undefined, null, { timeout: 120000 });
    const code = await page.evaluate(() => window.checksExit);
    await browser.close();
    server.close();
    process.exit(code === 0 ? 0 : 1);
  } catch (e) {
    console.error('browser checks: ' + (e && e.stack || e));
    if (browser) await browser.close();
    process.exit(1);
  }
});
