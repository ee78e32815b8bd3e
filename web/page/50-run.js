// The run: the program's start and end, the tab's visibility, the browser's
// turns, the screen's wake lock and the seek index's figures.

// ---- the seek index ----
// The wasm memory's size (bytes) as the index's run began and once it was
// made, the bytes the index holds by the program's count, and the seeks'
// counts: seeks() gives { seeks, fallbacks } (fallbacks: seeks that ran the
// show on instead of landing from the index).
const seekIndex = {
  memoryBefore: 0, memoryAfter: 0, bytes: 0, counts: 0,
  seeks() {
    if (!this.counts) return { seeks: 0, fallbacks: 0 };
    return { seeks: HEAP32[this.counts >> 2], fallbacks: HEAP32[(this.counts >> 2) + 1] };
  },
};

// ---- a hidden tab pauses the show and its music ----
let hidden = !recording && document.hidden;  // a page opened in a background tab
let resumeWaiters = [];
function visibilityChanged() {
  if (recording) return;  // off-line: nothing to pause
  if (document.hidden) {
    hidden = true;
    audio.suspendFor('hidden', true);
    wakeLock.release();
  } else {
    hidden = false;
    audio.suspendFor('hidden', false);
    wakeLock.update();
    const waiters = resumeWaiters;
    resumeWaiters = [];
    for (const wake of waiters) wake();
  }
}
document.addEventListener('visibilitychange', visibilityChanged);

// A task of its own, without the 4 ms clamp of nested zero-delay timers.
const channel = new MessageChannel();
let channelWaiters = [];
channel.port1.onmessage = () => {
  const waiters = channelWaiters;
  channelWaiters = [];
  for (const wake of waiters) wake();
};
function yieldTask() {
  return new Promise((resolve) => {
    channelWaiters.push(resolve);
    channel.port2.postMessage(0);
  });
}

// Gives the browser control for ms milliseconds (a task when ms <= 0),
// then, while the tab is hidden, until it shows again.
async function wait(ms) {
  if (ms > 0) await new Promise((resolve) => setTimeout(resolve, ms));
  else await yieldTask();
  while (hidden) await new Promise((resolve) => resumeWaiters.push(resolve));
}

// ---- the screen stays on while the show plays ----
const wakeLock = {
  sentinel: null,
  wanted: false,
  update() {
    this.wanted = body.dataset.state === 'playing' && !showPausedNow && !document.hidden;
    if (this.wanted && !this.sentinel && navigator.wakeLock) {
      navigator.wakeLock.request('screen').then((s) => {
        if (!this.wanted) { s.release().catch(() => {}); return; }
        this.sentinel = s;
        s.addEventListener('release', () => { if (this.sentinel === s) this.sentinel = null; });
      }).catch(() => {});
    } else if (!this.wanted) {
      this.release();
    }
  },
  release() {
    if (this.sentinel) this.sentinel.release().catch(() => {});
    this.sentinel = null;
  },
};

// ---- start ----
// The program runs as soon as it and the song are loaded: it reads the
// options (a bad one is said and nothing plays), begins the seek index
// (the chapters come with it, while it is made or once the show plays), and
// waits for the start: a click, a tap or a key, or none where sound may
// start by itself.
let runtimeReady = false;
let started = false;
let startRequested = false;
let startResolve = null;
const startGiven = new Promise((resolve) => { startResolve = resolve; });


function start() {
  startRequested = true;
  // Inside the click or tap: the only moment some browsers let sound start.
  if (context && context.state !== 'running' && !audio.isSuspended()) context.resume().catch(() => {});
  if (started || !runtimeReady || body.dataset.state === 'error' || body.dataset.state === 'done') return;
  started = true;
  timing.start = performance.now();
  setState(recording ? 'recording' : 'playing');
  wakeLock.update();
  controls.update();
  controls.show();
  startResolve();
}
function whenStarted() { return startGiven; }
// Asked between the index's slices before the click.
function isStarted() { return started; }

async function runProgram() {
  const bytes = await songFetch;
  if (songProblem) {
    consoleLine(songProblem, true);
    finished(2);
    return;
  }
  if (bytes) writeSong(bytes);
  if (recording) $('record').hidden = false;
  callMain(programArguments());
}

// Sound may start at once (an autoplay policy that allows it): the show
// starts without a click. Otherwise "click to start".
async function soundAllowedNow() {
  if (!context) return true;  // silent anyway: nothing to wait for
  if (navigator.getAutoplayPolicy) {
    try {
      if (navigator.getAutoplayPolicy('audiocontext') === 'allowed') return true;
    } catch (e) { /* not for this kind */ }
  }
  if (context.state === 'running') return true;
  return await new Promise((resolve) => {
    const timer = setTimeout(() => resolve(context.state === 'running'), 400);
    context.addEventListener('statechange', () => {
      if (context.state === 'running') {
        clearTimeout(timer);
        resolve(true);
      }
    });
  });
}
const soundCheck = recording ? Promise.resolve(true) : soundAllowedNow();

function runtimeInitialized() {
  runtimeReady = true;
  runProgram();
  soundCheck.then((allowed) => {
    if (body.dataset.state !== 'loading') return;  // an error came first
    if (allowed || startRequested) start();
    else setState('waiting');
  });
}

// ---- the end ----
function finished(code) {
  audio.close();
  wakeLock.release();
  timing.done = performance.now();
  body.dataset.exit = String(code);
  body.dataset.mode = 'text';
  controls.hide();
  setState(code === 0 ? 'done' : 'error');
  // After the end (or Q) the page offers the show again.
  if (!recording && code === 0 && started) {
    const again = document.createElement('button');
    again.id = 'again';
    again.type = 'button';
    again.textContent = 'play again';
    again.addEventListener('click', () => location.reload());
    document.body.appendChild(again);
    again.focus();
  }
}


Object.assign(page, { seekIndex, wait, yieldTask, runtimeInitialized, finished, whenStarted, isStarted });

Module['print'] = (text) => consoleLine(text, false);
Module['printErr'] = (text) => consoleLine(text, true);
Module['onRuntimeInitialized'] = () => runtimeInitialized();
Module['onAbort'] = (what) => {
  consoleLine('intro: the program stopped: ' + what, true);
  finished(134);
};
