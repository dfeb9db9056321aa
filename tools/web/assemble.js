#!/usr/bin/env node
// Puts the web site together: node assemble.js <program folder> <site folder>.
// Copies the program (padride.js, .wasm, .data) and the page, manifest and service
// worker from site/, draws the icons, and stamps the service worker with the list of
// files and a hash of their contents, so that each new build is a new offline copy.
'use strict';
const crypto = require('crypto');
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');

const [programDir, siteDir] = process.argv.slice(2);
if (!programDir || !siteDir) {
  console.error('usage: assemble.js <program folder> <site folder>');
  process.exit(2);
}
const here = path.join(__dirname, 'site');
fs.mkdirSync(path.join(siteDir, 'icons'), { recursive: true });

for (const f of ['padride.js', 'padride.wasm', 'padride.data']) {
  fs.copyFileSync(path.join(programDir, f), path.join(siteDir, f));
}
for (const f of ['index.html', 'manifest.webmanifest']) {
  fs.copyFileSync(path.join(here, f), path.join(siteDir, f));
}

// --- Icons: a pad, the road drawn on it and the bike's two wheels, on the sky. ---
function crc32(buf) {
  let c, crc = 0xffffffff;
  for (let n = 0; n < buf.length; n++) {
    c = (crc ^ buf[n]) & 0xff;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    crc = (crc >>> 8) ^ c;
  }
  return (crc ^ 0xffffffff) >>> 0;
}
function chunk(type, data) {
  const len = Buffer.alloc(4); len.writeUInt32BE(data.length);
  const td = Buffer.concat([Buffer.from(type), data]);
  const crc = Buffer.alloc(4); crc.writeUInt32BE(crc32(td));
  return Buffer.concat([len, td, crc]);
}
function png(size, rgba) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(size, 0); header.writeUInt32BE(size, 4);
  header[8] = 8; header[9] = 6; // 8 bits, RGBA
  const rows = Buffer.alloc(size * (size * 4 + 1));
  for (let y = 0; y < size; y++) {
    rows[y * (size * 4 + 1)] = 0;
    rgba.copy(rows, y * (size * 4 + 1) + 1, y * size * 4, (y + 1) * size * 4);
  }
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header), chunk('IDAT', zlib.deflateSync(rows, { level: 9 })), chunk('IEND', Buffer.alloc(0))]);
}
function segmentDistance(px, py, ax, ay, bx, by) {
  const dx = bx - ax, dy = by - ay;
  const t = Math.max(0, Math.min(1, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)));
  return Math.hypot(px - (ax + t * dx), py - (ay + t * dy));
}
// Shapes in unit coordinates (0..1, y down), painted in order; `inset` shrinks the
// art toward the centre (maskable icons keep it inside the safe circle).
function drawIcon(size, { rounded, inset }) {
  const roadY = (x) => {
    const t = (x - 0.16) / 0.68;
    return 0.70 - 0.22 * Math.sin(Math.PI * t * 0.9) + 0.08 * t;
  };
  const road = [];
  for (let i = 0; i <= 24; i++) road.push([0.16 + 0.68 * i / 24, roadY(0.16 + 0.68 * i / 24)]);
  const wheelR = 0.075, half = 0.035;
  const wheelA = [0.36, roadY(0.36) - half - wheelR], wheelB = [0.58, roadY(0.58) - half - wheelR];
  const seat = [(wheelA[0] + wheelB[0]) / 2, Math.min(wheelA[1], wheelB[1]) - 0.05];
  const helmet = [seat[0] + 0.02, seat[1] - 0.12];
  const shade = (u, v) => {
    // the art's own coordinates
    const x = 0.5 + (u - 0.5) / (1 - 2 * inset), y = 0.5 + (v - 0.5) / (1 - 2 * inset);
    let c = [31 + 60 * v, 127 + 70 * v, 200 + 40 * v, 255]; // sky, lighter toward the ground
    if (rounded) {
      const r = 0.2, qx = Math.max(Math.abs(u - 0.5) - (0.5 - r), 0), qy = Math.max(Math.abs(v - 0.5) - (0.5 - r), 0);
      if (Math.hypot(qx, qy) > r) return [0, 0, 0, 0];
    }
    if (y > 0.74 && y < 0.9 && x > 0.1 && x < 0.9) c = [250, 250, 250, 255]; // the pad
    let d = Infinity;
    for (let i = 1; i < road.length; i++) d = Math.min(d, segmentDistance(x, y, ...road[i - 1], ...road[i]));
    if (d < 0.035) c = [40, 40, 46, 255]; // the road
    for (const w of [wheelA, wheelB]) {
      const r = Math.hypot(x - w[0], y - w[1]);
      if (r < wheelR && r > wheelR * 0.45) c = [25, 25, 30, 255];
      if (r <= wheelR * 0.45) c = [255, 196, 40, 255]; // hubs
    }
    const red = [230, 60, 50, 255];
    if (segmentDistance(x, y, ...wheelA, ...seat) < 0.022 || segmentDistance(x, y, ...seat, ...wheelB) < 0.022)
      c = red; // the frame
    if (segmentDistance(x, y, ...seat, ...helmet) < 0.026) c = [40, 40, 46, 255]; // the rider
    if (Math.hypot(x - helmet[0], y - helmet[1]) < 0.045) c = red; // the helmet
    return c;
  };
  const out = Buffer.alloc(size * size * 4);
  const ss = 4; // samples per axis
  for (let py = 0; py < size; py++) {
    for (let px = 0; px < size; px++) {
      const acc = [0, 0, 0, 0];
      for (let sy = 0; sy < ss; sy++) {
        for (let sx = 0; sx < ss; sx++) {
          const c = shade((px + (sx + 0.5) / ss) / size, (py + (sy + 0.5) / ss) / size);
          acc[0] += c[0] * c[3]; acc[1] += c[1] * c[3]; acc[2] += c[2] * c[3]; acc[3] += c[3];
        }
      }
      const o = (py * size + px) * 4;
      const a = acc[3];
      out[o] = a ? Math.round(acc[0] / a) : 0;
      out[o + 1] = a ? Math.round(acc[1] / a) : 0;
      out[o + 2] = a ? Math.round(acc[2] / a) : 0;
      out[o + 3] = Math.round(a / (ss * ss));
    }
  }
  return png(size, out);
}
const icons = {
  'icons/icon-192.png': drawIcon(192, { rounded: true, inset: 0.0 }),
  'icons/icon-512.png': drawIcon(512, { rounded: true, inset: 0.0 }),
  'icons/icon-maskable-512.png': drawIcon(512, { rounded: false, inset: 0.1 }),
};
for (const [name, data] of Object.entries(icons)) fs.writeFileSync(path.join(siteDir, name), data);

// --- The service worker, stamped. ---
const files = ['index.html', 'manifest.webmanifest', 'padride.js', 'padride.wasm', 'padride.data',
  ...Object.keys(icons)];
const hash = crypto.createHash('sha256');
for (const f of files) hash.update(f).update(fs.readFileSync(path.join(siteDir, f)));
const version = hash.digest('hex').slice(0, 16);
const worker = fs.readFileSync(path.join(here, 'sw.js'), 'utf8')
  .replace('@VERSION@', version)
  .replace('@FILES@', JSON.stringify(['./', ...files]));
fs.writeFileSync(path.join(siteDir, 'sw.js'), worker);

let total = 0, gzipped = 0;
for (const f of ['padride.js', 'padride.wasm', 'padride.data']) {
  const data = fs.readFileSync(path.join(siteDir, f));
  total += data.length;
  gzipped += zlib.gzipSync(data, { level: 9 }).length;
}
console.log(`web: site assembled (version ${version}); program and content ${(total / 1048576).toFixed(1)} MiB, ` +
  `${(gzipped / 1048576).toFixed(1)} MiB gzipped`);
