// frames.mjs -- the page's frames held to the desktop's: the desktop
// program's keyless recording of the tests' seed, its timeline by frame
// number, #info read as the frame on screen, and the check that they agree.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { check } from './browser.mjs';

export const kSeed = '21:07:45.12';

// The desktop's timeline for the seed: the program from the same build.
export function desktopTimeline(intro, song, fps) {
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

// The timeline's lines as objects, by frame number (1-based, [0] unused).
export function timelineRows(text) {
  const lines = text.trim().split('\n');
  const names = lines[0].split('\t');
  return [null, ...lines.slice(1).map((line) => {
    const values = line.split('\t');
    return Object.fromEntries(names.map((n, i) => [n, values[i]]));
  })];
}

// #info's "name value" lines as an object.
export function infoOf(text) {
  return Object.fromEntries(text.trim().split('\n').map((line) => {
    const at = line.indexOf(' ');
    return [line.slice(0, at), line.slice(at + 1)];
  }));
}

// The song frame that show frame n's present brings the song to.
export const songAt = (n) => Math.round(n * 48000 / 70);
// The frame the page shows, once it has settled after `action`: #info
// differs from `before` (or `stay` says it may not) and holds for a moment.
export async function settled(page, before) {
  await page.waitForFunction((b) => introPage.info.text && introPage.info.text !== b,
                             { timeout: 20000, polling: 20 }, before);
  let last = '';
  for (;;) {
    await new Promise((r) => setTimeout(r, 150));
    const now = await page.evaluate(() => introPage.info.text);
    if (now === last) return infoOf(now);
    last = now;
  }
}

// That the page shows the recording's frame n: every column of its line.
export function checkFrame(shown, rows, n, what) {
  const want = rows[n];
  check(want, `${what}: the recording has no frame ${n}`);
  for (const column of ['frame', 'time', 'order', 'row', 'checksum']) {
    check(shown[column] === want[column],
          `${what}: ${column} is ${shown[column]}, the recording's frame ${n} has ${want[column]}` +
          `\n  shown: ${JSON.stringify(shown)}`);
  }
}
