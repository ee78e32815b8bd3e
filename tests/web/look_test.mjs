// look_test.mjs -- the page's CRT look in headless chromium without a GPU
// (no WebGL: the page's own CPU path), at 1600 x 1200, paused on the
// landscape's first frame:
//   ?look=crt: the rows' mean brightness has a strong component at 400
//   cycles per picture height (the beam lines: at least 50 times the median
//   of the spectrum around it), and the picture is, pixel for pixel, the
//   desktop's CRT model of the same frame at that size; C cycles to auto
//   (crt at this height), then to sharp, whose picture has no such
//   component (at most 5), each said in the feedback line; the panel says
//   the look.
// node look_test.mjs --site DIR --tools DIR --crt-picture BIN
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { caseOptions, check, collectErrors, runCase } from './browser.mjs';

// As tests/support/beam_lines.h: over the middle five sixths of the row
// means (mean out, Hann window), the magnitude at 400 cycles per picture
// height over the median magnitude 3 to 40 frequency steps either side.
function beamLineStrength(means) {
  const h = means.length, first = Math.floor(h / 12), n = h - 2 * first;
  let mean = 0;
  for (let i = 0; i < n; ++i) mean += means[first + i];
  mean /= n;
  const x = new Float64Array(n);
  for (let i = 0; i < n; ++i) x[i] = (means[first + i] - mean) * (0.5 - 0.5 * Math.cos(2 * Math.PI * (i + 0.5) / n));
  const magnitude = (f) => {
    let re = 0, im = 0;
    for (let i = 0; i < n; ++i) {
      const a = 2 * Math.PI * f * (first + i);
      re += x[i] * Math.cos(a);
      im -= x[i] * Math.sin(a);
    }
    return Math.hypot(re, im);
  };
  const f0 = 400 / h;
  const around = [];
  for (let m = 3; m <= 40; ++m) for (const sign of [-1, 1]) around.push(magnitude(f0 + sign * m / n));
  around.sort((a, b) => a - b);
  return magnitude(f0) / Math.max(around[Math.floor(around.length / 2)], 1e-9);
}

// The canvas's picture: its pixels (RGBA) and its rows' mean brightness.
async function picture(page) {
  const data = await page.evaluate(() => {
    const c = document.getElementById('screen');
    const W = c.width, H = c.height;
    const w = Math.min(W, Math.floor(H * 4 / 3)), h = Math.floor(w * 3 / 4);
    const px = c.getContext('2d').getImageData((W - w) >> 1, (H - h) >> 1, w, h).data;
    let bytes = '';
    for (let i = 0; i < px.length; i += 8192) bytes += String.fromCharCode.apply(null, px.subarray(i, i + 8192));
    return { w, h, base64: btoa(bytes) };
  });
  const px = Buffer.from(data.base64, 'base64');
  const means = new Float64Array(data.h);
  for (let y = 0; y < data.h; ++y) {
    let sum = 0;
    for (let x = 0; x < data.w; ++x) {
      const i = 4 * (y * data.w + x);
      sum += (px[i] + px[i + 1] + px[i + 2]) / 3;
    }
    means[y] = sum / data.w;
  }
  return { w: data.w, h: data.h, px, means };
}

async function run(browser, url) {
  const page = await browser.newPage();
  const errors = collectErrors(page);
  await page.setViewport({ width: 1600, height: 1200, deviceScaleFactor: 1 });
  await page.goto(`${url}?seed=21:07:45.12&start-at=landscape&paused&look=crt`);
  await page.waitForFunction(() => introPage.info.text && introPage.drewCrt(), { timeout: 60000, polling: 50 });
  await new Promise((r) => setTimeout(r, 300));
  const crt = await picture(page);
  check(crt.w === 1600 && crt.h === 1200, `the picture is ${crt.w} x ${crt.h}`);
  const strength = beamLineStrength(crt.means);
  check(strength >= 50, `crt: the beam lines' component is ${strength.toFixed(1)} times its neighbourhood`);

  // The desktop's model of the frame on the page, at the same size.
  const raw = await page.evaluate(() => {
    const px = introPage.frameRgba();
    let bytes = '';
    for (let i = 0; i < px.length; i += 8192) bytes += String.fromCharCode.apply(null, px.subarray(i, i + 8192));
    return btoa(bytes);
  });
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'intro-look-test-'));
  try {
    fs.writeFileSync(path.join(dir, 'frame.rgba'), Buffer.from(raw, 'base64'));
    const made = spawnSync(o['crt-picture'], [path.join(dir, 'frame.rgba'), '1600', '1200', path.join(dir, 'crt.rgba')],
                           { encoding: 'utf8' });
    check(made.status === 0, `crt_picture: ${made.stderr}`);
    const desktop = fs.readFileSync(path.join(dir, 'crt.rgba'));
    let differ = 0;
    for (let i = 0; i < desktop.length; ++i) if (desktop[i] !== crt.px[i]) ++differ;
    check(differ === 0, `${differ} bytes of the page's crt picture differ from the desktop's`);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }

  await page.keyboard.press('KeyC');
  await page.waitForFunction(() => introPage.feedbackLine.text === 'look auto', { timeout: 5000 });
  check(await page.evaluate(() => introPage.drewCrt()), 'auto at 1200 px high draws no beam lines');
  await page.keyboard.press('KeyC');
  await page.waitForFunction(() => introPage.feedbackLine.text === 'look sharp', { timeout: 5000 });
  await new Promise((r) => setTimeout(r, 300));
  const sharp = beamLineStrength((await picture(page)).means);
  check(sharp <= 5, `sharp: the beam lines' component is ${sharp.toFixed(1)} times its neighbourhood`);
  await page.keyboard.press('KeyI');
  await page.waitForFunction(() => introPage.info.open, { timeout: 5000 });
  const lines = await page.evaluate(() => introPage.info.text);
  check(lines.split('\n').includes('look sharp'), `the panel: ${lines}`);
  check(errors.length === 0, errors.join('\n'));
  console.log(`look: crt ${strength.toFixed(1)}, sharp ${sharp.toFixed(1)}; the page's crt picture is the desktop's`);
}

const o = caseOptions(process.argv.slice(2), ['site', 'tools', 'crt-picture']);
await runCase('look', (options, browser, url) => run(browser, url), o);
