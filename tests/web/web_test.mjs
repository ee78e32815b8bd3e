// web_test.mjs -- the site in headless chromium, one case per run:
//   same_frames     ?record&seed=S gives, line for line, the timeline.tsv of
//                   the desktop's `intro --record DIR --seed S` (checksums too),
//                   at the default rate and with &fps=25 (--fps 25)
//   live            the live page draws the show (a screenshot that is not
//                   black), prints its console lines, and with ESC held runs
//                   to its end with the closing lines; no error in the console
//   silent          without Web Audio the show plays on the page's clock and
//                   says so on the page
//   missing_module  ?module=<missing> shows "MIDAS Error: File does not exist"
//                   and plays nothing
// node web_test.mjs --case NAME --site DIR --tools DIR [--intro BIN --song FILE] [--out DIR]
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { collectErrors, launch, litShare, loadPuppeteer, serveSite, waitForState } from './browser.mjs';

function options(argv) {
  const o = {};
  for (let i = 0; i < argv.length; i += 2) {
    if (!argv[i].startsWith('--') || i + 1 >= argv.length) throw new Error(`bad argument ${argv[i]}`);
    o[argv[i].slice(2)] = argv[i + 1];
  }
  for (const needed of ['case', 'site', 'tools']) {
    if (!o[needed]) throw new Error(`--${needed} is needed`);
  }
  return o;
}

class Failure extends Error {}
function check(condition, message) {
  if (!condition) throw new Failure(message);
}

const kSeed = '21:07:45.12';

// The desktop's timeline for the seed: the program from the same build.
function desktopTimeline(intro, song, fps) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'intro-web-test-'));
  try {
    const record = path.join(dir, 'capture');
    const rate = fps ? ['--fps', fps] : [];
    const run = spawnSync(intro, ['--record', record, '--seed', kSeed, '--module', song, ...rate],
                          { encoding: 'utf8' });
    check(run.status === 0, `desktop recording failed (${run.status}): ${run.stderr}`);
    return fs.readFileSync(path.join(record, 'timeline.tsv'), 'utf8');
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

const cases = {
  async same_frames(o, browser, url) {
    check(o.intro && o.song, 'same_frames needs --intro and --song');
    // 62.3 s of show: 4363 output frames at 70 a second, 1559 at 25.
    for (const [fps, least] of [[null, 4000], ['25', 1500]]) {
      const want = desktopTimeline(o.intro, o.song, fps).split('\n');
      const page = await browser.newPage();
      const errors = collectErrors(page);
      await page.goto(`${url}?record&seed=${kSeed}${fps ? `&fps=${fps}` : ''}`);
      const state = await waitForState(page, ['done', 'error'], 180000);
      check(state === 'done', `the recording ended in state ${state}: ${await page.$eval('#console', (e) => e.textContent)}`);
      const got = (await page.$eval('#timeline', (e) => e.textContent)).split('\n');
      check(want.length > least, `the desktop timeline has only ${want.length} lines`);
      check(want[0].split('\t').length >= 5, `unexpected header: ${want[0]}`);
      const n = Math.min(want.length, got.length);
      for (let i = 0; i < n; ++i) {
        check(want[i] === got[i], `line ${i + 1} differs (fps ${fps || 'default'}):\n  desktop: ${want[i]}\n  web:     ${got[i]}`);
      }
      check(want.length === got.length, `the desktop has ${want.length} lines, the page ${got.length}`);
      check(errors.length === 0, `errors in the browser:\n  ${errors.join('\n  ')}`);
      await page.close();
      console.log(`same_frames: ${want.length - 2} frames at ${fps || 'the default'} fps, every line the same`);
    }
  },

  async live(o, browser, url) {
    const page = await browser.newPage();
    const errors = collectErrors(page);
    await page.goto(url);
    await waitForState(page, ['playing', 'error', 'done'], 30000);
    await page.waitForFunction(() => introPage.timing.firstFrame > 0, { timeout: 20000 });
    await page.waitForFunction(() => document.querySelector('#console').textContent.includes('blah'),
                               { timeout: 5000 });
    // The title has been drawing for a while.
    await page.waitForFunction(() => performance.now() - introPage.timing.firstFrame > 3000,
                               { timeout: 20000 });
    const png = await page.screenshot({ type: 'png' });
    if (o.out) fs.writeFileSync(path.join(o.out, 'web-live.png'), png);
    const lit = await litShare(page, png);
    check(lit > 0.02, `the screenshot is black (${(100 * lit).toFixed(2)} % lit)`);
    const sound = await page.evaluate(() => introPage.audio.mode);
    check(sound === 'web', `the page plays without Web Audio (${sound})`);
    // The song's clock runs: what is heard moves on.
    const heard1 = await page.evaluate(() => introPage.audio.heardFrame());
    await new Promise((r) => setTimeout(r, 300));
    const heard2 = await page.evaluate(() => introPage.audio.heardFrame());
    check(heard2 > heard1, `the heard frame does not advance (${heard1} then ${heard2})`);
    // A hidden tab pauses the music (and with it the show); showing it resumes.
    const other = await browser.newPage();
    await other.bringToFront();
    await page.waitForFunction(() => document.hidden && introPage.audio.state() === 'suspended',
                               { timeout: 10000 });
    const paused1 = await page.evaluate(() => introPage.audio.heardFrame());
    await new Promise((r) => setTimeout(r, 400));
    const paused2 = await page.evaluate(() => introPage.audio.heardFrame());
    check(paused1 === paused2, `the song goes on in a hidden tab (${paused1} then ${paused2})`);
    await page.bringToFront();
    await other.close();
    await page.waitForFunction((at) => introPage.audio.heardFrame() > at, { timeout: 5000 }, paused2);
    // ESC held cuts every scene short; the show ends by itself.
    await page.keyboard.down('Escape');
    const state = await waitForState(page, ['done', 'error'], 120000);
    const text = await page.$eval('#console', (e) => e.textContent);
    check(state === 'done', `the show ended in state ${state}: ${text}`);
    check(text === 'blah\nlyhtypylv\u00e4s on soijakastike\nkauhee kiire.. yh...\n',
          `unexpected console lines: ${JSON.stringify(text)}`);
    check(errors.length === 0, `errors in the browser:\n  ${errors.join('\n  ')}`);
    console.log(`live: drew the show (${(100 * lit).toFixed(1)} % of the screenshot lit), ` +
                `sound through Web Audio, ESC ran it to its end`);
  },

  // No Web Audio at all: the song runs on the page's clock, a line says so,
  // and every cue still comes (with ESC held the show reaches its end).
  async silent(o, browser, url) {
    const page = await browser.newPage();
    const errors = collectErrors(page);
    await page.evaluateOnNewDocument(() => {
      delete window.AudioContext;
      delete window.webkitAudioContext;
    });
    await page.goto(url);
    await page.waitForFunction(() => introPage.timing.firstFrame > 0, { timeout: 20000 });
    const notice = await page.$eval('#notice', (e) => e.textContent);
    check(/^no sound \(.+\): playing silently/.test(notice), `notice: ${JSON.stringify(notice)}`);
    check(await page.evaluate(() => introPage.audio.mode) === 'silent', 'not on the silent clock');
    const heard1 = await page.evaluate(() => introPage.audio.heardFrame());
    await new Promise((r) => setTimeout(r, 300));
    const heard2 = await page.evaluate(() => introPage.audio.heardFrame());
    check(heard2 - heard1 > 0.2 * 48000, `the silent clock does not keep time (${heard1} then ${heard2})`);
    await page.keyboard.down('Escape');
    const state = await waitForState(page, ['done', 'error'], 120000);
    check(state === 'done', `the show ended in state ${state}`);
    check(errors.length === 0, `errors in the browser:\n  ${errors.join('\n  ')}`);
    console.log(`silent: ${notice}`);
  },

  async missing_module(o, browser, url) {
    const page = await browser.newPage();
    await page.goto(`${url}?module=no-such-song.s3m`);
    const state = await waitForState(page, ['done', 'error'], 30000);
    const text = await page.$eval('#console', (e) => e.textContent);
    check(state === 'error', `state ${state}, console: ${text}`);
    check(text.split('\n')[0] === 'MIDAS Error: File does not exist', `console: ${JSON.stringify(text)}`);
    const played = await page.evaluate(() => ({
      frame: introPage.timing.firstFrame, mode: document.body.dataset.mode, sound: introPage.audio.mode,
    }));
    check(played.frame === 0 && played.mode === 'text' && played.sound === 'none',
          `something played: ${JSON.stringify(played)}`);
    console.log('missing_module: ' + text.split('\n')[0]);
  },
};

const o = options(process.argv.slice(2));
const run = cases[o.case];
if (!run) {
  console.error(`web_test.mjs: no case '${o.case}' (${Object.keys(cases).join(', ')})`);
  process.exit(2);
}
const puppeteer = loadPuppeteer(o.tools);
const { server, url } = await serveSite(o.site);
const browser = await launch(puppeteer);
let code = 0;
try {
  await run(o, browser, url);
} catch (e) {
  console.error(`${o.case}: FAILED: ${e instanceof Failure ? e.message : e.stack || e}`);
  code = 1;
} finally {
  await browser.close();
  server.close();
}
process.exit(code);
