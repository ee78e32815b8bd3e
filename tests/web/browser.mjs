// browser.mjs -- what the page's tests and the benchmark share: puppeteer-core
// from the build tree driving Debian's chromium (no browser is downloaded),
// the site served on the loopback interface, a few page helpers, and one way
// to run a test case and report its failure.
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

// A check that failed: its message is the case's whole report.
export class Failure extends Error {}
export function check(condition, message) {
  if (!condition) throw new Failure(message);
}

// `--name value` pairs; each name in `needed` must be given.
export function caseOptions(argv, needed = []) {
  const o = {};
  for (let i = 0; i < argv.length; i += 2) {
    if (!argv[i].startsWith('--') || i + 1 >= argv.length) throw new Error(`bad argument ${argv[i]}`);
    o[argv[i].slice(2)] = argv[i + 1];
  }
  for (const name of needed) {
    if (!o[name]) throw new Error(`--${name} is needed`);
  }
  return o;
}

// Runs one case of a test script in headless chromium, with the site at
// o.site served unless `serve` is false, as run(o, browser, url); says why
// it failed and exits 1, or exits 0. `name`: the script's name, for its lines.
export async function runCase(name, run, o, { serve = true } = {}) {
  const puppeteer = loadPuppeteer(o.tools);
  const site = serve ? await serveSite(o.site) : null;
  const browser = await launch(puppeteer);
  let code = 0;
  try {
    await run(o, browser, site && site.url);
  } catch (e) {
    console.error(`${name}: FAILED: ${e instanceof Failure ? e.message : e.stack || e}`);
    code = 1;
  } finally {
    await browser.close();
    if (site) site.server.close();
  }
  process.exit(code);
}

// The case that --case names in a table of cases; exits 2 for an unknown one.
export function namedCase(script, cases, o) {
  const run = cases[o.case];
  if (!run) {
    console.error(`${script}: no case '${o.case}' (${Object.keys(cases).join(', ')})`);
    process.exit(2);
  }
  return run;
}
