// study_test.mjs -- the page's keys for studying the show, in headless
// chromium, one case per run:
//   back    paused around every scene's first frame, `,` and PageUp land on
//           the frames the desktop's keyless recording has there: `,` the
//           frame before (across a scene's first frame too), PageUp the
//           scene's first frame, or within 1 s of it the one before's
//   help    H and the ? control show the program's key table over the
//           picture and take it away again
//   speed   ?speed=0.5 presents the recording's frames, every one in order,
//           about twice as long each, and says so in the bar's control; ]
//           and [ and the control change it; a bad ?speed, and one with
//           ?record, are refused in the page's words
// node study_test.mjs --case NAME --site DIR --tools DIR --intro BIN --song FILE
import { caseOptions, check, collectErrors, namedCase, runCase, waitForState } from './browser.mjs';
import { checkFrame, desktopTimeline, infoOf, kSeed, settled, songAt, timelineRows } from './frames.mjs';

const cases = {
  async back(o, browser, url) {
    const rows = timelineRows(desktopTimeline(o.intro, o.song, null));
    const page = await browser.newPage();
    const errors = collectErrors(page);
    await page.goto(`${url}?seed=${kSeed}&start-at=landscape&paused&info`);
    await settled(page, '');
    await page.waitForFunction(() => introPage.chapterList.known, { timeout: 60000 });
    // The scenes' first frames, from the chapter marks (song frames).
    const marks = await page.evaluate(() => introPage.chapterList.marks.map((m) => m.frame));
    const starts = marks.map((f) => {
      let n = 1;
      while (songAt(n) < f) ++n;
      return n;
    });
    check(starts.length === 5, `the scenes begin at ${starts}`);
    let at = 0;
    const seek = async (n) => {
      const before = await page.evaluate(() => introPage.info.text);
      await page.evaluate((f) => introPage.seekTo(f), songAt(n));
      checkFrame(await settled(page, before), rows, n, `a seek to frame ${n}`);
      at = n;
    };
    const press = async (key, want) => {
      const before = await page.evaluate(() => introPage.info.text);
      await page.keyboard.press(key);
      checkFrame(await settled(page, before), rows, want, `${key} from frame ${at}`);
      at = want;
    };
    let landings = 0;
    for (let i = 1; i < starts.length; ++i) {
      const s = starts[i];
      const before = starts[i - 1];
      await seek(s + 1);
      await press('Comma', s);
      await press('Comma', s - 1);  // across the scene's first frame
      await press('Period', s);
      await press('PageUp', before);  // at a scene's first frame: the one before's
      await seek(s + 69);
      await press('PageUp', before);  // within 1 s of it
      await seek(s + 70);
      await press('PageUp', s);  // later: this scene's own
      landings += 6;
    }
    // The title's first frame from within it.
    await seek(starts[0] + 100);
    await press('PageUp', starts[0]);
    check(errors.length === 0, `errors in the browser:\n  ${errors.join('\n  ')}`);
    console.log(`back: ${landings + 1} landings of , and PageUp around the scenes' first frames ` +
                `(${starts.join(' ')}), each the recording's frame`);
  },

  async help(o, browser, url) {
    const page = await browser.newPage();
    const errors = collectErrors(page);
    await page.goto(`${url}?seed=${kSeed}&start-at=landscape&paused`);
    await page.waitForFunction(() => introPage.info.text, { timeout: 60000 });
    const shows = (on) => page.waitForFunction((v) => document.querySelector('#help').hidden === !v,
                                               { timeout: 10000 }, on);
    check(await page.$eval('#help', (e) => e.hidden), 'the keys show before H');
    await page.keyboard.press('KeyH');
    await shows(true);
    const table = await page.$$eval('#help tr', (trs) => trs.map((tr) => [...tr.cells].map((c) => c.textContent)));
    for (const [keys, does] of [['PageUp', "to this scene's start"], [',', 'one frame back while paused'],
                                ['[, ]', 'half and twice the speed'], ['H, F1', 'these keys over the picture']]) {
      check(table.some((r) => r[0] === keys && r[1].startsWith(does)), `no line for ${keys}: ${JSON.stringify(table)}`);
    }
    // Over the picture, inside the window.
    const box = await page.$eval('#help', (e) => { const r = e.getBoundingClientRect(); return [r.left, r.top, r.right, r.bottom]; });
    const view = await page.evaluate(() => [innerWidth, innerHeight]);
    check(box[0] >= 0 && box[1] >= 0 && box[2] <= view[0] && box[3] <= view[1], `the keys lie outside the window: ${box}`);
    await page.keyboard.press('KeyH');
    await shows(false);
    // The bar's ? control does the same.
    await page.mouse.move(400, 600);
    await page.mouse.move(420, 650);
    await page.waitForFunction(() => !document.querySelector('#controls').classList.contains('hidden'), { timeout: 5000 });
    await page.click('#help-button');
    await shows(true);
    check(await page.$eval('#help-button', (e) => e.getAttribute('aria-pressed')) === 'true', 'the ? control is not pressed');
    await page.click('#help-button');
    await shows(false);
    check(errors.length === 0, `errors in the browser:\n  ${errors.join('\n  ')}`);
    console.log(`help: H and the ? control show the ${table.length} keys and take them away`);
  },

  async speed(o, browser, url) {
    const rows = timelineRows(desktopTimeline(o.intro, o.song, null));
    const page = await browser.newPage();
    const errors = collectErrors(page);
    await page.goto(`${url}?seed=${kSeed}&start-at=landscape&speed=0.5&info`);
    await page.waitForFunction(() => introPage.info.text, { timeout: 60000 });
    // Every frame the page presents from now on.
    await page.evaluate(() => {
      window.seenFrames = [];
      const shown = introPage.frameInfo;
      introPage.frameInfo = (text, ...rest) => { window.seenFrames.push([performance.now(), text]); shown(text, ...rest); };
    });
    await new Promise((r) => setTimeout(r, 3000));
    const seen = await page.evaluate(() => window.seenFrames);
    const frames = seen.map(([, text]) => infoOf(text));
    check(frames.length > 40, `only ${frames.length} frames in 3 s`);
    let first = Number(frames[0].frame);
    frames.forEach((shown, k) => checkFrame(shown, rows, first + k, `frame ${k + 1} seen at half speed`));
    // Each about 1/35 s: well below the 70 a second of the show's own speed.
    const rate = (frames.length - 1) * 1000 / (seen[seen.length - 1][0] - seen[0][0]);
    check(rate < 50, `${rate.toFixed(1)} frames a second at half speed`);
    check(frames[0].playback === '0.5\u00d7', `the panel says playback ${frames[0].playback}`);
    check(await page.$eval('#speed', (e) => e.value) === '1/2', 'the bar\'s speed control does not say 1/2');
    // ] doubles, [ halves, and the bar's control asks for its own speed: the
    // program's feedback line and the control say the speed it took.
    const speedAfter = async (action, want) => {
      const count = await page.evaluate(() => introPage.feedbackLine.count);
      await action();
      await page.waitForFunction((c) => introPage.feedbackLine.count > c, { timeout: 10000 }, count);
      const said = await page.evaluate(() => introPage.feedbackLine.text);
      const control = await page.$eval('#speed', (e) => e.value);
      check(said === `speed ${want.replace('1/2', '0.5').replace('1/4', '0.25')}\u00d7` && control === want,
            `the speed ${want}: the feedback says ${JSON.stringify(said)}, the control ${control}`);
    };
    await speedAfter(() => page.keyboard.press('BracketRight'), '1');
    await speedAfter(() => page.keyboard.press('BracketLeft'), '1/2');
    await page.mouse.move(400, 600);
    await page.mouse.move(420, 650);
    await speedAfter(() => page.select('#speed', '1/4'), '1/4');
    await page.close();
    // A speed out of range, in the page's words.
    const bad = await browser.newPage();
    await bad.goto(`${url}?speed=8`);
    check(await waitForState(bad, ['done', 'error'], 60000) === 'error', '?speed=8 was not refused');
    const said = await bad.$eval('#console', (e) => e.textContent);
    check(said.includes('?speed') && !said.includes('--speed') && said.includes('1/8 to 4'), `?speed=8: ${said}`);
    await bad.close();
    // Captures are at the show's own clock: no ?speed with ?record.
    const record = await browser.newPage();
    await record.goto(`${url}?record&speed=0.5`);
    check(await waitForState(record, ['done', 'error'], 60000) === 'error', '?record&speed=0.5 was not refused');
    const refused = await record.$eval('#console', (e) => e.textContent);
    check(refused.includes('?speed') && refused.includes('?record') && !refused.includes('--'), `?record&speed: ${refused}`);
    await record.close();
    check(errors.length === 0, `errors in the browser:\n  ${errors.join('\n  ')}`);
    console.log(`speed: ${frames.length} frames at half speed from frame ${first}, each the recording's, ` +
                `${rate.toFixed(1)} a second; ?speed=8: ${said.trim()}`);
  },
};

const o = caseOptions(process.argv.slice(2), ['case', 'site', 'tools']);
await runCase(o.case, namedCase('study_test.mjs', cases, o), o);
