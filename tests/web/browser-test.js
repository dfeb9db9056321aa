#!/usr/bin/env node
// The web build in a real browser: Debian's Chromium, headless, WebGL 2 on SwiftShader,
// at a phone's viewport (390x844 CSS pixels, pixel ratio 3, touch). Loads the page,
// taps PLAY, draws level 1's route with touches, holds until the win, reloads and
// finds the progress kept, hides and shows the page, then goes offline and reloads
// from the service worker.
// Every step leaves a screenshot in the output folder; a few pixels of each are
// checked, the rest is for a person to look at.
//
//   node browser-test.js <site folder> <route.json> <output folder>
//
// Everything stays on 127.0.0.1; Chromium's own background traffic is switched off.
'use strict';
const fs = require('fs');
const path = require('path');
const { decode } = require('./png');
const { serve } = require('../../tools/web/serve');

const [site, routeFile, out] = process.argv.slice(2);
if (!site || !routeFile || !out) {
  console.error('usage: browser-test.js <site folder> <route.json> <output folder>');
  process.exit(2);
}
fs.mkdirSync(out, { recursive: true });
const { launch } = require('./browser');

const VIEW = { width: 390, height: 844, ratio: 3 };
const checks = [];
function check(ok, what) {
  checks.push({ ok: !!ok, what });
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`);
}

// Colour statistics of a screenshot region given in CSS pixels.
function region(shot, x0, y0, x1, y1) {
  const r = VIEW.ratio, colours = new Set();
  let green = 0, black = 0, n = 0;
  for (let y = Math.floor(y0 * r); y < Math.floor(y1 * r); y += 2) {
    for (let x = Math.floor(x0 * r); x < Math.floor(x1 * r); x += 2) {
      const o = (y * shot.width + x) * 4, R = shot.rgba[o], G = shot.rgba[o + 1], B = shot.rgba[o + 2];
      colours.add((R >> 4) << 8 | (G >> 4) << 4 | (B >> 4));
      if (G > 150 && R < 120 && B < 140) green++;
      if (R < 8 && G < 8 && B < 8) black++;
      n++;
    }
  }
  return { colours: colours.size, green: green / n, black: black / n };
}

function difference(a, b) {
  let differ = 0;
  for (let i = 0; i < a.rgba.length; i += 4 * 7) {
    const d = Math.abs(a.rgba[i] - b.rgba[i]) + Math.abs(a.rgba[i + 1] - b.rgba[i + 1]) +
      Math.abs(a.rgba[i + 2] - b.rgba[i + 2]);
    if (d > 30) differ++;
  }
  return differ / (a.rgba.length / (4 * 7));
}

(async () => {
  const route = JSON.parse(fs.readFileSync(routeFile, 'utf8'));
  if (!route.won) throw new Error('the route does not win headless; nothing to replay');
  let server = null;
  const port = await new Promise((resolve) => { server = serve(site, 0, resolve); });
  const url = `http://127.0.0.1:${port}/`;
  const browser = await launch();
  const context = await browser.newContext({
    viewport: { width: VIEW.width, height: VIEW.height }, deviceScaleFactor: VIEW.ratio, isMobile: true, hasTouch: true,
  });
  const page = await context.newPage();
  const problems = [];
  page.on('pageerror', (e) => problems.push('page error: ' + e.message));
  page.on('console', (m) => {
    if (m.type() === 'error' || /GL_INVALID|WebGL: /.test(m.text())) problems.push('console: ' + m.text());
  });
  const cdp = await context.newCDPSession(page);
  const figures = {};

  const shot = async (name) => {
    const file = path.join(out, name + '.png');
    await page.screenshot({ path: file });
    return decode(fs.readFileSync(file));
  };
  const frame = () => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => r())));
  // Waits until the game has run `seconds` of its own time: it steps each animation
  // frame by the real time since the last one, at most 0.25 s.
  const gameWait = (seconds) => page.evaluate((s) => new Promise((resolve) => {
    let last = null, passed = 0;
    const step = (now) => {
      if (last !== null) passed += Math.min((now - last) / 1000, 0.25);
      last = now;
      if (passed >= s) resolve(); else requestAnimationFrame(step);
    };
    requestAnimationFrame(step);
  }), seconds);
  const waitFirstFrame = () =>
    page.waitForFunction(() => window.padrideFirstFrame !== undefined, null, { timeout: 120000 });
  const saved = () => page.evaluate(() => {
    const item = localStorage.getItem('padride:SavedData');
    return item && item[0] === 's' ? JSON.parse(item.slice(1)) : null;
  });
  const touch = (type, p) => cdp.send('Input.dispatchTouchEvent', {
    type, touchPoints: type === 'touchEnd' ? [] : [{ x: p.x, y: p.y, id: 1, radiusX: 4, radiusY: 4, force: 1 }],
  });

  // 1. Load.
  const started = Date.now();
  await page.goto(url);
  await waitFirstFrame();
  // The game's 9:16 area in CSS pixels, as the platform letterboxes it.
  const area = await page.evaluate(() => ({ w: innerWidth, h: innerHeight }));
  const gw = Math.min(area.w, area.h * 9 / 16), gh = gw * 16 / 9;
  const left = (area.w - gw) / 2, top = (area.h - gh) / 2;
  const toPage = (u, v) => ({ x: left + u * gw, y: top + (1 - v) * gh });
  check(area.w === VIEW.width && area.h === VIEW.height, `the page fills the phone's viewport (${area.w}x${area.h})`);
  figures.firstFrameMs = await page.evaluate(() => Math.round(window.padrideFirstFrame));
  figures.loadToFirstFrameMs = Date.now() - started;
  await gameWait(2.5); // the dark start screen gives way to the title
  const title = await shot('01-title');
  const titleArea = region(title, left, top, left + gw, top + gh);
  check(titleArea.colours > 40, `the title screen is drawn (${titleArea.colours} colours)`);
  check(titleArea.green > 0.02, `the green PLAY button shows (${(100 * titleArea.green).toFixed(1)}% green)`);
  const bar = region(title, 0, 0, VIEW.width - 60, Math.max(1, top - 2));
  check(top < 2 || bar.black > 0.95,
    `the bars above and below the portrait picture are black (${(100 * bar.black).toFixed(0)}%)`);

  // 2. Tap PLAY, draw the route, hold: the recorded frames, replayed as touches, one
  // animation frame each; a run of frames without a touch is waited out in game time.
  const frames = route.frames;
  let rideStart = frames.length - 1;
  while (rideStart > 0 && frames[rideStart - 1][0]) rideStart--;
  let held = false, last = null, idle = 0, presses = 0;
  for (const [down, u, v] of frames.slice(0, rideStart)) {
    const p = toPage(u, v);
    if (!down) {
      if (held) { await touch('touchEnd'); held = false; await frame(); continue; }
      idle++;
      continue;
    }
    if (idle) { await gameWait(idle / 60 + 0.25); idle = 0; }
    if (!held) {
      if (presses === 1) await shot('02-level'); // after PLAY, before the first stroke
      await touch('touchStart', p); held = true; presses++;
    } else if (last.x !== p.x || last.y !== p.y) {
      await touch('touchMove', p);
    }
    last = p;
    await frame();
  }
  if (held) await touch('touchEnd');
  if (idle) await gameWait(idle / 60 + 0.25);
  const [, rideU, rideV] = frames[rideStart];
  check(presses >= 2, `PLAY was tapped and ${presses - 1} stroke(s) drawn`);
  await shot('03-road');
  await touch('touchStart', toPage(rideU, rideV)); held = true;
  // Held at the drive point: measure the frame time while the bike rides.
  const rideFrames = await page.evaluate(() => new Promise((resolve) => {
    const t = [];
    const step = (now) => { t.push(now); if (t.length < 90) requestAnimationFrame(step); else resolve(t); };
    requestAnimationFrame(step);
  }));
  const intervals = rideFrames.slice(1).map((t, i) => t - rideFrames[i]).sort((a, b) => a - b);
  figures.rideFrameMsMedian = +intervals[Math.floor(intervals.length / 2)].toFixed(1);
  figures.rideFrameMsP90 = +intervals[Math.floor(intervals.length * 0.9)].toFixed(1);
  // A win fills the prize bar, and the game saves it at once.
  await page.waitForFunction(() => {
    const item = localStorage.getItem('padride:SavedData');
    return item && JSON.parse(item.slice(1)).PrizeProgress > 0;
  }, null, { timeout: 120000, polling: 250 }).catch(() => {});
  await touch('touchEnd'); held = false;
  const afterWin = await saved();
  console.log('saved after the win: ' + JSON.stringify(afterWin));
  check(afterWin && afterWin.PrizeProgress > 0 && afterWin.GameLevel === 0,
    `the win is saved (prize bar at ${afterWin ? afterWin.PrizeProgress : '?'})`);
  await gameWait(3.5); // the result screen plays its pieces in
  const win = await shot('04-win');
  const road = fs.readFileSync(path.join(out, '03-road.png'));
  check(difference(decode(road), win) > 0.05, 'the result screen differs from the drawn road');

  // 3. Reload: the progress is still there, and the game starts again.
  await page.reload();
  await waitFirstFrame();
  await gameWait(2.5);
  const reloaded = await saved();
  check(JSON.stringify(reloaded) === JSON.stringify(afterWin), 'after a reload the saved progress is the same');
  const again = region(await shot('05-reloaded'), left, top, left + gw, top + gh);
  check(again.colours > 40 && again.green > 0.02, 'the reloaded page shows the title with PLAY');

  // 4. Hidden: no frame runs and the sound is suspended; shown again, both go on.
  // Headless pages never hide, so the page is told it is hidden the way a browser
  // would tell it: document.hidden and visibilityState, then the event.
  const setHidden = (hidden) => page.evaluate((h) => {
    Object.defineProperty(document, 'hidden', { configurable: true, get: () => h });
    Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => (h ? 'hidden' : 'visible') });
    document.dispatchEvent(new Event('visibilitychange'));
  }, hidden);
  const sound = () => page.evaluate(() => {
    const states = [];
    Module.padrideSound.each((ctx) => states.push(ctx.state));
    return states.join(',');
  });
  const moving = async () => {
    const a = decode(await page.screenshot());
    await page.waitForTimeout(700);
    return difference(a, decode(await page.screenshot())) > 0.0005;
  };
  check(await moving(), 'the title moves while the page shows');
  await setHidden(true);
  await page.waitForTimeout(300);
  check(!(await moving()), 'hidden, the game stops');
  check(/^(suspended,?)+$/.test(await sound()), `hidden, the sound is suspended (${await sound()})`);
  await setHidden(false);
  await page.waitForTimeout(300);
  check(await moving(), 'shown again, the game goes on');
  check(/^(running,?)+$/.test(await sound()), `shown again, the sound plays (${await sound()})`);

  // 5. Offline: no server and no network, the service worker's copy starts the game.
  const controlled = await page.evaluate(async () => {
    await navigator.serviceWorker.ready;
    return !!navigator.serviceWorker.controller;
  });
  check(controlled, 'a service worker controls the page');
  await new Promise((r) => server.close(r));
  await context.setOffline(true);
  await page.reload();
  await waitFirstFrame();
  await gameWait(2.5);
  const offline = region(await shot('06-offline'), left, top, left + gw, top + gh);
  check(offline.colours > 40 && offline.green > 0.02, 'offline, the page loads from the offline copy and plays');
  const offlineSave = await saved();
  check(JSON.stringify(offlineSave) === JSON.stringify(afterWin), 'offline, the progress is there too');

  for (const p of problems) check(false, p);
  fs.writeFileSync(path.join(out, 'figures.json'), JSON.stringify(figures, null, 2) + '\n');
  console.log('figures: ' + JSON.stringify(figures));
  await browser.close();
  const failed = checks.filter((c) => !c.ok).length;
  console.log(`browser: ${checks.length - failed} passed, ${failed} failed`);
  process.exit(failed ? 1 : 0);
})().catch((e) => {
  console.error('browser test: ' + (e && e.stack || e));
  process.exit(1);
});
