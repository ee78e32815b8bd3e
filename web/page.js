// page.js -- the page around the show, run before the compiled program (it is
// the build's --pre-js, so the site has one script). It owns everything the
// browser does: the canvas, the keys, fullscreen, the tab's visibility, Web
// Audio and the console lines. The program reaches it through `introPage`
// (src/platform/web_platform.cpp and web_audio.cpp call it from EM_JS).
//
// Query options, as the desktop program's: ?seed=HH:MM:SS.hh, ?module=URL
// (same origin), ?fps=N, and ?record (the whole show off-line on the virtual
// clock; its timeline ends up in <pre id="timeline">).

var introPage = (function () {
  'use strict';

  const params = new URLSearchParams(location.search);
  const recording = params.has('record');
  const $ = (id) => document.getElementById(id);
  const body = document.body;
  const kRate = 48000;          // the song's sample rate, and the context's
  const kAudioFrames = 2048;    // one ScriptProcessor buffer: about 43 ms

  // What the tests and the benchmark read back.
  const timing = { load: performance.now(), start: 0, firstFrame: 0, done: 0 };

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

  // ---- the picture ----
  // The 320 x 200 frame is scaled by the largest whole factor with nearest
  // neighbour, then smoothly to the largest 4:3 rectangle in the window, on
  // black: the same sharp look as the desktop window.
  const screen = $('screen');
  const screenCtx = screen.getContext('2d', { alpha: false });
  const frame = document.createElement('canvas');
  frame.width = 320;
  frame.height = 200;
  const frameCtx = frame.getContext('2d', { alpha: false });
  const scaled = document.createElement('canvas');
  const scaledCtx = scaled.getContext('2d', { alpha: false });
  const image = new ImageData(320, 200);
  let haveFrame = false;

  function draw() {
    const ratio = window.devicePixelRatio || 1;
    const W = Math.max(1, Math.round(screen.clientWidth * ratio));
    const H = Math.max(1, Math.round(screen.clientHeight * ratio));
    if (screen.width !== W || screen.height !== H) {
      screen.width = W;
      screen.height = H;
    }
    screenCtx.fillStyle = '#000';
    screenCtx.fillRect(0, 0, W, H);
    if (!haveFrame) return;
    const w = Math.max(1, Math.min(W, Math.floor(H * 4 / 3)));
    const h = Math.max(1, Math.floor(w * 3 / 4));
    const s = Math.max(1, Math.min(Math.floor(w / 320), Math.floor(h / 200)));
    if (scaled.width !== 320 * s) {
      scaled.width = 320 * s;
      scaled.height = 200 * s;
    }
    scaledCtx.imageSmoothingEnabled = false;
    scaledCtx.drawImage(frame, 0, 0, 320 * s, 200 * s);
    screenCtx.imageSmoothingEnabled = true;
    screenCtx.imageSmoothingQuality = 'low';  // bilinear
    screenCtx.drawImage(scaled, (W - w) >> 1, (H - h) >> 1, w, h);
  }
  window.addEventListener('resize', draw);

  // rgba: 64000 pixels as R, G, B, A bytes.
  function present(rgba) {
    image.data.set(rgba);
    frameCtx.putImageData(image, 0, 0);
    haveFrame = true;
    draw();
    if (!timing.firstFrame) timing.firstFrame = performance.now();
  }

  // 0x13: the graphics screen shows (black until the first frame); 0x03:
  // back to the console.
  function setMode(mode) {
    body.dataset.mode = mode === 0x13 ? 'graphics' : 'text';
    haveFrame = false;
    draw();
  }

  // ---- keys and fullscreen ----
  // ESC reads as held from its press until its release or any other key
  // event, as the keyboard port answered; losing the focus releases it.
  let escapeHeld = false;

  function fullscreenElement() {
    return document.fullscreenElement || document.webkitFullscreenElement || null;
  }
  function toggleFullscreen() {
    const root = document.documentElement;
    if (fullscreenElement()) {
      (document.exitFullscreen || document.webkitExitFullscreen).call(document);
      return;
    }
    const request = root.requestFullscreen || root.webkitRequestFullscreen;
    if (!request) return;
    const done = request.call(root, { navigationUI: 'hide' });
    // With the keyboard locked, ESC reaches the show; holding it still leaves
    // fullscreen. Without the lock the browser takes ESC to leave fullscreen.
    Promise.resolve(done).then(() => {
      if (navigator.keyboard && navigator.keyboard.lock) {
        navigator.keyboard.lock(['Escape']).catch(() => {});
      }
    }).catch(() => {});
  }
  function fullscreenChanged() {
    if (!fullscreenElement() && navigator.keyboard && navigator.keyboard.unlock) {
      navigator.keyboard.unlock();
    }
    body.style.cursor = fullscreenElement() ? 'none' : '';
    draw();
  }
  document.addEventListener('fullscreenchange', fullscreenChanged);
  document.addEventListener('webkitfullscreenchange', fullscreenChanged);

  window.addEventListener('keydown', (e) => {
    escapeHeld = e.code === 'Escape';
    if (e.code === 'F11') {
      e.preventDefault();
      if (!e.repeat) toggleFullscreen();
    }
    if (body.dataset.state === 'waiting' && e.code !== 'F11') start();
  });
  window.addEventListener('keyup', () => { escapeHeld = false; });
  window.addEventListener('blur', () => { escapeHeld = false; });
  window.addEventListener('dblclick', toggleFullscreen);
  $('fullscreen').addEventListener('click', (e) => {
    e.stopPropagation();
    toggleFullscreen();
    if (body.dataset.state === 'waiting') start();
  });
  $('start').addEventListener('click', () => start());

  // ---- a hidden tab pauses the show and its music ----
  let paused = !recording && document.hidden;  // a page opened in a background tab
  let resumeWaiters = [];
  function visibilityChanged() {
    if (recording) return;  // off-line: nothing to pause
    if (document.hidden) {
      paused = true;
      audio.pause();
    } else {
      paused = false;
      audio.resume();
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
    while (paused) await new Promise((resolve) => resumeWaiters.push(resolve));
  }

  // ---- sound ----
  // The program pulls the song through a ScriptProcessor at 48 kHz. The
  // frame heard now is found from the output timestamp (the context time at
  // the speaker, so the output latency is counted) and the playback time of
  // each buffer pulled. Without Web Audio the song runs on the page's clock,
  // silently, pulled by a timer.
  let context = null;
  let contextProblem = '';
  if (!recording) {
    try {
      const Context = window.AudioContext || window.webkitAudioContext;
      if (!Context) contextProblem = 'this browser has no Web Audio';
      else context = new Context({ sampleRate: kRate, latencyHint: 'interactive' });
      if (context && context.sampleRate !== kRate) {
        contextProblem = 'the audio output runs at ' + context.sampleRate + ' Hz, not ' + kRate;
        context.close();
        context = null;
      }
    } catch (e) {
      contextProblem = String(e && e.message || e);
      context = null;
    }
  }

  const audio = {
    mode: 'none',      // 'web', 'silent' or 'none'
    fill: null,        // (frames) => Int16Array of 2 * frames samples, or null when stopped
    pulled: 0,         // frames pulled so far
    marks: [],         // {time, frame, frames}: a buffer pulled and its playback time
    heard: -1,         // the latest answer of heardFrame
    node: null,
    timer: 0,
    silentStart: 0,
    silentPausedAt: 0,

    // Starts pulling; returns true with Web Audio, false on the silent clock.
    open(fill) {
      this.fill = fill;
      this.pulled = 0;
      this.marks = [];
      this.heard = -1;
      if (context && context.state !== 'closed') {
        try {
          const node = context.createScriptProcessor(kAudioFrames, 0, 2);
          node.onaudioprocess = (e) => this.process(e);
          node.connect(context.destination);
          this.node = node;
          this.mode = 'web';
          if (context.state !== 'running' && !paused) context.resume().catch(() => {});
          return true;
        } catch (e) {
          contextProblem = String(e && e.message || e);
        }
      }
      this.mode = 'silent';
      const why = contextProblem || 'no audio output';
      notice('no sound (' + why + '): playing silently, the show keeps its timing');
      console.warn('intro: no sound (' + why + '); playing silently, the show keeps its timing');
      this.silentStart = performance.now();
      this.silentPausedAt = paused ? this.silentStart : 0;
      this.timer = setInterval(() => this.pullSilently(), 10);
      return false;
    },

    process(e) {
      const out = e.outputBuffer;
      const n = out.length;
      const left = out.getChannelData(0);
      const right = out.getChannelData(1);
      const pcm = this.fill ? this.fill(n) : null;
      if (!pcm) {
        left.fill(0);
        right.fill(0);
        return;
      }
      for (let i = 0; i < n; ++i) {
        left[i] = pcm[2 * i] / 32768;
        right[i] = pcm[2 * i + 1] / 32768;
      }
      this.marks.push({ time: e.playbackTime, frame: this.pulled, frames: n });
      if (this.marks.length > 32) this.marks.shift();
      this.pulled += n;
    },

    silentFrame() {
      const now = this.silentPausedAt || performance.now();
      return Math.max(0, Math.floor((now - this.silentStart) * kRate / 1000));
    },

    // Renders and discards the song up to a little past the frame "heard".
    pullSilently() {
      if (!this.fill || this.silentPausedAt) return;
      const target = this.silentFrame() + kAudioFrames;
      while (this.pulled < target) {
        const n = Math.min(kAudioFrames, target - this.pulled);
        if (!this.fill(n)) return;
        this.pulled += n;
      }
    },

    // The pulled frame at the speaker now: negative before the first buffer
    // gets there; never goes back.
    heardFrame() {
      let frame = -1;
      if (this.mode === 'silent') {
        frame = this.silentFrame();
      } else if (this.mode === 'web') {
        let t;
        if (context.getOutputTimestamp) {
          const stamp = context.getOutputTimestamp();
          t = stamp.contextTime || 0;
          if (context.state === 'running' && stamp.performanceTime) {
            t += Math.min(0.1, Math.max(0, (performance.now() - stamp.performanceTime) / 1000));
          }
        } else {
          t = context.currentTime - (context.outputLatency || 0) - (context.baseLatency || 0);
        }
        for (let i = this.marks.length - 1; i >= 0; --i) {
          const m = this.marks[i];
          if (m.time <= t) {
            frame = m.frame + Math.min(m.frames - 1, Math.floor((t - m.time) * kRate));
            break;
          }
        }
      }
      this.heard = Math.max(this.heard, frame);
      return this.heard;
    },

    // 'running', 'suspended' (a hidden tab), 'silent' or 'none'.
    state() {
      if (this.mode === 'web') return context.state;
      if (this.mode === 'silent') return this.silentPausedAt ? 'suspended' : 'silent';
      return 'none';
    },

    pause() {
      if (this.mode === 'web') context.suspend().catch(() => {});
      if (this.mode === 'silent' && !this.silentPausedAt) this.silentPausedAt = performance.now();
    },
    resume() {
      if (this.mode === 'web') context.resume().catch(() => {});
      if (this.mode === 'silent' && this.silentPausedAt) {
        this.silentStart += performance.now() - this.silentPausedAt;
        this.silentPausedAt = 0;
      }
    },
    close() {
      this.fill = null;
      if (this.node) {
        this.node.onaudioprocess = null;
        this.node.disconnect();
        this.node = null;
      }
      if (this.timer) clearInterval(this.timer);
      this.timer = 0;
      this.mode = 'none';
    },
  };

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

  // ---- start ----
  let runtimeReady = false;
  let started = false;
  let startRequested = false;

  function programArguments() {
    const args = ['--module', songUrl];
    for (const name of ['seed', 'fps']) {
      if (params.has(name)) args.push('--' + name, params.get(name));
    }
    if (recording) args.push('--record', 'page');
    return args;
  }

  async function start() {
    startRequested = true;
    if (started || !runtimeReady) return;
    started = true;
    timing.start = performance.now();
    setState(recording ? 'recording' : 'playing');
    if (context && context.state !== 'running') context.resume().catch(() => {});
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
    soundCheck.then((allowed) => {
      if (allowed || startRequested) start();
      else setState('waiting');
    });
  }

  // ---- the end ----
  function finished(code) {
    audio.close();
    timing.done = performance.now();
    body.dataset.exit = String(code);
    body.dataset.mode = 'text';
    setState(code === 0 ? 'done' : 'error');
  }

  function progress(text) { $('progress').textContent = text; }

  function timeline(text) {
    $('timeline').textContent = text;
    const link = $('download');
    link.href = URL.createObjectURL(new Blob([text], { type: 'text/tab-separated-values' }));
    link.hidden = false;
  }

  return {
    recording, timing, consoleLine, present, setMode, draw, wait, yieldTask, audio,
    escapeHeld: () => escapeHeld, runtimeInitialized, finished, progress, timeline,
  };
})();

Module['print'] = (text) => introPage.consoleLine(text, false);
Module['printErr'] = (text) => introPage.consoleLine(text, true);
Module['onRuntimeInitialized'] = () => introPage.runtimeInitialized();
Module['onAbort'] = (what) => {
  introPage.consoleLine('intro: the program stopped: ' + what, true);
  introPage.finished(134);
};
