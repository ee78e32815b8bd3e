// web_test.mjs -- the site in headless chromium, one case per run:
//   same_frames     ?record&seed=S gives, line for line, the timeline.tsv of
//                   the desktop's `intro --record DIR --seed S` (checksums too),
//                   at the default rate and with &fps=25 (--fps 25)
//   live            the live page draws the show (a screenshot that is not
//                   black), prints its console lines, and with ESC held runs
//                   to its end with the closing lines; no error in the console
//   silent          without Web Audio the show plays on the page's clock and
//                   says so on the page; #info says `sync -` and the seed
//   missing_module  ?module=<missing> shows "MIDAS Error: File does not exist"
//                   and plays nothing
//   player          paused at ?start-at=tunnel, each of the desktop's keys and
//                   each control that moves lands on the frame (#info,
//                   checksum and all) that the desktop's keyless recording has
//                   at that point; from three landings (a mark, the
//                   scrubber, just before a scene's start) the next 70
//                   frames by '.' are the recording's too, and no seek fell
//                   back to a run of the show; the link to the moment opens
//                   on the same frame; F12 saves the frame's exact colours;
//                   play, mute, volume, PNG and fullscreen do what they say; a bad
//                   ?start-at and one past the show's end are said
//   panel           paused at ?start-at=landscape (the recording's first
//                   landscape frame, held); I opens the panel (#info), then
//                   adds the pattern's rows around the current one, then
//                   closes it; a key's feedback shows for about 1.5 s; Q ends
//                   the show with the closing lines and exit code 0
//   touch           a phone (390 x 844, touch): a tap shows the controls, a
//                   tap on a chapter mark lands on that scene's first frame, a
//                   second tap pauses, a double tap goes fullscreen
//   sound           the AudioWorklet plays the song (the output is not
//                   silent), and so does the ScriptProcessor without it
//   endless         ?record with a song that cannot end the show stops by the
//                   desktop's rule with the desktop's line and offers the
//                   timeline it has, line for line the desktop's; the live
//                   page's scrubber has the scenes found and an open end
//   sync            #info's sync (heard frame minus frame shown) stays within
//                   3 frames while playing and after every kind of seek and
//                   a pause; #info says the seed
//   layout          phones 320 to 430 px wide, both orientations, and a
//                   desktop: every control inside the screen, nothing over
//                   anything, marks apart, "tap to start" on touch
//   keyboard        the first Tab brings the bar up with the focus in it
//                   (outlined), the bar stays while focused, the viewer's
//                   keys still work; the scrubber and canvas are labelled
//   own_song        an .s3m picked with the song button plays as --module
//                   does (the desktop's recording's frames, from its start),
//                   the panel names it; a bad file dropped gets the desktop's
//                   message and the show goes on; a dropped one plays too; the
//                   link's toast says it cannot carry the song;
//                   ?start-at=99:00 ends as a start past the end
//   links           after fixed random sequences of the viewer's keys the link
//                   to the moment opens on the frame that was on screen, and
//                   the toast shows the link's whole address
// node web_test.mjs --case NAME --site DIR --tools DIR [--intro BIN --song FILE] [--out DIR]
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {
  caseOptions, check, collectErrors, litShare, namedCase, runCase, serveSite, waitForState,
} from './browser.mjs';
import { checkFrame, desktopTimeline, infoOf, kSeed, settled, songAt, timelineRows } from './frames.mjs';

// The recording's frame at which a seek to song frame f lands: the first whose
// present brings the song to f or past it.
function landingFor(f) {
  let n = Math.max(1, Math.floor(f * 70 / 48000) - 2);
  while (songAt(n) < f) ++n;
  return n;
}

function firstOf(rows, source, from = 1) {
  for (let n = from; n < rows.length; ++n) if (rows[n].source === source) return n;
  return 0;
}

const cases = {
  async same_frames(o, browser, url) {
    check(o.intro && o.song, 'same_frames needs --intro and --song');
    // 62.3 s of show: 4363 output frames at 70 a second, 1559 at 25.
    // The mixer changes the sound only: the same timeline with another one.
    for (const [fps, least, mixer] of [[null, 4000, ''], ['25', 1500, ''], [null, 4000, '&mixing=nearest&stereo-separation=0']]) {
      const want = desktopTimeline(o.intro, o.song, fps).split('\n');
      const page = await browser.newPage();
      const errors = collectErrors(page);
      await page.goto(`${url}?record&seed=${kSeed}${fps ? `&fps=${fps}` : ''}${mixer}`);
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
      const progress = await page.$eval('#progress', (e) => e.textContent);
      check(progress === `recorded with ?seed=${kSeed}`, `the recording says ${JSON.stringify(progress)}`);
      await page.close();
      console.log(`same_frames: ${want.length - 2} frames at ${fps || 'the default'} fps${mixer}, every line the same`);
    }
    // A mixer the program does not know is refused, as on the desktop.
    const bad = await browser.newPage();
    await bad.goto(`${url}?record&seed=${kSeed}&mixing=none`);
    check(await waitForState(bad, ['done', 'error'], 60000) === 'error', '?mixing=none was not refused');
    const said = await bad.$eval('#console', (e) => e.textContent);
    check(said.includes("?mixing takes nearest, linear, cubic or sinc, not 'none'"), `?mixing=none: ${said}`);
    await bad.close();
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
    // Under load a screenshot can come from a compositor frame older than
    // the canvas's latest drawing (black, while the canvas is not): a few
    // tries.
    let png;
    let lit = 0;
    for (let tries = 0; tries < 5 && lit <= 0.02; ++tries) {
      if (tries) await new Promise((r) => setTimeout(r, 300));
      png = await page.screenshot({ type: 'png' });
      lit = await litShare(page, png);
    }
    if (o.out) fs.writeFileSync(path.join(o.out, 'web-live.png'), png);
    const where = await page.evaluate(() => `frame ${introPage.info.frame}, song ${introPage.songPlayed()}, ` +
                                            `${Math.round(performance.now() - introPage.timing.firstFrame)} ms after the first frame, ` +
                                            `mode ${document.body.dataset.mode}, state ${document.body.dataset.state}, canvas ${document.querySelector('#screen').width}x${document.querySelector('#screen').height}, ` +
                                            `centre ${Array.from(document.querySelector('#screen').getContext('2d').getImageData(480, 360, 1, 1).data)}, vis ${document.visibilityState}`);
    check(lit > 0.02, `the screenshot is black (${(100 * lit).toFixed(2)} % lit; ${where})`);
    const sound = await page.evaluate(() => introPage.audio.mode);
    check(sound === 'web', `the page plays without Web Audio (${sound})`);
    // The song's clock runs: what is heard moves on.
    const heard1 = await page.evaluate(() => introPage.audio.heardFrame());
    await new Promise((r) => setTimeout(r, 300));
    // The first buffer may still be on its way to the speaker (a seek from
    // the index lands before the output has played anything): up to 2 s.
    let heard2 = await page.evaluate(() => introPage.audio.heardFrame());
    for (let i = 0; i < 40 && heard2 <= heard1; ++i) {
      await new Promise((r) => setTimeout(r, 50));
      heard2 = await page.evaluate(() => introPage.audio.heardFrame());
    }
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
    await page.goto(`${url}?info`);
    await page.waitForFunction(() => introPage.timing.firstFrame > 0, { timeout: 20000 });
    const notice = await page.$eval('#notice', (e) => e.textContent);
    // Nothing is heard: no sync; the seed the clock gave is said.
    await page.waitForFunction(() => /^sync /m.test(document.querySelector('#info').textContent), { timeout: 5000 });
    const panel = await page.$eval('#info', (e) => e.textContent);
    check(/^sync -$/m.test(panel) && /^seed \d\d:\d\d:\d\d\.\d\d$/m.test(panel), `#info: ${JSON.stringify(panel)}`);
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

cases.player = async function player(o, browser, url) {
  check(o.intro && o.song, 'player needs --intro and --song');
  const rows = timelineRows(desktopTimeline(o.intro, o.song, null));
  const tunnel = firstOf(rows, 'tunnel');
  // The plasma: the first tunnel frame drawn after the song reached order
  // position 15 (the scene reads the song before it draws).
  let plasma = tunnel;
  while (Number(rows[plasma - 1].order) < 15) ++plasma;
  const page = await browser.newPage();
  const errors = collectErrors(page);
  await page.goto(`${url}?seed=${kSeed}&start-at=tunnel&paused&info`);
  let shown = await settled(page, '');
  checkFrame(shown, rows, tunnel, '?start-at=tunnel&paused');
  check(shown.scene === 'tunnel', `scene ${shown.scene}`);
  check(await page.$eval('#info', (e) => !e.hidden), '#info is hidden with ?info');
  const chapters = await page.evaluate(() => introPage.chapterList);
  check(chapters.known && !chapters.open && chapters.marks.map((m) => m.name).join(' ') ===
        'title ring landscape tunnel plasma', `chapters: ${JSON.stringify(chapters)}`);
  check(chapters.marks[3].frame === songAt(tunnel), `the tunnel's mark is at ${chapters.marks[3].frame}`);
  check(chapters.end === songAt(rows.length - 1), `the end is at ${chapters.end}, ` +
        `the recording's last frame at ${songAt(rows.length - 1)}`);

  // The keys, each from the frame the one before landed on; paused all along.
  // Right and Left move 10 s of song from the frame's (#info's songFrames).
  let at = tunnel;
  let song = 0;
  const keys = [
    ['Period', () => at + 1],
    ['Period', () => at + 1],
    ['ArrowRight', () => landingFor(song + 480000)],
    ['ArrowLeft', () => landingFor(song - 480000)],
    ['PageDown', () => plasma],
    ['Home', () => 1],
    ['PageDown', () => firstOf(rows, 'title')],
    ['PageDown', () => firstOf(rows, 'object')],
  ];
  for (const [key, where] of keys) {
    song = await page.evaluate(() => introPage.info.songFrames);
    const want = where();
    const before = await page.evaluate(() => introPage.info.text);
    await page.keyboard.press(key);
    shown = await settled(page, before);
    checkFrame(shown, rows, want, `${key} from frame ${at}`);
    at = want;
  }
  check(await page.evaluate(() => introPage.audio.state()) === 'suspended', 'not paused after the keys');

  // The controls: next scene, a chapter mark, a point on the scrubber.
  await page.mouse.move(400, 600);
  await page.mouse.move(420, 650);
  await page.waitForFunction(() => !document.querySelector('#controls').classList.contains('hidden'));
  let before = await page.evaluate(() => introPage.info.text);
  await page.click('#next');
  shown = await settled(page, before);
  at = firstOf(rows, 'landscape');
  checkFrame(shown, rows, at, 'the next-scene control');
  for (const [name, source] of [['ring', 'object'], ['tunnel', 'tunnel']]) {
    before = shown && await page.evaluate(() => introPage.info.text);
    await page.click(`.mark[data-name="${name}"]`);
    shown = await settled(page, before);
    at = firstOf(rows, source);
    checkFrame(shown, rows, at, `the ${name} mark`);
  }
  // A third of the way along the scrubber: back, so the show starts again.
  const bar = await page.$eval('#scrubber', (e) => { const r = e.getBoundingClientRect(); return [r.left, r.top, r.width, r.height]; });
  for (const share of [0.3, 0.55]) {
    before = await page.evaluate(() => introPage.info.text);
    await page.mouse.click(bar[0] + share * bar[2], bar[1] + bar[3] / 2);
    shown = await settled(page, before);
    const target = await page.evaluate(() => introPage.lastSeek());
    check(Math.abs(target - share * chapters.end) < chapters.end * 0.01, `the click at ${share} sought ${target}`);
    at = landingFor(target);
    checkFrame(shown, rows, at, `the scrubber at ${share}`);
  }
  // The time shown is the frame's.
  const clock = await page.$eval('#clock', (e) => e.textContent);
  const tenths = Math.floor(songAt(at) / 4800);
  const want = `${Math.floor(tenths / 600)}:${String(((tenths % 600) / 10).toFixed(1)).padStart(4, '0')}`;
  check(clock.startsWith(want + ' / 1:02.3'), `the clock says ${clock}, not ${want} / 1:02.3`);

  // From a landing, the frames after it: a seek that restored anything less
  // than the whole state would draw a later frame differently. Each from the
  // index (no run of the show on in its place), then 70 steps with '.', each
  // step's frame the recording's: into the tunnel by its mark, the middle of
  // the landscape on the scrubber, and three frames before the tunnel begins
  // (the steps cross into it).
  const landscape = firstOf(rows, 'landscape');
  const middle = Math.floor((landscape + tunnel) / 2);
  const seeks = [
    ['the tunnel mark', tunnel, () => page.click('.mark[data-name="tunnel"]')],
    ['the scrubber in the landscape', null, () => page.mouse.click(bar[0] + songAt(middle) / chapters.end * bar[2],
                                                                    bar[1] + bar[3] / 2)],
    ['a seek to just before the tunnel', tunnel - 3, () => page.evaluate((f) => introPage.seekTo(f), songAt(tunnel - 3))],
  ];
  let stepped = 0;
  const stepsBegan = Date.now();
  for (const [what, landing, seek] of seeks) {
    await page.mouse.move(400, 600);
    await page.mouse.move(420, 650 + stepped % 3);
    await page.waitForFunction(() => !document.querySelector('#controls').classList.contains('hidden'));
    const counted = await page.evaluate(() => introPage.seekIndex.seeks());
    before = await page.evaluate(() => introPage.info.text);
    await seek();
    shown = await settled(page, before);
    at = landing !== null ? landing : landingFor(await page.evaluate(() => introPage.lastSeek()));
    checkFrame(shown, rows, at, what);
    const now = await page.evaluate(() => introPage.seekIndex.seeks());
    check(now.seeks === counted.seeks + 1 && now.fallbacks === counted.fallbacks,
          `${what}: seeks ${counted.seeks} -> ${now.seeks}, fallbacks ${counted.fallbacks} -> ${now.fallbacks}`);
    // The steps in the page, each given as '.' is and taken when its frame's
    // lines come ('.' itself is among the keys above).
    const steps = await page.evaluate(async (n) => {
      const lines = [];
      for (let k = 0; k < n; ++k) {
        const before = introPage.info.text;
        introPage.sendKey(introPage.Key.Step);
        const began = performance.now();
        while (introPage.info.text === before && performance.now() - began < 10000)
          await new Promise((r) => setTimeout(r, 1));
        lines.push(introPage.info.text);
      }
      return lines;
    }, 70);
    steps.forEach((text, k) => checkFrame(infoOf(text), rows, at + k + 1, `${what}, step ${k + 1}`));
    stepped += steps.length;
    at += steps.length;
  }
  const counts = await page.evaluate(() => introPage.seekIndex.seeks());
  check(counts.fallbacks === 0, `${counts.fallbacks} of ${counts.seeks} seeks fell back to a run of the show`);
  const stepSeconds = (Date.now() - stepsBegan) / 1000;

  // F12: the frame's exact colours, as intro-0001.png.
  await page.keyboard.press('F12');
  await page.waitForFunction(() => introPage.lastShot(), { timeout: 5000 });
  const shot = await page.evaluate(async () => {
    const s = introPage.lastShot();
    const bitmap = await createImageBitmap(s.blob);
    const c = document.createElement('canvas');
    c.width = bitmap.width;
    c.height = bitmap.height;
    const ctx = c.getContext('2d');
    ctx.drawImage(bitmap, 0, 0);
    const got = ctx.getImageData(0, 0, c.width, c.height).data;
    let differ = 0;
    for (let i = 0; i < got.length; ++i) if (got[i] !== s.rgba[i]) ++differ;
    return { name: s.name, width: c.width, height: c.height, differ };
  });
  check(shot.name === 'intro-0001.png' && shot.width === 320 && shot.height === 200 && shot.differ === 0,
        `screenshot: ${JSON.stringify(shot)}`);
  // Said once: in the feedback line, not in a toast as well.
  await page.waitForFunction(() => introPage.feedbackLine.text === 'saved intro-0001.png', { timeout: 5000 });
  check(await page.$eval('#toast', (e) => e.hidden || !e.textContent.includes('intro-0001')), 'F12 is said twice');

  // The link to this moment, opened, lands on this frame.
  const frameHere = infoOf(await page.evaluate(() => introPage.info.text));
  await page.click('#link');
  const link = await page.evaluate(() => introPage.lastLink());
  check(new RegExp(`\\?seed=${kSeed}&start-at=\\d+:\\d\\d\\.\\d\\d$`).test(link), `link: ${link}`);
  const other = await browser.newPage();
  await other.goto(link);
  await other.waitForFunction(() => introPage.info.first, { timeout: 20000 });
  const opened = infoOf(await other.evaluate(() => introPage.info.first));
  check(opened.checksum === frameHere.checksum && opened.frame === frameHere.frame,
        `the link ${link} opened on frame ${opened.frame} (${opened.checksum}), not ${frameHere.frame} (${frameHere.checksum})`);
  // Its start-at, given to the desktop's viewer, names the same frame: a
  // time of h hundredths is frame max(1, floor(7 h / 10)).
  const linkHundredths = Math.round(Number(link.split('start-at=')[1].split(':')[0]) * 6000 +
                                    Number(link.split(':').pop()) * 100);
  check(Math.max(1, Math.floor(7 * linkHundredths / 10)) === Number(frameHere.frame),
        `the link's time lands elsewhere`);
  await other.close();

  // Volume: + - M on the viewer's steps.
  await page.keyboard.press('Minus');
  await page.keyboard.press('Minus');
  await page.keyboard.press('KeyM');
  await page.waitForFunction(() => introPage.audio.gain && introPage.audio.gain.gain.value === 0, { timeout: 5000 });
  await page.keyboard.press('Equal');
  await page.waitForFunction(() => introPage.audio.gain && Math.abs(introPage.audio.gain.gain.value - 0.81) < 1e-6,
                             { timeout: 5000 });
  // Space plays and pauses again, and so does the play control.
  await page.keyboard.press('Space');
  await page.waitForFunction(() => introPage.audio.state() === 'running', { timeout: 5000 });
  await page.keyboard.press('Space');
  await page.waitForFunction(() => introPage.audio.state() === 'suspended', { timeout: 5000 });
  await page.mouse.move(410, 640);
  await page.click('#play');
  await page.waitForFunction(() => introPage.audio.state() === 'running', { timeout: 5000 });
  await page.click('#play');
  await page.waitForFunction(() => introPage.audio.state() === 'suspended', { timeout: 5000 });
  // The mute control and the volume slider step as the keys do.
  await page.click('#mute');
  await page.waitForFunction(() => introPage.audio.gain.gain.value === 0, { timeout: 5000 });
  await page.$eval('#volume', (e) => { e.value = '50'; e.dispatchEvent(new Event('input')); });
  await page.waitForFunction(() => Math.abs(introPage.audio.gain.gain.value - 0.25) < 1e-6, { timeout: 5000 });
  // The PNG control saves the next screenshot.
  await page.click('#shot');
  await page.waitForFunction(() => introPage.lastShot().name === 'intro-0002.png', { timeout: 5000 });
  // Fullscreen on and off.
  await page.click('#fullscreen');
  await page.waitForFunction(() => !!document.fullscreenElement, { timeout: 5000 });
  await page.click('#fullscreen');
  await page.waitForFunction(() => !document.fullscreenElement, { timeout: 5000 });
  check(errors.length === 0, `errors in the browser:\n  ${errors.join('\n  ')}`);
  await page.close();

  // A bad ?start-at: the desktop's message, and nothing plays.
  const bad = await browser.newPage();
  await bad.goto(`${url}?start-at=1:75`);
  const state = await waitForState(bad, ['done', 'error', 'playing'], 30000);
  const text = await bad.$eval('#console', (e) => e.textContent);
  check(state === 'error' && text.startsWith("intro: ?start-at takes seconds (12.5), M:SS.ss (1:05.25) or a scene") &&
        text.includes("not '1:75'"), `?start-at=1:75: state ${state}, console ${JSON.stringify(text)}`);
  check(await bad.evaluate(() => introPage.timing.firstFrame) === 0, 'something played');
  // Past the show's end: the program's line for it, naming the page's option.
  await bad.goto(`${url}?start-at=9:00`);
  const after = await waitForState(bad, ['done', 'error'], 60000);
  const past = (await bad.$eval('#console', (e) => e.textContent)).trim().split('\n').pop();
  check(after === 'error' && /^intro: \?start-at 9:00 is past the show's end at 1:02\.\d{3}$/.test(past),
        `?start-at=9:00: state ${after}, last line ${JSON.stringify(past)}`);
  // The page's own words for its options, and what the desktop refuses
  // refused here too.
  for (const [query, said] of [['start-at=abc', /^intro: \?start-at takes .*not 'abc'/],
                               ['from=5', /^intro: \?from .*\?record/]]) {
    await bad.goto(`${url}?${query}`);
    const ended = await waitForState(bad, ['done', 'error', 'playing'], 30000);
    const first = (await bad.$eval('#console', (e) => e.textContent)).split('\n')[0];
    check(ended === 'error' && said.test(first) && !first.includes('--'), `?${query}: state ${ended}, console ${JSON.stringify(first)}`);
  }
  await bad.close();
  console.log(`player: ${keys.length} keys and 5 seeks from the controls landed on the recording's frames, ` +
              `3 more each with the recording's next 70 frames (${stepSeconds.toFixed(1)} s), none by a run of the show; ` +
              `the link ${link.split('?')[1]} opened on frame ${opened.frame}; F12 saved ${shot.name}`);
};

cases.panel = async function panel(o, browser, url) {
  check(o.intro && o.song, 'panel needs --intro and --song');
  const rows = timelineRows(desktopTimeline(o.intro, o.song, null));
  const landscape = firstOf(rows, 'landscape');
  const page = await browser.newPage();
  const errors = collectErrors(page);
  await page.setViewport({ width: 960, height: 720 });
  await page.goto(`${url}?seed=${kSeed}&start-at=landscape&paused`);
  const shown = await settled(page, '');
  checkFrame(shown, rows, landscape, '?start-at=landscape&paused');
  check(shown.scene === 'landscape' && shown.state === 'paused', `scene ${shown.scene}, state ${shown.state}`);
  await new Promise((r) => setTimeout(r, 600));
  const held = infoOf(await page.evaluate(() => introPage.info.text));
  check(held.frame === shown.frame && held.checksum === shown.checksum, `the paused frame moved on to ${held.frame}`);
  check(await page.$eval('#info', (e) => e.hidden), '#info shows before I');

  const panelNow = () => page.evaluate(() => ({
    open: introPage.info.open, pattern: introPage.info.pattern,
    hidden: document.querySelector('#info').hidden, text: document.querySelector('#info').textContent,
  }));
  const shots = [];
  const shot = async (name) => {
    if (!o.out) return;
    fs.writeFileSync(path.join(o.out, name), await page.screenshot({ type: 'png' }));
    shots.push(name);
  };
  await page.keyboard.press('KeyI');
  await page.waitForFunction(() => introPage.info.open, { timeout: 5000 });
  let p = await panelNow();
  check(!p.hidden && p.pattern === '' && p.text.startsWith('scene landscape\nframe ' + shown.frame + '\n'),
        `the panel: ${JSON.stringify(p)}`);
  await shot('web-panel.png');
  await page.keyboard.press('KeyI');
  await page.waitForFunction(() => introPage.info.pattern !== '', { timeout: 5000 });
  p = await panelNow();
  const patternRows = p.pattern.split('\n').filter((l) => l);
  const row = shown.row.padStart(2, '0');
  check(!p.hidden && patternRows.length === 10 && patternRows[4].startsWith(`>${row} `) &&
        patternRows.filter((l) => l.startsWith('>')).length === 1 && /^ {3}( [#.]{13})+$/.test(patternRows[9]) &&
        p.text.includes(patternRows[4]), `the pattern around row ${row}: ${JSON.stringify(patternRows)}`);
  await page.keyboard.press('Minus');
  await page.waitForFunction(() => introPage.feedbackLine.text === 'volume 90 %', { timeout: 5000 });
  check(!(await page.$eval('#feedback', (e) => e.hidden)), 'the feedback is not shown');
  await shot('web-pattern-feedback.png');
  const since = Date.now();
  await page.waitForFunction(() => document.querySelector('#feedback').hidden, { timeout: 5000, polling: 50 });
  const lasted = Date.now() - since;
  check(lasted > 900 && lasted < 2500, `the feedback lasted ${lasted} ms`);
  await page.keyboard.press('KeyI');
  await page.waitForFunction(() => !introPage.info.open, { timeout: 5000 });
  check(await page.$eval('#info', (e) => e.hidden), '#info shows after the third I');
  check(infoOf(await page.evaluate(() => introPage.info.text)).checksum === shown.checksum,
        'the panel changed the frame');

  // Space says so; Q ends the show as the end of the show does.
  await page.keyboard.press('Space');
  await page.waitForFunction(() => introPage.feedbackLine.text === 'playing', { timeout: 5000 });
  await new Promise((r) => setTimeout(r, 300));
  await page.keyboard.press('KeyQ');
  const state = await waitForState(page, ['done', 'error'], 20000);
  const text = await page.$eval('#console', (e) => e.textContent);
  const exit = await page.evaluate(() => document.body.dataset.exit);
  check(state === 'done' && exit === '0' && text.includes('lyhtypylv\u00e4s on soijakastike\nkauhee kiire.. yh...'),
        `Q: state ${state}, exit ${exit}, console ${JSON.stringify(text)}`);
  // The page offers the show again, and gives it.
  check(await page.$eval('#again', (e) => e.textContent === 'play again' && e.getBoundingClientRect().height >= 44),
        'no "play again" after Q');
  await Promise.all([page.waitForNavigation(), page.click('#again')]);
  await page.waitForFunction(() => introPage.info.first, { timeout: 30000 });
  check(errors.length === 0, `errors in the browser:\n  ${errors.join('\n  ')}`);
  await page.close();
  console.log(`panel: held frame ${shown.frame}, I cycled the panel, '-' said "volume 90 %" for ${lasted} ms, ` +
              `Q ended with exit 0${shots.length ? '; ' + shots.join(', ') : ''}`);
};

cases.touch = async function touch(o, browser, url) {
  check(o.intro && o.song, 'touch needs --intro and --song');
  const rows = timelineRows(desktopTimeline(o.intro, o.song, null));
  const page = await browser.newPage();
  const errors = collectErrors(page);
  await page.emulate({
    userAgent: 'Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X) Mobile',
    viewport: { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true },
  });
  await page.goto(`${url}?seed=${kSeed}&start-at=ring&paused`);
  let shown = await settled(page, '');
  checkFrame(shown, rows, firstOf(rows, 'object'), 'start at the ring');
  const hiddenNow = () => page.$eval('#controls', (e) => e.classList.contains('hidden'));
  await page.waitForFunction(() => document.querySelector('#controls').classList.contains('hidden'), { timeout: 5000 });
  await page.touchscreen.tap(195, 300);
  check(!(await hiddenNow()), 'a tap did not show the controls');
  // Every control is a thumb's size.
  const small = await page.$$eval('#controls button, .mark, #scrubber', (els) =>
    els.filter((e) => getComputedStyle(e).display !== 'none')
       .map((e) => [e.id || e.className, e.getBoundingClientRect()])
       .filter(([, r]) => r.width < 44 || r.height < 44).map(([n]) => n));
  check(small.length === 0, `targets under 44 px: ${small.join(', ')}`);
  const mark = await page.$eval('.mark[data-name="landscape"]', (e) => { const r = e.getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2]; });
  let before = await page.evaluate(() => introPage.info.text);
  await page.touchscreen.tap(mark[0], mark[1]);
  shown = await settled(page, before);
  checkFrame(shown, rows, firstOf(rows, 'landscape'), 'a tap on the landscape mark');
  // Controls showing: a tap on the picture resumes, another pauses.
  await page.touchscreen.tap(195, 300);
  await page.waitForFunction(() => introPage.audio.state() === 'running', { timeout: 5000 });
  await new Promise((r) => setTimeout(r, 400));
  await page.touchscreen.tap(195, 300);
  await page.waitForFunction(() => introPage.audio.state() === 'suspended', { timeout: 5000 });
  // A double tap: fullscreen, or the viewport filled where there is none.
  await new Promise((r) => setTimeout(r, 400));
  await Promise.all([page.touchscreen.tap(195, 300), page.touchscreen.tap(195, 300)]);
  await page.waitForFunction(() => !!document.fullscreenElement || document.body.classList.contains('filled'),
                             { timeout: 5000 });
  await new Promise((r) => setTimeout(r, 600));
  check(await page.evaluate(() => !!document.fullscreenElement || document.body.classList.contains('filled')),
        'the double tap left fullscreen again');
  if (o.out) fs.writeFileSync(path.join(o.out, 'web-phone.png'), await page.screenshot({ type: 'png' }));
  check(errors.length === 0, `errors in the browser:\n  ${errors.join('\n  ')}`);
  console.log('touch: tap, a tap on a chapter mark, pause by tap and the double tap work at 390 x 844');
};

// The output is not silent: an analyser after the page's gain hears it.
async function heardLevel(page) {
  return page.evaluate(async () => {
    const a = introPage.audio;
    const ctx = a.gain.context;
    const analyser = ctx.createAnalyser();
    analyser.fftSize = 2048;
    a.gain.connect(analyser);
    let peak = 0;
    for (let i = 0; i < 60 && peak === 0; ++i) {
      await new Promise((r) => setTimeout(r, 50));
      const data = new Float32Array(analyser.fftSize);
      analyser.getFloatTimeDomainData(data);
      for (const x of data) peak = Math.max(peak, Math.abs(x));
    }
    a.gain.disconnect(analyser);
    return peak;
  });
}

cases.sound = async function sound(o, browser, url) {
  const results = [];
  for (const [name, removed] of [['worklet', false], ['script', true]]) {
    const page = await browser.newPage();
    const errors = collectErrors(page);
    if (removed) {
      await page.evaluateOnNewDocument(() => {
        delete window.AudioWorklet;
        delete window.AudioWorkletNode;
      });
    }
    await page.goto(`${url}?seed=${kSeed}&start-at=2`);
    await page.waitForFunction(() => introPage.timing.firstFrame > 0, { timeout: 30000 });
    // The worklet's node is made once its module has loaded.
    await page.waitForFunction(() => introPage.audio.path !== '', { timeout: 10000 });
    check(await page.evaluate(() => introPage.audio.path) === name,
          `${name}: the song plays through ${await page.evaluate(() => introPage.audio.path)}`);
    const heard1 = await page.evaluate(() => introPage.audio.heardFrame());
    const level = await heardLevel(page);
    check(level > 0.01, `${name}: the output is silent (peak ${level})`);
    // The first buffer may still be on its way to the speaker (a seek from
    // the index lands before the output has played anything): up to 2 s.
    let heard2 = await page.evaluate(() => introPage.audio.heardFrame());
    for (let i = 0; i < 40 && heard2 <= heard1; ++i) {
      await new Promise((r) => setTimeout(r, 50));
      heard2 = await page.evaluate(() => introPage.audio.heardFrame());
    }
    check(heard2 > heard1, `${name}: the heard frame does not advance (${heard1} then ${heard2})`);
    check(errors.length === 0, `${name}: errors in the browser:\n  ${errors.join('\n  ')}`);
    results.push(`${name} peak ${level.toFixed(2)}`);
    await page.close();
  }
  console.log(`sound: ${results.join(', ')}`);
};

cases.endless = async function endless(o, browser) {
  check(o.intro && o['endless-song'], 'endless needs --intro and --endless-song');
  // The site with the song beside it.
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'intro-web-endless-'));
  try {
    for (const name of fs.readdirSync(o.site)) fs.symlinkSync(path.resolve(o.site, name), path.join(dir, name));
    const song = path.join(dir, 'endless.s3m');
    const made = spawnSync(o['endless-song'], [song], { encoding: 'utf8' });
    check(made.status === 0, `the song was not made: ${made.stderr}`);
    const record = path.join(dir, 'capture');
    const desktop = spawnSync(o.intro, ['--record', record, '--seed', kSeed, '--module', song], { encoding: 'utf8' });
    check(desktop.status === 1, `the desktop's recording ended with ${desktop.status}: ${desktop.stderr}`);
    const line = desktop.stderr.trim().split('\n').pop();
    check(line.startsWith('intro: the show cannot end: the landscape scene waits for order position 13'), line);
    const want = fs.readFileSync(path.join(record, 'timeline.tsv'), 'utf8');
    fs.rmSync(record, { recursive: true, force: true });

    const { server, url } = await serveSite(dir);
    try {
      const page = await browser.newPage();
      await page.goto(`${url}?record&seed=${kSeed}&module=endless.s3m`);
      const state = await waitForState(page, ['done', 'error'], 120000);
      const text = await page.$eval('#console', (e) => e.textContent);
      const said = text.trim().split('\n').pop();
      check(state === 'error', `state ${state}: ${text}`);
      check(said === line.replace(` in ${record};`, ' in timeline.tsv;'),
            `the page says:\n  ${said}\nthe desktop:\n  ${line}`);
      const got = await page.$eval('#timeline', (e) => e.textContent);
      const wantLines = want.split('\n');
      const gotLines = got.split('\n');
      for (let i = 0; i < Math.min(wantLines.length, gotLines.length); ++i)
        check(wantLines[i] === gotLines[i], `line ${i + 1}:\n  desktop: ${wantLines[i]}\n  page:    ${gotLines[i]}`);
      check(wantLines.length === gotLines.length, `the desktop has ${wantLines.length} lines, the page ${gotLines.length}`);
      check(await page.$eval('#download', (e) => !e.hidden), 'no timeline.tsv to download');
      await page.close();

      // Live, the scrubber has what the run found and an open end.
      const live = await browser.newPage();
      await live.goto(`${url}?seed=${kSeed}&module=endless.s3m&paused`);
      await live.waitForFunction(() => introPage.chapterList.known, { timeout: 60000 });
      const chapters = await live.evaluate(() => introPage.chapterList);
      check(chapters.open && chapters.marks.map((m) => m.name).join(' ') === 'title ring landscape',
            `chapters: ${JSON.stringify(chapters)}`);
      // The clock is brought up to date while the controls show (a slow
      // start under load may find them hidden already): a move brings them.
      await live.waitForFunction(() => introPage.timing.firstFrame > 0, { timeout: 60000 });
      await live.mouse.move(400, 600);
      await live.mouse.move(420, 650);
      await live.waitForFunction(() => /\+$/.test(document.querySelector('#clock').textContent), { timeout: 20000 });
      await live.close();
      console.log(`endless: ${said}; ${gotLines.length - 2} lines, each the desktop's; the scrubber ends open`);
    } finally {
      server.close();
    }
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
};

// The heard frame minus the frame shown, as #info says it, sampled at every
// display frame for `ms`, leaving out the first 100 ms.
async function syncSamples(page, ms) {
  return page.evaluate(async (ms) => {
    const out = [];
    const began = performance.now();
    while (performance.now() - began < ms) {
      await new Promise((r) => requestAnimationFrame(r));
      const line = /^sync (.*)$/m.exec(introPage.info.text);
      if (performance.now() - began > 100 && line) out.push(line[1] === '-' ? null : Number(line[1]));
    }
    return out;
  }, ms);
}

// The sound keeps to the picture: #info's sync (the heard frame minus the
// frame shown) stays within 3 frames while the show plays and after each
// kind of seek (the song is heard from the landing at once, not after what
// was queued before it), and #info says the seed.
cases.sync = async function sync(o, browser, url) {
  const page = await browser.newPage();
  const errors = collectErrors(page);
  await page.goto(`${url}?seed=${kSeed}&info`);
  await page.waitForFunction(() => introPage.timing.firstFrame > 0 && introPage.audio.path !== '', { timeout: 30000 });
  await new Promise((r) => setTimeout(r, 500));
  const panel = await page.$eval('#info', (e) => e.textContent);
  check(new RegExp(`^seed ${kSeed}$`, 'm').test(panel), `#info has no seed line: ${JSON.stringify(panel)}`);
  const figures = [];
  const steps = [
    ['playing', null],
    ['Right', () => page.keyboard.press('ArrowRight')],
    ['PageDown', () => page.keyboard.press('PageDown')],
    ['Left', () => page.keyboard.press('ArrowLeft')],
    ['the scrubber', () => page.evaluate(() => introPage.seekTo(20 * 48000))],
    ['Space twice', async () => { await page.keyboard.press('Space'); await new Promise((r) => setTimeout(r, 300)); await page.keyboard.press('Space'); }],
  ];
  for (const [what, act] of steps) {
    if (act) await act();
    const samples = await syncSamples(page, 1500);
    check(samples.length > 20 && samples.every((s) => s !== null), `${what}: sync ${JSON.stringify(samples)}`);
    const sorted = [...samples].sort((a, b) => a - b);
    const median = sorted[sorted.length >> 1];
    // Under load a frame can come late now and then: most of the samples,
    // and the middle one, are in step.
    const off = samples.filter((s) => Math.abs(s) > 3).length;
    check(Math.abs(median) <= 1 && off <= samples.length / 10,
          `${what}: sync median ${median}, ${off} of ${samples.length} samples over 3 frames: ${samples.join(' ')}`);
    figures.push(`${what} ${sorted[0]}..${sorted[sorted.length - 1]} (median ${median})`);
  }
  check(errors.length === 0, `errors in the browser:\n  ${errors.join('\n  ')}`);
  console.log(`sync: ${figures.join(', ')}`);
};

// A few fixed sequences of the viewer's keys, each followed by the link to
// the moment: the link, opened, starts on the frame that was on screen when
// it was made (paused, after steps, after seeks, playing), and the toast
// shows its whole address.
cases.links = async function links(o, browser, url) {
  const page = await browser.newPage();
  const errors = collectErrors(page);
  await page.goto(`${url}?seed=${kSeed}&start-at=ring&paused`);
  await settled(page, '');
  // A small fixed generator: the same sequences every run.
  let state = 20240601;
  const random = (n) => { state = (state * 1103515245 + 12345) % 2147483648; return Math.floor(state / 65536) % n; };
  const keys = ['Period', 'Period', 'Period', 'Space', 'ArrowRight', 'ArrowLeft', 'PageDown', 'Home'];
  const checked = [];
  for (let sequence = 0; sequence < 6; ++sequence) {
    const pressed = [];
    for (let k = 0, n = 2 + random(4); k < n; ++k) {
      const key = keys[random(keys.length)];
      pressed.push(key);
      await page.keyboard.press(key);
      await new Promise((r) => setTimeout(r, 60 + random(300)));
    }
    // The frame on screen and the link made from it, in one task.
    const made = await page.evaluate(() => {
      const text = introPage.info.text;
      document.querySelector('#link').click();
      return { text, link: introPage.lastLink() };
    });
    await page.waitForFunction((link) => document.querySelector('#toast').textContent === link &&
                               !document.querySelector('#toast').hidden, { timeout: 5000 }, made.link);
    const here = infoOf(made.text);
    check(new RegExp(`^${url.replace(/[.?]/g, '\\$&')}\\?seed=${kSeed}&start-at=\\d+:\\d\\d\\.\\d\\d$`).test(made.link),
          `the link is ${made.link}`);
    const other = await browser.newPage();
    await other.goto(made.link);
    await other.waitForFunction(() => introPage.info.first, { timeout: 30000 });
    const opened = infoOf(await other.evaluate(() => introPage.info.first));
    await other.close();
    check(opened.frame === here.frame && opened.checksum === here.checksum,
          `after ${pressed.join(' ')} (${here.state}): the link ${made.link} opened on frame ${opened.frame} ` +
          `(${opened.checksum}), not ${here.frame} (${here.checksum})`);
    checked.push(`${pressed.join(' ')} -> ${here.frame} (${here.state})`);
  }
  check(errors.length === 0, `errors in the browser:\n  ${errors.join('\n  ')}`);
  console.log(`links: ${checked.join('; ')}`);
};

// Phones 320 to 430 px wide in both orientations, and a desktop window:
// with the controls, the feedback line and the link's toast all showing,
// every control is inside the screen, nothing is drawn over anything else,
// no two marks' targets overlap, and a touch screen is asked to tap.
cases.layout = async function layout(o, browser, url) {
  const checked = [];
  for (const [width, height, phone] of [[390, 844, true], [844, 390, true], [320, 568, true], [430, 932, true],
                                        [932, 430, true], [960, 720, false]]) {
    const page = await browser.newPage();
    const errors = collectErrors(page);
    if (phone) {
      await page.emulate({ userAgent: 'Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X) Mobile',
                           viewport: { width, height, deviceScaleFactor: 2, isMobile: true, hasTouch: true } });
    } else {
      await page.setViewport({ width, height });
    }
    await page.goto(`${url}?seed=${kSeed}&start-at=landscape&paused`);
    await settled(page, '');
    const prompt = await page.$eval('#start span', (e) => e.textContent);
    check(prompt === (phone ? 'tap to start' : 'click to start'), `${width} x ${height}: the prompt says "${prompt}"`);
    if (phone) await page.touchscreen.tap(width / 2, height / 4);
    else { await page.mouse.move(300, 200); await page.mouse.move(310, 210); }
    await page.keyboard.press('Minus');
    await page.evaluate(() => document.querySelector('#link').click());
    await page.waitForFunction(() => !document.querySelector('#toast').hidden && !document.querySelector('#feedback').hidden &&
                               !document.querySelector('#controls').classList.contains('hidden'), { timeout: 5000 });
    // The scrubber holds the marks: it is not among what must not overlap.
    const boxes = await page.evaluate(() => [...document.querySelectorAll('#controls > *, .mark, #feedback, #toast')]
      .filter((e) => getComputedStyle(e).display !== 'none' && !e.hidden)
      .map((e) => { const r = e.getBoundingClientRect(); return { name: e.id || e.dataset.name, mark: e.classList.contains('mark'),
                                                                 holder: e.id === 'scrubber',
                                                                 l: r.left, t: r.top, r: r.right, b: r.bottom }; }));
    if (o.out) fs.writeFileSync(path.join(o.out, `web-layout-${width}x${height}.png`), await page.screenshot({ type: 'png' }));
    const where = `${width} x ${height}`;
    for (const b of boxes) {
      check(b.l >= 0 && b.t >= 0 && b.r <= width + 0.5 && b.b <= height + 0.5,
            `${where}: ${b.name} runs out of the screen (${b.l}, ${b.t}, ${b.r}, ${b.b})`);
    }
    for (let i = 0; i < boxes.length; ++i) {
      for (let j = i + 1; j < boxes.length; ++j) {
        const a = boxes[i];
        const b = boxes[j];
        if (a.holder || b.holder) continue;
        const overlap = Math.min(a.r, b.r) - Math.max(a.l, b.l) > 0.5 && Math.min(a.b, b.b) - Math.max(a.t, b.t) > 0.5;
        check(!overlap, `${where}: ${a.name} and ${b.name} overlap: ${JSON.stringify([a, b])}`);
      }
    }
    const marks = boxes.filter((b) => b.mark);
    check(marks.length === 5 && marks.every((m) => m.r - m.l >= 44), `${where}: marks ${JSON.stringify(marks)}`);
    check(errors.length === 0, `${where}: errors in the browser:\n  ${errors.join('\n  ')}`);
    checked.push(where);
    await page.close();
  }
  console.log(`layout: ${checked.join(', ')}: every control inside, nothing over anything`);
};

// The keyboard and a screen reader: the first Tab lands on a control in the
// bar and brings the bar up, which stays while the focus is in it; the
// focused control has an outline; the viewer's keys work with a control
// focused; the scrubber and the picture say what they are.
cases.keyboard = async function keyboard(o, browser, url) {
  check(o.intro && o.song, 'keyboard needs --intro and --song');
  const rows = timelineRows(desktopTimeline(o.intro, o.song, null));
  const page = await browser.newPage();
  const errors = collectErrors(page);
  await page.goto(`${url}?seed=${kSeed}&start-at=landscape&paused`);
  const shown = await settled(page, '');
  const landscape = firstOf(rows, 'landscape');
  checkFrame(shown, rows, landscape, '?start-at=landscape&paused');
  await page.waitForFunction(() => document.querySelector('#controls').classList.contains('hidden'), { timeout: 10000 });
  await page.keyboard.press('Tab');
  const focus = await page.evaluate(() => {
    const e = document.activeElement;
    const style = getComputedStyle(e);
    return { id: e.id, inBar: document.querySelector('#controls').contains(e),
             hidden: document.querySelector('#controls').classList.contains('hidden'),
             outline: parseFloat(style.outlineWidth) || 0, outlineStyle: style.outlineStyle };
  });
  check(focus.inBar && !focus.hidden && focus.outline >= 1 && focus.outlineStyle !== 'none',
        `after the first Tab: ${JSON.stringify(focus)}`);
  await page.keyboard.press('Tab');
  await new Promise((r) => setTimeout(r, 2600));
  check(await page.$eval('#controls', (e) => !e.classList.contains('hidden')), 'the bar hid with the focus in it');
  // A viewer's key with a control focused.
  const before = await page.evaluate(() => introPage.info.text);
  await page.keyboard.press('Period');
  checkFrame(await settled(page, before), rows, landscape + 1, "'.' with a control focused");
  const slider = await page.$eval('#scrubber', (e) => ({
    tab: e.tabIndex, min: e.getAttribute('aria-valuemin'), max: e.getAttribute('aria-valuemax'),
    now: e.getAttribute('aria-valuenow'), text: e.getAttribute('aria-valuetext') }));
  check(slider.tab === 0 && slider.min === '0' && slider.max === '62.3' && Math.abs(Number(slider.now) - 25) < 0.2 &&
        /^0:2\d\.\d of 1:02\.3, landscape$/.test(slider.text), `the scrubber: ${JSON.stringify(slider)}`);
  const label = await page.$eval('#screen', (e) => e.getAttribute('aria-label'));
  check(label, 'the picture has no label');
  check(errors.length === 0, `errors in the browser:\n  ${errors.join('\n  ')}`);
  console.log(`keyboard: Tab to #${focus.id} (outline ${focus.outline} px), the scrubber says "${slider.text}"`);
};

// The frames the page presents from now on, as #info's lines (the panel's
// lines come with every frame, open or not).
async function recordFrames(page) {
  await page.evaluate(() => {
    window.seenFrames = [];
    if (introPage.frameInfo.recorded) return;
    const shown = introPage.frameInfo;
    introPage.frameInfo = (text, ...rest) => { window.seenFrames.push(text); shown(text, ...rest); };
    introPage.frameInfo.recorded = true;
  });
}

// The bar up (a move of the mouse), for a click on one of its controls.
async function showBar(page) {
  await page.mouse.move(400, 600);
  await page.mouse.move(420, 650);
  await page.waitForFunction(() => !document.querySelector('#controls').classList.contains('hidden'), { timeout: 5000 });
}

// A file dropped on the page as a browser drops one: a DataTransfer with it.
async function dropFile(page, name, bytes) {
  await page.evaluate((n, base64) => {
    const data = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    const dt = new DataTransfer();
    dt.items.add(new File([data], n));
    const over = new DragEvent('dragover', { dataTransfer: dt, bubbles: true, cancelable: true });
    document.querySelector('#screen').dispatchEvent(over);
    if (!over.defaultPrevented) throw new Error('the page does not take a drop');
    document.querySelector('#screen').dispatchEvent(new DragEvent('drop', { dataTransfer: dt, bubbles: true, cancelable: true }));
  }, name, Buffer.from(bytes).toString('base64'));
}

// A song of the viewer's own: picked with the song button it plays as
// --module plays it on the desktop (each frame the desktop's recording's,
// from the run's start, the panel naming it, the scrubber its scenes); a bad
// one dropped gets the desktop's message and the show goes on; dropped, a
// good one plays too; the link's toast says it cannot carry the song.
cases.own_song = async function ownSong(o, browser, url) {
  check(o.intro && o.song && o['endless-song'], 'own_song needs --intro, --song and --endless-song');
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'intro-web-own-'));
  try {
    const endless = path.join(dir, 'endless.s3m');
    const made = spawnSync(o['endless-song'], [endless], { encoding: 'utf8' });
    check(made.status === 0, `the song was not made: ${made.stderr}`);
    const record = path.join(dir, 'capture');
    const desktop = spawnSync(o.intro, ['--record', record, '--seed', kSeed, '--module', endless], { encoding: 'utf8' });
    check(desktop.status === 1, `the desktop's recording ended with ${desktop.status}: ${desktop.stderr}`);
    const endlessRows = timelineRows(fs.readFileSync(path.join(record, 'timeline.tsv'), 'utf8'));
    const songRows = timelineRows(desktopTimeline(o.intro, o.song, null));
    // Not a module: the desktop's words for it.
    const bad = path.join(dir, 'not-a-song.s3m');
    fs.writeFileSync(bad, Buffer.from('this is no module, only text that is long enough to be read\n'.repeat(4)));
    const refused = spawnSync(o.intro, ['--record', path.join(dir, 'bad'), '--module', bad], { encoding: 'utf8' });
    const midas = refused.stderr.split('\n')[0];
    check(refused.status !== 0 && midas.startsWith('MIDAS Error: '), `the desktop took the bad file: ${refused.stderr}`);

    const page = await browser.newPage();
    const errors = collectErrors(page);
    await page.goto(`${url}?seed=${kSeed}`);
    check(await waitForState(page, ['playing', 'error', 'done'], 30000) === 'playing', 'the show does not play');
    await page.waitForFunction(() => introPage.chapterList.known && introPage.timing.firstFrame > 0, { timeout: 60000 });
    const before = infoOf(await page.evaluate(() => introPage.info.text));
    check(before.module === 'brutku.s3m', `the panel's module line: ${before.module}`);
    check(await page.$eval('#song', (e) => e.getAttribute('aria-label')) === 'play your own song' &&
          await page.$eval('#song-file', (e) => e.type === 'file'), 'no song button with a file control');
    // The site's song: the link's toast has no note.
    await showBar(page);
    await page.click('#link');
    await page.waitForFunction(() => !document.querySelector('#toast').hidden, { timeout: 5000 });
    check(await page.$eval('#toast', (e) => !e.querySelector('.note')), 'a note on the site\'s own song\'s link');

    // A bad file dropped: the desktop's message; the show goes on.
    const framesBefore = await page.evaluate(() => introPage.info.frame);
    await dropFile(page, 'not-a-song.s3m', fs.readFileSync(bad));
    await page.waitForFunction(() => document.querySelector('#console').textContent.includes('MIDAS Error'), { timeout: 10000 });
    const said = await page.$eval('#console', (e) => e.textContent.split('\n').find((l) => l.startsWith('MIDAS Error')));
    check(said === midas, `the page says ${JSON.stringify(said)}, the desktop ${JSON.stringify(midas)}`);
    check(await page.$eval('#toast', (e) => e.textContent) === midas, 'the toast does not say the message');
    if (o.out) fs.writeFileSync(path.join(o.out, 'web-own-song-refused.png'), await page.screenshot({ type: 'png' }));
    await page.waitForFunction((n) => introPage.info.frame > n + 70, { timeout: 20000 }, framesBefore);
    const still = await page.evaluate(() => ({ state: document.body.dataset.state, mode: document.body.dataset.mode,
                                               module: /^module (.*)$/m.exec(introPage.info.text)[1] }));
    check(still.state === 'playing' && still.mode === 'graphics' && still.module === 'brutku.s3m',
          `after the bad file: ${JSON.stringify(still)}`);

    // Picked with the song button: a new run on that song, the desktop's
    // frames from its start.
    const played = async (name, rows, how) => {
      await page.waitForFunction((n) => window.seenFrames.filter((t) => t.includes('\nmodule ' + n)).length > 140,
                                 { timeout: 60000, polling: 100 }, name);
      const texts = await page.evaluate((n) => window.seenFrames.filter((t) => t.includes('\nmodule ' + n)), name);
      const frames = texts.map(infoOf);
      check(Number(frames[0].frame) <= 10, `${how}: the first frame of the song's run is ${frames[0].frame}`);
      // Playing, the pictures are the recording's (the song's row and order
      // are as heard live); paused, a step at a time, every column is.
      for (const shown of frames) {
        const n = Number(shown.frame);
        if (n >= rows.length) continue;
        check(shown.checksum === rows[n].checksum && shown.time === rows[n].time,
              `${how}: frame ${n} is not the recording's:\n  shown: ${JSON.stringify(shown)}\n  recorded: ${JSON.stringify(rows[n])}`);
      }
      let before = await page.evaluate(() => introPage.info.text);
      await page.keyboard.press('Space');
      let shown = await settled(page, before);
      for (let i = 0; i < 3; ++i) {
        before = await page.evaluate(() => introPage.info.text);
        await page.keyboard.press('Period');
        const next = await settled(page, before);
        check(Number(next.frame) === Number(shown.frame) + 1, `${how}: '.' went from ${shown.frame} to ${next.frame}`);
        checkFrame(next, rows, Number(next.frame), `${how}, '.' to frame ${next.frame}`);
        shown = next;
      }
      await page.keyboard.press('Space');
      await page.waitForFunction(() => introPage.chapterList.known, { timeout: 60000 });
      return frames.length;
    };
    await recordFrames(page);
    await showBar(page);
    const [chooser] = await Promise.all([page.waitForFileChooser({ timeout: 10000 }), page.click('#song')]);
    await chooser.accept([endless]);
    const picked = await played('endless.s3m', endlessRows, 'picked');
    const chapters = await page.evaluate(() => introPage.chapterList);
    check(chapters.open && chapters.marks.map((m) => m.name).join(' ') === 'title ring landscape',
          `the scrubber after the new song: ${JSON.stringify(chapters)}`);
    check(!(await page.$eval('#console', (e) => e.textContent)).includes('MIDAS'), 'the console kept the old lines');
    // Its link cannot carry it, and says so.
    await showBar(page);
    await page.click('#link');
    await page.waitForFunction(() => !!document.querySelector('#toast .note'), { timeout: 5000 });
    const note = await page.$eval('#toast .note', (e) => e.textContent);
    if (o.out) fs.writeFileSync(path.join(o.out, 'web-own-song-link.png'), await page.screenshot({ type: 'png' }));
    check(/cannot carry a song of your own/.test(note), `the link's note: ${note}`);

    // Dropped: the site's song under another name plays from its start as
    // the desktop's recording has it.
    await recordFrames(page);
    await dropFile(page, 'mine.s3m', fs.readFileSync(o.song));
    const dropped = await played('mine.s3m', songRows, 'dropped');
    check(await page.evaluate(() => introPage.chapterList.marks.length) === 5, 'the scrubber has not the song\'s five scenes');
    // Another song as soon as one has begun, its index hardly begun: the
    // new one plays as before and the scrubber has its scenes, none of the
    // song given up.
    await recordFrames(page);
    await dropFile(page, 'again.s3m', fs.readFileSync(o.song));
    await page.waitForFunction(() => window.seenFrames.some((t) => t.includes('\nmodule again.s3m')), { timeout: 30000, polling: 20 });
    const early = await page.evaluate(() => !introPage.chapterList.known);
    await recordFrames(page);
    await dropFile(page, 'endless.s3m', fs.readFileSync(endless));
    await played('endless.s3m', endlessRows, 'dropped at once');
    const after = await page.evaluate(() => introPage.chapterList);
    check(after.open && after.marks.map((m) => m.name).join(' ') === 'title ring landscape',
          `the scrubber after a song given up: ${JSON.stringify(after)}`);
    console.log(`own_song: a song dropped ${early ? 'before' : 'after'} the last one's index was done`);
    // The bad file's lines are the only errors.
    const others = errors.filter((e) => !e.includes('not-a-song.s3m') && !e.includes(midas));
    check(others.length === 0, `errors in the browser:\n  ${others.join('\n  ')}`);
    await page.close();

    // A start far past the end is said as any start past the end, and the
    // page ends in error as for any bad value.
    const far = await browser.newPage();
    await far.goto(`${url}?start-at=99:00`);
    const ended = await waitForState(far, ['done', 'error'], 60000);
    const last = (await far.$eval('#console', (e) => e.textContent)).trim().split('\n').pop();
    check(ended === 'error' && /^intro: \?start-at 99:00 is past the show's end at 1:02\.\d{3}$/.test(last),
          `?start-at=99:00: state ${ended}, last line ${JSON.stringify(last)}`);
    check(await far.evaluate(() => document.body.dataset.exit) === '1' &&
          await far.evaluate(() => !document.querySelector('#again')), '?start-at=99:00 ended as a show that played');
    await far.close();
    console.log(`own_song: ${midas} as on the desktop; picked, ${picked} frames of endless.s3m, dropped, ` +
                `${dropped} of mine.s3m, each the desktop's; the link says: ${note}`);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
};

// The show starts at once, before its seek index is made (the index is
// made beside it, between its frames), and a seek made before the index is
// done waits for it and lands on the recording's frame, from the index.
cases.at_once = async function at_once(o, browser, url) {
  check(o.intro && o.song, 'at_once needs --intro and --song');
  const rows = timelineRows(desktopTimeline(o.intro, o.song, null));
  const tunnel = firstOf(rows, 'tunnel');
  const page = await browser.newPage();
  const errors = collectErrors(page);
  // Paused at the start, so that the landing's frame stays on the page.
  await page.goto(`${url}?seed=${kSeed}&info&paused`);
  await page.waitForFunction(() => introPage.timing.firstFrame > 0, { timeout: 30000, polling: 'raf' });
  check(await page.evaluate(() => introPage.timing.firstFrameBeforeIndex),
        'the first frame waited for the seek index');
  const before = await page.evaluate(() => introPage.info.text);
  const pending = await page.evaluate((f) => {
    const pending = !introPage.seekIndex.memoryAfter && !introPage.chapterList.known;
    introPage.seekTo(f);
    return pending;
  }, songAt(tunnel - 3));
  check(pending, 'the seek index was done before the seek');
  const shown = await settled(page, before);
  checkFrame(shown, rows, tunnel - 3, 'a seek before the index was done');
  const counts = await page.evaluate(() => introPage.seekIndex.seeks());
  check(counts.seeks === 1 && counts.fallbacks === 0, `seeks ${counts.seeks}, fallbacks ${counts.fallbacks}`);
  const chapters = await page.evaluate(() => introPage.chapterList);
  check(chapters.known && chapters.marks.length === 5, `chapters once the index is done: ${JSON.stringify(chapters)}`);
  check(errors.length === 0, `errors in the browser:\n  ${errors.join('\n  ')}`);
  await page.close();
  console.log(`at_once: the first frame before the index; a seek made before it landed on frame ${tunnel - 3}`);
};

const o = caseOptions(process.argv.slice(2), ['case', 'site', 'tools']);
await runCase(o.case, namedCase('web_test.mjs', cases, o), o);
