// Debian's Chromium for the web tests: headless, WebGL 2 on SwiftShader, none of its
// own background traffic, through playwright-core (which never fetches a browser).
'use strict';
const { execFileSync } = require('child_process');
const { chromium } = require('playwright-core');

function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim();
    } catch (e) { /* next */ }
  }
  throw new Error('no Chromium on PATH (tools/install-web-deps installs it, or set CHROMIUM)');
}

function launch() {
  const root = typeof process.getuid === 'function' && process.getuid() === 0;
  return chromium.launch({
    executablePath: findChromium(),
    chromiumSandbox: !root, // a root user's Chromium starts only without its sandbox
    args: ['--headless=new', '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--ignore-gpu-blocklist',
      '--disable-background-networking', '--disable-component-update', '--disable-sync', '--disable-quic',
      '--no-first-run', '--no-default-browser-check', '--disable-features=Translate,MediaRouter'],
  });
}

module.exports = { launch };
