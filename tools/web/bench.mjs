// bench.mjs -- figures for the web build (not a test): the whole show under
// ?record in headless chromium as a multiple of real time, the first frame
// after the click, a seek from the title to the plasma (a click on its mark
// to its first frame on the page), the renderer process's CPU while the show
// plays (controls hidden), 50 seeks at random points of the scrubber (each
// from the click to its frame), the page's start to its first frame, the seek
// index's memory (its bytes and the wasm memory's growth, against a ?record
// run's, which has no index), and the site's size. With --screenshot FILE it
// also saves the live page at --at SECONDS into the show (960 x 720 unless
// --size WxH).
// node tools/web/bench.mjs --site build-web/site --tools build-web/test-tools [--runs N] [--only LIST]
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { launch, loadPuppeteer, serveSite, waitForState } from '../../tests/web/browser.mjs';

const kShowSeconds = 62.329;  // 4363 frames at 70 a second

const o = { site: 'build-web/site', tools: 'build-web/test-tools', runs: '3', at: '4', size: '960x720' };
const argv = process.argv.slice(2);
for (let i = 0; i < argv.length; i += 2) o[argv[i].replace(/^--/, '')] = argv[i + 1];
// --only record,first,seek,seeks,cpu: those figures alone (all by default).
const kSections = ['record', 'first', 'seek', 'seeks', 'cpu'];
const only = o.only ? o.only.split(',') : kSections;
for (const name of only) {
  if (!kSections.includes(name)) {
    console.error(`bench.mjs: --only takes ${kSections.join(', ')}, not '${name}'`);
    process.exit(2);
  }
}
const wanted = (name) => only.includes(name);

const puppeteer = loadPuppeteer(o.tools);
const { server, url } = await serveSite(o.site);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const mb = (bytes) => (bytes / 1048576).toFixed(1);
// The wasm memory (it only grows) at the end of the ?record run.
let recordMemory = 0;

// The site.
let total = 0;
let gzipped = 0;
for (const name of fs.readdirSync(o.site)) {
  const bytes = fs.readFileSync(path.join(o.site, name));
  total += bytes.length;
  gzipped += zlib.gzipSync(bytes, { level: 9 }).length;
  console.log(`site: ${name.padEnd(12)} ${String(bytes.length).padStart(9)} bytes`);
}
console.log(`site: total ${total} bytes (${(total / 1e6).toFixed(2)} MB; ${(gzipped / 1e6).toFixed(2)} MB gzipped)`);

// The off-line run.
if (wanted('record')) {
  const browser = await launch(puppeteer);
  const seconds = [];
  for (let run = 0; run < Number(o.runs); ++run) {
    const page = await browser.newPage();
    await page.goto(`${url}?record&seed=12:34:56.78`);
    await waitForState(page, ['done', 'error'], 300000);
    const t = await page.evaluate(() => introPage.timing);
    seconds.push((t.done - t.start) / 1000);
    recordMemory = await page.evaluate(() => HEAP8.length);
    await page.close();
  }
  const s = median(seconds);
  console.log(`record: the whole show in ${s.toFixed(2)} s (median of ${seconds.length}: ` +
              `${seconds.map((x) => x.toFixed(2)).join(', ')}), ${(kShowSeconds / s).toFixed(1)}x real time; ` +
              `the wasm memory ${mb(recordMemory)} MB at its end (a whole run of the show, no seek index)`);
  await browser.close();
}

// The first frame after the click.
if (wanted('first')) {
  const browser = await launch(puppeteer, { click: true });
  const delays = [];
  for (let run = 0; run < Number(o.runs); ++run) {
    const page = await browser.newPage();
    await page.goto(url);
    const state = await waitForState(page, ['waiting', 'playing'], 30000);
    if (state !== 'waiting') throw new Error('the page started without a click');
    await page.click('#start');
    await page.waitForFunction(() => introPage.timing.firstFrame > 0, { timeout: 30000 });
    const t = await page.evaluate(() => introPage.timing);
    delays.push(t.firstFrame - t.start);
    await page.close();
  }
  console.log(`first frame: ${median(delays).toFixed(0)} ms after the click (median of ${delays.length}: ` +
              `${delays.map((x) => x.toFixed(0)).join(', ')} ms)`);
  await browser.close();
}

// A seek from the title to the plasma: the click on the plasma's mark to its
// first frame on the page, while the title plays.
if (wanted('seek')) {
  const browser = await launch(puppeteer);
  const delays = [];
  for (let run = 0; run < Number(o.runs); ++run) {
    const page = await browser.newPage();
    await page.goto(`${url}?seed=12:34:56.78`);
    await page.waitForFunction(() => /scene title/.test(introPage.info.text), { timeout: 30000, polling: 20 });
    await page.mouse.move(100, 100);
    await page.mouse.move(200, 200);
    await page.waitForSelector('.mark[data-name="plasma"]', { visible: true });
    await page.click('.mark[data-name="plasma"]');
    await page.waitForFunction(() => /scene plasma/.test(introPage.info.text), { timeout: 30000, polling: 5 });
    const t = await page.evaluate(() => introPage.timing);
    delays.push(t.shown - t.seek);
    await page.close();
  }
  console.log(`seek: title to plasma in ${median(delays).toFixed(0)} ms from the click to its first frame ` +
              `(median of ${delays.length}: ${delays.map((x) => x.toFixed(0)).join(', ')} ms)`);
  await browser.close();
}

// Seeks from the index: 50 clicks at random points of the scrubber, paused,
// each from the click to its frame on the page; and the load, from the page's
// start to its first frame (the chapters' run and the index's included).
if (wanted('seeks')) {
  const browser = await launch(puppeteer);
  const page = await browser.newPage();
  await page.goto(`${url}?seed=12:34:56.78&paused`);
  await page.waitForFunction(() => introPage.timing.firstFrame > 0, { timeout: 60000 });
  const loaded = await page.evaluate(() => introPage.timing.firstFrame - introPage.timing.load);
  // The index is made beside the show: it is done a moment after the first frame.
  await page.waitForFunction(() => introPage.seekIndex.memoryAfter > 0, { timeout: 60000 });
  // The seek index's memory: the bytes it holds (copies of the state, the
  // song's answers, the kept song), and the wasm memory (which only grows)
  // as its run began, once it was made (beside the paused show) and now.
  const memory = await page.evaluate(() => {
    const m = introPage.seekIndex;
    return { bytes: m.bytes, memoryBefore: m.memoryBefore, memoryAfter: m.memoryAfter, firstFrame: HEAP8.length };
  });
  console.log(`memory: the seek index holds ${mb(memory.bytes)} MB; the wasm memory ${mb(memory.memoryBefore)} MB ` +
              `as its run began, ${mb(memory.memoryAfter)} MB once it was made, ${mb(memory.firstFrame)} MB with the ` +
              `show on (${mb(memory.firstFrame - memory.memoryBefore)} MB more than before the index; ` +
              `the ?record run without one ends at ${mb(recordMemory)} MB)`);
  let seed = 17;
  const random = () => { seed = (seed * 1103515245 + 12345) % 2147483648; return seed / 2147483648; };
  const delays = [];
  let missed = 0;
  while (delays.length < 50 && missed < 50) {
    await page.mouse.move(100 + delays.length % 7, 100);
    await page.mouse.move(200, 200 + delays.length % 5);
    await page.waitForSelector('#scrubber', { visible: true });
    const bar = await page.$eval('#scrubber', (e) => { const r = e.getBoundingClientRect(); return [r.left, r.top, r.width, r.height]; });
    const seekBefore = await page.evaluate(() => introPage.timing.seek);
    await page.mouse.click(bar[0] + (0.02 + 0.96 * random()) * bar[2], bar[1] + bar[3] / 2);
    try {
      await page.waitForFunction((b) => introPage.timing.seek > b && introPage.timing.shown > introPage.timing.seek,
                                 { timeout: 5000, polling: 5 }, seekBefore);
    } catch {
      ++missed;  // the click did not seek (the controls were on their way out)
      continue;
    }
    await new Promise((r) => setTimeout(r, 50));
    const t = await page.evaluate(() => introPage.timing);
    delays.push(t.shown - t.seek);
  }
  const afterSeeks = await page.evaluate(() => HEAP8.length);
  const sorted = [...delays].sort((a, b) => a - b);
  console.log(`seeks: 50 scrubber clicks landed in ${median(delays).toFixed(0)} ms median, ` +
              `${sorted[sorted.length - 1].toFixed(0)} ms at worst, from the click to the frame on the page; ` +
              `the first frame ${loaded.toFixed(0)} ms after the page's start; the wasm memory ${mb(afterSeeks)} MB after them`);
  await browser.close();
}

// The renderer's CPU while the show plays, the controls hidden: the busiest
// renderer process's user and system time over 10 s of the tunnel, as a
// share of one core.
if (wanted('cpu')) {
  const ticks = (pid) => {
    const fields = fs.readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
    return Number(fields[11]) + Number(fields[12]);  // utime, stime
  };
  const renderers = () => execFileSync('pgrep', ['-f', '--', '--type=renderer'], { encoding: 'utf8' })
    .trim().split('\n').map(Number).filter((pid) => pid > 0);
  const hz = Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }));
  const browser = await launch(puppeteer);
  const page = await browser.newPage();
  await page.goto(`${url}?seed=12:34:56.78&start-at=tunnel`);
  await page.waitForFunction(() => introPage.timing.firstFrame > 0, { timeout: 30000 });
  await page.waitForFunction(() => document.querySelector('#controls').classList.contains('hidden'), { timeout: 10000 });
  const ours = new Set(renderers());
  const before = new Map([...ours].map((pid) => [pid, ticks(pid)]));
  const seconds = 10;
  await new Promise((r) => setTimeout(r, seconds * 1000));
  let busiest = 0;
  for (const [pid, t0] of before) {
    try { busiest = Math.max(busiest, ticks(pid) - t0); } catch { /* gone */ }
  }
  console.log(`cpu: the renderer process used ${(100 * busiest / hz / seconds).toFixed(0)} % of a core ` +
              `while the show played (${seconds} s of the tunnel, controls hidden)`);
  await browser.close();
}

if (o.screenshot) {
  const [width, height] = o.size.split('x').map(Number);
  const browser = await launch(puppeteer);
  const page = await browser.newPage();
  await page.setViewport({ width, height });
  await page.goto(`${url}?seed=12:34:56.78`);
  await page.waitForFunction((ms) => introPage.timing.firstFrame > 0 &&
                             performance.now() - introPage.timing.firstFrame > ms,
                             { timeout: 120000, polling: 20 }, Number(o.at) * 1000);
  fs.writeFileSync(o.screenshot, await page.screenshot({ type: 'png' }));
  console.log(`screenshot: ${o.screenshot} (${width} x ${height}, ${o.at} s into the show)`);
  await browser.close();
}
server.close();
