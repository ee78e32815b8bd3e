// web_look_bench.mjs -- what the page's CRT look costs (not a test): the
// whole browser's CPU (its every process: the page's renderer, the GPU
// process that composites in software here, the browser) while the show
// plays 10 s of the tunnel in headless chromium without a GPU, with
// ?look=sharp and ?look=crt, at each --sizes viewport (default 960x720 and
// 1600x1200), as a share of one core and crt's as a multiple of sharp's.
// node bench/web_look_bench.mjs --site build/web/site --tools build/web/test-tools
import fs from 'node:fs';
import { execFileSync } from 'node:child_process';
import { launch, loadPuppeteer, serveSite } from '../tests/web/browser.mjs';

const o = { site: 'build/web/site', tools: 'build/web/test-tools', sizes: '960x720,1600x1200', seconds: '10' };
const argv = process.argv.slice(2);
for (let i = 0; i < argv.length; i += 2) o[argv[i].replace(/^--/, '')] = argv[i + 1];

const hz = Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }));
// The CPU ticks of pid and all its descendants.
function treeTicks(root) {
  const parent = new Map(), ticks = new Map();
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const fields = fs.readFileSync(`/proc/${name}/stat`, 'utf8').split(') ')[1].split(' ');
      parent.set(Number(name), Number(fields[1]));
      ticks.set(Number(name), Number(fields[11]) + Number(fields[12]));
    } catch { /* gone */ }
  }
  let sum = 0;
  for (const [pid, t] of ticks) {
    for (let p = pid; p > 1; p = parent.get(p) || 0) {
      if (p === root) { sum += t; break; }
    }
  }
  return sum;
}

const puppeteer = loadPuppeteer(o.tools);
const { server, url } = await serveSite(o.site);
const seconds = Number(o.seconds);
for (const size of o.sizes.split(',')) {
  const [width, height] = size.split('x').map(Number);
  const share = {};
  for (const look of ['sharp', 'crt']) {
    const browser = await launch(puppeteer);
    const page = await browser.newPage();
    await page.setViewport({ width, height, deviceScaleFactor: 1 });
    await page.goto(`${url}?seed=12:34:56.78&start-at=tunnel&look=${look}`);
    await page.waitForFunction(() => introPage.timing.firstFrame > 0, { timeout: 30000 });
    await page.waitForFunction(() => document.querySelector('#controls').classList.contains('hidden'), { timeout: 10000 });
    const root = browser.process().pid;
    const t0 = treeTicks(root);
    await new Promise((r) => setTimeout(r, seconds * 1000));
    share[look] = (treeTicks(root) - t0) / hz / seconds;
    const drew = await page.evaluate(() => introPage.drewCrt());
    await browser.close();
    console.log(`web look: ${size} ${look}: ${(100 * share[look]).toFixed(0)} % of a core` +
                (look === 'crt' ? `, beam lines drawn: ${drew}` : ''));
  }
  console.log(`web look: ${size}: crt takes ${(share.crt / share.sharp).toFixed(2)} times sharp's CPU`);
}
server.close();
