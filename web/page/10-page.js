// The page itself: its query, its state, the console lines and the toast,
// the song's file and the program's arguments.
//
// Query options, in the desktop program's words: ?seed=HH:MM:SS.hh,
// ?module=URL (same origin), ?fps=N, ?start-at=T|scene, ?loop, ?volume=N,
// ?mixing=nearest|linear|cubic|sinc, ?stereo-separation=PERCENT,
// ?paused (the first frame seen holds), ?speed=X (1/8 to 4: slow motion and
// fast play; with ?record the program refuses it), ?look=sharp|crt|auto, ?record (the whole show off-line on
// the virtual clock, or with ?from=T and ?to=T a part of it; its timeline
// ends up in <pre id="timeline">), and ?info (the frame's information on the
// page).

const params = new URLSearchParams(location.search);
const recording = params.has('record');
const $ = (id) => document.getElementById(id);
const body = document.body;
const kRate = 48000;          // the song's sample rate, and the context's
// The viewer's keys, numbered as src/platform/platform.h numbers ViewerKey
// (a test holds the two equal).
const Key = { Pause: 0, Step: 1, NextScene: 2, Forward: 3, Back: 4, Restart: 5, Screenshot: 6,
              VolumeUp: 7, VolumeDown: 8, Mute: 9, Info: 10, Quit: 11, SeekTo: 12, Look: 13,
              Help: 14, StepBack: 15, PreviousScene: 16, Slower: 17, Faster: 18 };

// What the tests and the benchmark read back.
// seek: when the latest seek was asked; shown: when the latest frame's
// information came (the frame is on the page then).
const timing = { load: performance.now(), start: 0, firstFrame: 0, done: 0, scanned: 0, seek: 0, shown: 0 };

function setState(state) { body.dataset.state = state; }
function notice(text) { $('notice').textContent = text; }

// ---- console lines: stdout and stderr of the program, on the page too ----
function consoleLine(text, isError) {
  const line = document.createElement('span');
  line.textContent = text + '\n';
  if (isError) line.className = 'error';
  $('console').appendChild(line);
  if (isError) console.error(text); else console.log(text);
}

// The seed of the run on the page (the program says it when it picks one).
let seed = params.get('seed') || '';
function setSeed(text) { seed = text; }

// A line over the page for a few seconds; `title` says what it is when the
// text itself (an address) does not; `note`, when given, follows on a line
// of its own.
function toast(text, title, note) {
  const t = $('toast');
  // An address may wrap after its '?' and each '&' (the text stays the
  // address itself).
  t.textContent = '';
  text.split(/(?<=[?&])/).forEach((part, i) => {
    if (i) t.appendChild(document.createElement('wbr'));
    t.appendChild(document.createTextNode(part));
  });
  if (note) {
    const line = document.createElement('span');
    line.className = 'note';
    line.textContent = note;
    t.appendChild(document.createElement('br'));
    t.appendChild(line);
  }
  t.title = title || '';
  t.hidden = false;
  clearTimeout(toast.timer);
  toast.timer = setTimeout(() => { t.hidden = true; }, 4000);
}

// ---- the song file ----
// Fetched while the program loads, then written into the program's file
// system. A song that cannot be fetched is not written, so the program's
// own message for a missing file appears.
const songUrl = params.get('module') || 'brutku.s3m';
let songProblem = '';
const songFetch = (async () => {
  let url;
  try {
    url = new URL(songUrl, location.href);
  } catch (e) {
    songProblem = 'intro: ?module=' + songUrl + ' is not a URL';
    return null;
  }
  if (url.origin !== location.origin) {
    songProblem = 'intro: ?module=' + songUrl + ' must be on the same site as this page';
    return null;
  }
  try {
    const response = await fetch(url.href);
    if (!response.ok) return null;
    return new Uint8Array(await response.arrayBuffer());
  } catch (e) {
    return null;
  }
})();
// The song's place in the program's file system: the URL as given, so the
// program's messages name it as the viewer wrote it.
function writeSong(bytes) {
  try {
    const slash = songUrl.lastIndexOf('/');
    if (slash > 0) FS.mkdirTree(songUrl.slice(0, slash));
    FS.writeFile(songUrl, bytes);
  } catch (e) {
    console.warn('intro: cannot keep the song as ' + songUrl + ': ' + e);
  }
}

// The query's names that are the program's options, as its option table
// has them: 'value' for one that takes a value, 'flag' for one that takes
// none (a test holds this to the table). ?record is the program's --record
// with the page's own output, and ?module the song as fetched.
const kOptions = {
  seed: 'value', fps: 'value', 'start-at': 'value', volume: 'value',
  mixing: 'value', 'stereo-separation': 'value',
  loop: 'flag', paused: 'flag', info: 'flag', from: 'value', to: 'value', look: 'value',
  speed: 'value',
};
// Of those, the ones only live play takes (a recording has no panel or
// look); ?from and ?to without ?record go to the program, which refuses
// them as the desktop does.
const kLiveOnly = ['info', 'look'];

function programArguments() {
  const args = ['--module', songUrl];
  if (recording) args.push('--record', 'page');
  // (No destructuring in a for-of: emscripten's minifier mangles it.)
  for (const name of Object.keys(kOptions)) {
    if (!params.has(name)) continue;
    if (recording && kLiveOnly.includes(name)) continue;
    args.push('--' + name);
    if (kOptions[name] === 'value') args.push(params.get(name));
  }
  return args;
}

function progress(text) { $('progress').textContent = text; }

// The table as the file has it, tab-separated; the tab stops are as wide
// as the widest value and two more, so every column stands under its name.
function timeline(text) {
  let widest = 0;
  for (const line of text.split('\n')) for (const cell of line.split('\t')) widest = Math.max(widest, cell.length);
  $('timeline').style.tabSize = String(widest + 2);
  $('timeline').textContent = text;
  const link = $('download');
  link.href = URL.createObjectURL(new Blob([text], { type: 'text/tab-separated-values' }));
  link.hidden = false;
}

Object.assign(page, { recording, timing, consoleLine, progress, timeline, setSeed, Key });
