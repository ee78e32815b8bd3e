// browser.mjs -- what the web test and the benchmark share: puppeteer-core
// from the build tree driving Debian's chromium (no browser is downloaded),
// the site served on the loopback interface, and a few page helpers.
import { createRequire } from 'node:module';
import path from 'node:path';
import { serve } from '../../tools/web/serve.mjs';

export const kChromium = process.env.INTRO_CHROMIUM || '/usr/bin/chromium';

// puppeteer-core as installed by tests/web/install_tools.sh into DIR/node_modules.
export function loadPuppeteer(toolsDir) {
  const require = createRequire(path.join(path.resolve(toolsDir), 'package.json'));
  return require('puppeteer-core');
}

// Headless chromium; sound allowed without a click unless `click` is asked
// for. The sandbox needs a non-root user: as root it is turned off.
export async function launch(puppeteer, { click = false } = {}) {
  const args = ['--disable-gpu', '--mute-audio', '--no-first-run', '--window-size=960,720'];
  if (!click) args.push('--autoplay-policy=no-user-gesture-required');
  if (typeof process.getuid === 'function' && process.getuid() === 0) args.push('--no-sandbox');
  return puppeteer.launch({
    executablePath: kChromium,
    headless: true,
    args,
    defaultViewport: { width: 960, height: 720 },
  });
}

export async function serveSite(site) {
  return serve(site, 0);
}

// Every console error, uncaught exception and failed request of the page.
export function collectErrors(page) {
  const errors = [];
  page.on('console', (m) => { if (m.type() === 'error') errors.push('console: ' + m.text()); });
  page.on('pageerror', (e) => errors.push('exception: ' + e.message));
  page.on('requestfailed', (r) => errors.push('request failed: ' + r.url()));
  page.on('response', (r) => { if (r.status() >= 400) errors.push(`HTTP ${r.status()}: ${r.url()}`); });
  return errors;
}

// Waits for the page's state (body data-state) to be one of `states`.
export async function waitForState(page, states, timeout) {
  await page.waitForFunction(
    (wanted) => wanted.includes(document.body.dataset.state), { timeout, polling: 50 }, states);
  return page.evaluate(() => document.body.dataset.state);
}

// The share of pixels in a PNG screenshot that are not black, decoded by the
// page itself (an image element drawn on a canvas).
export async function litShare(page, png) {
  return page.evaluate(async (base64) => {
    const img = new Image();
    img.src = 'data:image/png;base64,' + base64;
    await img.decode();
    const canvas = document.createElement('canvas');
    canvas.width = img.width;
    canvas.height = img.height;
    const ctx = canvas.getContext('2d');
    ctx.drawImage(img, 0, 0);
    const data = ctx.getImageData(0, 0, img.width, img.height).data;
    let lit = 0;
    for (let i = 0; i < data.length; i += 4) {
      if (data[i] > 16 || data[i + 1] > 16 || data[i + 2] > 16) ++lit;
    }
    return lit / (img.width * img.height);
  }, Buffer.from(png).toString('base64'));
}
