// page.js -- the page around the show, run before the compiled program (it is
// the build's --pre-js, so the site has one script). It owns everything the
// browser does: the canvas, the keys and the control bar, touch, fullscreen,
// the tab's visibility, Web Audio and the console lines. The program reaches
// it through `introPage` (src/platform/web_platform.cpp, web_audio.cpp and
// src/main/web_main.cpp call it from EM_JS).
//
// Query options, in the desktop program's words: ?seed=HH:MM:SS.hh,
// ?module=URL (same origin), ?fps=N, ?start-at=T|scene, ?loop, ?volume=N,
// ?mixing=nearest|linear|cubic|sinc, ?stereo-separation=PERCENT,
// ?paused (the first frame seen holds), ?record (the whole show off-line on
// the virtual clock, or with ?from=T and ?to=T a part of it; its timeline
// ends up in <pre id="timeline">), and ?info (the frame's information on the
// page).

var introPage = (function () {
  'use strict';

  const params = new URLSearchParams(location.search);
  const recording = params.has('record');
  const $ = (id) => document.getElementById(id);
  const body = document.body;
  const kRate = 48000;          // the song's sample rate, and the context's
  const kScriptFrames = 2048;   // one ScriptProcessor buffer: about 43 ms
  const kFeedFrames = 1024;     // one buffer sent to the worklet
  const kFeedAhead = 5120;      // frames kept queued in the worklet: about 107 ms
  // The viewer's keys (src/platform/platform.h, ViewerKey).
  const Key = { Pause: 0, Step: 1, NextScene: 2, Forward: 3, Back: 4, Restart: 5, Screenshot: 6,
                VolumeUp: 7, VolumeDown: 8, Mute: 9, Info: 10, Quit: 11, SeekTo: 12 };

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

  // ---- the picture ----
  // The 320 x 200 frame is scaled by the largest whole factor with nearest
  // neighbour, then smoothly to the largest 4:3 rectangle in the window, on
  // black: the same sharp look as the desktop window. The poster before the
  // click is drawn the same way.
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

  // rgba: 64000 pixels as R, G, B, A bytes. Drawn at the display's next
  // refresh: of frames presented faster than it refreshes, the latest shows.
  let drawPending = false;
  function present(rgba) {
    image.data.set(rgba);
    haveFrame = true;
    if (!drawPending) {
      drawPending = true;
      requestAnimationFrame(() => {
        drawPending = false;
        frameCtx.putImageData(image, 0, 0);
        draw();
      });
    }
    if (!timing.firstFrame) timing.firstFrame = performance.now();
  }

  // 0x13: the graphics screen shows (black until the first frame); 0x03:
  // back to the console.
  function setMode(mode) {
    body.dataset.mode = mode === 0x13 ? 'graphics' : 'text';
    haveFrame = false;
    draw();
  }

  // The poster: a frame of the show that the build made, until the show's
  // own first frame.
  if (!recording) {
    const poster = new Image();
    poster.onload = () => {
      if (haveFrame || body.dataset.mode === 'graphics' || !['loading', 'waiting'].includes(body.dataset.state)) return;
      frameCtx.drawImage(poster, 0, 0, 320, 200);
      haveFrame = true;
      draw();
    };
    poster.src = 'poster.png';
  }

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

  // ---- the frame's information (#info) ----
  // The viewer's panel: #info shows its "name value" lines while it is open
  // (I, or ?info from the start), with the pattern's rows under them in its
  // larger size; info.text always has the lines of the frame on the page.
  const info = { text: '', songFrames: 0, first: '', open: false, pattern: '' };
  function frameInfo(text, songFrames, open, pattern) {
    info.text = text;
    info.songFrames = songFrames;
    info.open = open;
    info.pattern = pattern;
    timing.shown = performance.now();
    if (!info.first) info.first = text;
    $('info').textContent = pattern ? text + '\n' + pattern : text;
    $('info').hidden = !open;
    controls.update();
  }

  // A key's feedback ("volume 60 %", "paused"), for about 1.5 s.
  const feedbackLine = { text: '', timer: 0, count: 0 };
  function feedback(text) {
    feedbackLine.text = text;
    ++feedbackLine.count;
    const el = $('feedback');
    el.textContent = text;
    el.hidden = false;
    clearTimeout(feedbackLine.timer);
    feedbackLine.timer = setTimeout(() => { el.hidden = true; }, 1500);
  }

  // ---- the viewer's keys and the controls, for the program ----
  let viewerKeys = [];
  function pushKey(key, frame) {
    if (body.dataset.state !== 'playing') return;
    viewerKeys.push({ key, frame: frame || 0 });
  }
  function nextViewerKey() { return viewerKeys.shift() || null; }

  // The volume the viewer has: ?volume, then 10 up or down a key, mute apart.
  const volumeParam = Number(params.get('volume'));
  let volume = params.has('volume') && Number.isInteger(volumeParam) && volumeParam >= 0 && volumeParam <= 100 ? volumeParam : 100;
  let muted = false;
  function volumeKey(key) {
    if (key === Key.VolumeUp) { volume = Math.min(100, volume + 10); muted = false; }
    if (key === Key.VolumeDown) { volume = Math.max(0, volume - 10); muted = false; }
    if (key === Key.Mute) muted = !muted;
    controls.update();
  }
  function sendKey(key) {
    if (body.dataset.state !== 'playing') return;
    if (key === Key.VolumeUp || key === Key.VolumeDown || key === Key.Mute) volumeKey(key);
    pushKey(key);
  }

  // ---- keys and fullscreen ----
  // ESC reads as held from its press until its release or any other key
  // event, as the keyboard port answered; losing the focus releases it.
  let escapeHeld = false;

  function fullscreenElement() {
    return document.fullscreenElement || document.webkitFullscreenElement || null;
  }
  function fullscreenAvailable() {
    const root = document.documentElement;
    return !!(root.requestFullscreen || root.webkitRequestFullscreen) &&
           document.fullscreenEnabled !== false;
  }
  // Where the page cannot go fullscreen (iPhone Safari), the picture fills
  // the viewport instead, and the control toggles that.
  function toggleFullscreen() {
    if (!fullscreenAvailable()) {
      body.classList.toggle('filled');
      window.scrollTo(0, 0);
      draw();
      return;
    }
    const root = document.documentElement;
    if (fullscreenElement()) {
      (document.exitFullscreen || document.webkitExitFullscreen).call(document);
      return;
    }
    const request = root.requestFullscreen || root.webkitRequestFullscreen;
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
    draw();
  }
  document.addEventListener('fullscreenchange', fullscreenChanged);
  document.addEventListener('webkitfullscreenchange', fullscreenChanged);

  // The desktop window's keys. Those with Ctrl, Alt or Meta are the
  // browser's; a held key does not repeat.
  function viewerKeyOf(e) {
    switch (e.code) {
      case 'Space': return Key.Pause;
      case 'Period': case 'NumpadDecimal': return Key.Step;
      case 'PageDown': return Key.NextScene;
      case 'ArrowRight': return Key.Forward;
      case 'ArrowLeft': return Key.Back;
      case 'Home': return Key.Restart;
      case 'F12': return Key.Screenshot;
      case 'NumpadAdd': case 'Equal': return Key.VolumeUp;
      case 'NumpadSubtract': case 'Minus': return Key.VolumeDown;
      case 'KeyM': return Key.Mute;
      case 'KeyI': return Key.Info;
      case 'KeyQ': return Key.Quit;
      default: break;
    }
    if (e.key === '+') return Key.VolumeUp;
    if (e.key === '-') return Key.VolumeDown;
    if (e.key === '.') return Key.Step;
    return -1;
  }

  window.addEventListener('keydown', (e) => {
    escapeHeld = e.code === 'Escape';
    if (e.code === 'F11') {
      e.preventDefault();
      if (!e.repeat) toggleFullscreen();
      return;
    }
    if (body.dataset.state === 'waiting') {
      if (!e.ctrlKey && !e.altKey && !e.metaKey) start();
      return;
    }
    if (e.ctrlKey || e.altKey || e.metaKey) return;
    const key = viewerKeyOf(e);
    if (key < 0) {
      if (e.code === 'Escape') controls.show();
      return;
    }
    e.preventDefault();  // Space would press a focused button, the arrows scroll
    controls.show();
    if (!e.repeat) sendKey(key);
  });
  window.addEventListener('keyup', () => { escapeHeld = false; });
  window.addEventListener('blur', () => { escapeHeld = false; });
  $('start').addEventListener('click', () => start());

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

  // ---- sound ----
  // The program's song is pulled at 48 kHz by an AudioWorklet (buffers sent
  // through its port, transferred, a few queued), or by a ScriptProcessor
  // where no worklet exists (a page not served over https or from
  // localhost). The frame heard now is found from the output timestamp (the
  // context time at the speaker, so the output latency is counted) and the
  // context time at which each buffer plays. Without Web Audio the song
  // runs on the page's clock, silently, pulled by a timer. The context is
  // made when the page loads and resumed inside the click or tap that
  // starts the show (the only moment some browsers allow), and again when
  // a hidden tab shows.
  let context = null;
  let contextProblem = '';
  let workletReady = null;  // resolves true once the worklet's module is loaded
  const kWorkletSource = `
    class IntroFeed extends AudioWorkletProcessor {
      constructor() {
        super();
        this.queue = [];
        this.offset = 0;
        this.port.onmessage = (e) => {
          if (e.data.type === 'buffer') this.queue.push(e.data);
          else if (e.data.type === 'clear') { this.queue = []; this.offset = 0; }
        };
      }
      process(inputs, outputs) {
        const left = outputs[0][0], right = outputs[0][1] || outputs[0][0];
        const n = left.length;
        let i = 0;
        while (i < n && this.queue.length) {
          const b = this.queue[0];
          if (this.offset === 0) {
            this.port.postMessage({ type: 'mark', frame: b.frame, frames: b.left.length,
                                    time: currentTime + i / sampleRate });
          }
          const k = Math.min(n - i, b.left.length - this.offset);
          left.set(b.left.subarray(this.offset, this.offset + k), i);
          right.set(b.right.subarray(this.offset, this.offset + k), i);
          i += k;
          this.offset += k;
          if (this.offset >= b.left.length) {
            this.queue.shift();
            this.offset = 0;
            this.port.postMessage({ type: 'done', left: b.left, right: b.right },
                                  [b.left.buffer, b.right.buffer]);
          }
        }
        if (i < n) { left.fill(0, i); right.fill(0, i); }
        return true;
      }
    }
    registerProcessor('intro-feed', IntroFeed);`;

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
    if (context && window.AudioWorkletNode && context.audioWorklet) {
      const url = URL.createObjectURL(new Blob([kWorkletSource], { type: 'text/javascript' }));
      workletReady = context.audioWorklet.addModule(url).then(() => true, (e) => {
        console.warn('intro: no AudioWorklet (' + e + '); the ScriptProcessor plays the song');
        return false;
      });
    }
  }

  const audio = {
    mode: 'none',      // 'web', 'silent' or 'none'
    path: '',          // with 'web': 'worklet' or 'script'
    fill: null,        // (frames) => Int16Array of 2 * frames samples, or null when stopped
    pulled: 0,         // frames pulled so far (and skipped)
    marks: [],         // {time, frame, frames}: a buffer and the context time it plays at
    heard: -1,         // the latest answer of heardFrame
    held: false,       // nothing is pulled
    suspended: {},     // why the output is suspended: 'paused', 'hidden'
    node: null,
    gain: null,
    queued: 0,         // frames sent to the worklet and not yet played
    pool: [],          // the worklet's buffers back, for the next ones
    timer: 0,
    silentBase: 0,     // the silent clock's heard frame when it last stopped or started
    silentSince: 0,    // and since when it runs (0: it stands)
    peak: 0,           // the loudest sample sent lately (tests: not silent)

    // Starts pulling; returns true with Web Audio, false on the silent clock.
    open(fill, held) {
      this.fill = fill;
      this.pulled = 0;
      this.marks = [];
      this.heard = -1;
      this.held = held;
      this.queued = 0;
      if (context && context.state !== 'closed') {
        try {
          this.gain = context.createGain();
          this.gain.connect(context.destination);
          this.applyVolume(this.volume);
          this.mode = 'web';
          this.path = '';
          const useWorklet = workletReady && typeof window.AudioWorkletNode === 'function';
          if (useWorklet) {
            workletReady.then((ok) => {
              if (this.mode !== 'web' || this.node || this.fill !== fill) return;
              if (ok) this.openWorklet(); else this.openScript();
            });
          } else {
            this.openScript();
          }
          this.applySuspend();
          return true;
        } catch (e) {
          contextProblem = String(e && e.message || e);
        }
      }
      this.mode = 'silent';
      const why = contextProblem || 'no audio output';
      notice('no sound (' + why + '): playing silently, the show keeps its timing');
      console.warn('intro: no sound (' + why + '); playing silently, the show keeps its timing');
      this.silentBase = 0;
      this.silentSince = 0;
      this.applySuspend();
      this.timer = setInterval(() => this.pullSilently(), 10);
      return false;
    },

    openScript() {
      const node = context.createScriptProcessor(kScriptFrames, 0, 2);
      node.onaudioprocess = (e) => this.process(e);
      node.connect(this.gain);
      this.node = node;
      this.path = 'script';
    },

    openWorklet() {
      const node = new AudioWorkletNode(context, 'intro-feed', {
        numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [2],
      });
      node.port.onmessage = (e) => {
        const m = e.data;
        if (m.type === 'mark') {
          this.marks.push({ time: m.time, frame: m.frame, frames: m.frames });
          if (this.marks.length > 64) this.marks.shift();
        } else if (m.type === 'done') {
          this.queued -= m.left.length;
          if (this.pool.length < 16) this.pool.push(m.left, m.right);
          this.feed();
        }
      };
      node.connect(this.gain);
      this.node = node;
      this.path = 'worklet';
      this.timer = setInterval(() => this.feed(), 20);  // if a message is late
      this.feed();
    },

    // Keeps the worklet's queue full, from the frame after the last pulled.
    feed() {
      if (!this.node || this.path !== 'worklet') return;
      while (this.fill && !this.held && this.queued < kFeedAhead) {
        const pcm = this.fill(kFeedFrames);
        if (!pcm) return;
        const left = this.pool.pop() || new Float32Array(kFeedFrames);
        const right = this.pool.pop() || new Float32Array(kFeedFrames);
        let peak = 0;
        for (let i = 0; i < kFeedFrames; ++i) {
          left[i] = pcm[2 * i] / 32768;
          right[i] = pcm[2 * i + 1] / 32768;
          peak = Math.max(peak, Math.abs(pcm[2 * i]), Math.abs(pcm[2 * i + 1]));
        }
        this.peak = Math.max(this.peak * 0.9, peak);
        this.node.port.postMessage({ type: 'buffer', frame: this.pulled, left, right },
                                   [left.buffer, right.buffer]);
        this.pulled += kFeedFrames;
        this.queued += kFeedFrames;
      }
    },

    process(e) {
      const out = e.outputBuffer;
      const n = out.length;
      const left = out.getChannelData(0);
      const right = out.getChannelData(1);
      const pcm = this.fill && !this.held ? this.fill(n) : null;
      if (!pcm) {
        left.fill(0);
        right.fill(0);
        return;
      }
      let peak = 0;
      for (let i = 0; i < n; ++i) {
        left[i] = pcm[2 * i] / 32768;
        right[i] = pcm[2 * i + 1] / 32768;
        peak = Math.max(peak, Math.abs(pcm[2 * i]), Math.abs(pcm[2 * i + 1]));
      }
      this.peak = Math.max(this.peak * 0.9, peak);
      this.marks.push({ time: e.playbackTime, frame: this.pulled, frames: n });
      if (this.marks.length > 32) this.marks.shift();
      this.pulled += n;
    },

    silentRunning() { return this.mode === 'silent' && !this.held && !this.isSuspended(); },
    silentFrame() {
      if (!this.silentSince) return this.silentBase;
      return this.silentBase + Math.floor((performance.now() - this.silentSince) * kRate / 1000);
    },
    // The silent clock stands or runs as the output would play.
    silentUpdate() {
      const running = this.silentRunning();
      if (running && !this.silentSince) this.silentSince = performance.now();
      if (!running && this.silentSince) {
        this.silentBase = this.silentFrame();
        this.silentSince = 0;
      }
    },

    // Renders and discards the song up to a little past the frame "heard".
    pullSilently() {
      if (!this.fill || !this.silentRunning()) return;
      const target = this.silentFrame() + kScriptFrames;
      while (this.pulled < target) {
        const n = Math.min(kScriptFrames, target - this.pulled);
        if (!this.fill(n)) return;
        this.pulled += n;
      }
    },

    // The pulled frame at the speaker now: negative before the first buffer
    // gets there; never goes back, never past the last frame pulled.
    heardFrame() {
      let frame = -1;
      if (this.mode === 'silent') {
        frame = Math.min(this.silentFrame(), this.pulled - 1);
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

    hold(held) {
      this.held = held;
      if (this.mode === 'silent') {
        this.silentUpdate();
      } else if (!held) {
        this.feed();
      }
    },
    // The program rendered `frames` more of the song itself: they count as
    // pulled and heard.
    skip(frames) {
      this.pulled += frames;
      this.heard = Math.max(this.heard, this.pulled - 1);
      if (this.mode === 'silent') {
        this.silentBase = this.pulled - 1;
        if (this.silentSince) this.silentSince = performance.now();
      }
    },

    // The viewer's pause and a hidden tab suspend the output where it is.
    isSuspended() { return Object.values(this.suspended).some((x) => x); },
    setPaused(paused) { this.suspendFor('paused', paused); },
    suspendFor(why, on) {
      this.suspended[why] = on;
      this.applySuspend();
    },
    applySuspend() {
      if (this.mode === 'web') {
        if (this.isSuspended()) context.suspend().catch(() => {});
        else if (context.state !== 'running') context.resume().catch(() => {});
      } else if (this.mode === 'silent') {
        this.silentUpdate();
      }
    },

    volume: 100,
    setVolume(percent) {
      this.volume = percent;
      this.applyVolume(percent);
    },
    applyVolume(percent) {
      if (this.gain) this.gain.gain.value = (percent / 100) * (percent / 100);
    },

    // 'running', 'suspended' (paused, a hidden tab), 'silent' or 'none'.
    state() {
      if (this.mode === 'web') return context.state;
      if (this.mode === 'silent') return this.isSuspended() ? 'suspended' : 'silent';
      return 'none';
    },

    close() {
      this.fill = null;
      if (this.node) {
        if (this.path === 'script') this.node.onaudioprocess = null;
        else this.node.port.onmessage = null;
        this.node.disconnect();
        this.node = null;
      }
      if (this.gain) this.gain.disconnect();
      this.gain = null;
      if (this.timer) clearInterval(this.timer);
      this.timer = 0;
      this.mode = 'none';
    },
  };

  // ---- the control bar ----
  // Over the bottom of the page (never in the picture): it shows on a move
  // of the mouse, a tap or a key, and hides after 2 s of stillness. Its
  // controls are the viewer's keys; the scrubber seeks by the keys' rule
  // (a point later runs on unseen, an earlier one starts again), its marks
  // are the scenes' first frames, found before the click.
  const kHideMs = 2000;
  const chapterList = { marks: [], end: 0, open: false, known: false };
  let showPausedNow = params.has('paused');
  let seed = params.get('seed') || '';
  const controls = {
    bar: $('controls'),
    timer: 0,
    dragging: false,
    dragFrame: -1,
    show() {
      if (body.dataset.state !== 'playing') return;
      this.bar.classList.remove('hidden');
      this.update();
      clearTimeout(this.timer);
      this.timer = setTimeout(() => this.hide(), kHideMs);
    },
    hide() {
      clearTimeout(this.timer);
      if (this.dragging) { this.timer = setTimeout(() => this.hide(), kHideMs); return; }
      this.bar.classList.add('hidden');
      for (const m of document.querySelectorAll('.mark.named')) m.classList.remove('named');
    },
    visible() { return !this.bar.classList.contains('hidden'); },
    // The scrubber's scale in song frames: the show's length, or a fifth more
    // than was found for a show without an end.
    scale() {
      const end = chapterList.end || 1;
      return chapterList.open ? end * 1.25 : end;
    },
    // Hidden, the bar is not touched: it is brought up to date as it shows.
    update() {
      if (body.dataset.state !== 'playing' && body.dataset.state !== 'waiting') return;
      if (!this.visible() && !this.dragging) return;
      const now = this.dragFrame >= 0 ? this.dragFrame : info.songFrames;
      const length = chapterList.known ? formatTime(chapterList.end / kRate) + (chapterList.open ? '+' : '') : '…';
      $('clock').textContent = formatTime(now / kRate) + ' / ' + length;
      const share = Math.max(0, Math.min(1, now / this.scale()));
      $('played').style.width = (100 * share) + '%';
      $('thumb').style.left = (100 * share) + '%';
      $('play-icon').setAttribute('d', showPausedNow ? 'M7 5l12 7-12 7z' : 'M6 5h4v14H6zM14 5h4v14h-4z');
      $('play').title = showPausedNow ? 'play (Space)' : 'pause (Space)';
      $('play').setAttribute('aria-label', showPausedNow ? 'play' : 'pause');
      const level = muted ? 0 : volume;
      $('volume').value = String(level);
      $('mute').style.opacity = muted ? '0.45' : '1';
      $('mute').setAttribute('aria-label', muted ? 'unmute' : 'mute');
    },
    drawMarks() {
      const marks = $('marks');
      marks.textContent = '';
      for (const m of chapterList.marks) {
        const el = document.createElement('div');
        el.className = 'mark';
        el.dataset.name = m.name;
        el.dataset.frame = String(m.frame);
        el.title = m.name;
        el.style.left = (100 * m.frame / this.scale()) + '%';
        marks.appendChild(el);
      }
      $('track').classList.toggle('open', chapterList.open);
      this.update();
    },
  };

  // 41.23 s: "0:41.2".
  function formatTime(seconds) {
    const tenths = Math.floor(Math.max(0, seconds) * 10 + 1e-6);
    const m = Math.floor(tenths / 600);
    const s = (tenths % 600) / 10;
    return m + ':' + (s < 10 ? '0' : '') + s.toFixed(1);
  }

  // The program's lines: "SCENE SONG_FRAMES" per scene, then "end N" or "open N".
  function chapters(text) {
    chapterList.marks = [];
    for (const line of text.trim().split('\n')) {
      const [name, value] = line.split(' ');
      const frameAt = Number(value);
      if (name === 'end' || name === 'open') {
        chapterList.end = frameAt;
        chapterList.open = name === 'open';
      } else {
        chapterList.marks.push({ name, frame: frameAt });
      }
    }
    chapterList.known = true;
    timing.scanned = performance.now();
    controls.drawMarks();
  }

  let lastSeek = -1;
  function seekTo(frameAt) {
    lastSeek = Math.max(0, Math.round(frameAt));
    timing.seek = performance.now();
    pushKey(Key.SeekTo, lastSeek);
  }

  // The scrubber: a press or a drag previews the point; letting go seeks
  // there. Within 22 px of a mark (half its 44 px target) it is the mark
  // itself, the nearest one where two are close.
  (function scrubber() {
    const el = $('scrubber');
    function nearestMark(x) {
      let best = null;
      let bestDistance = 22;
      for (const m of document.querySelectorAll('.mark')) {
        const r = m.getBoundingClientRect();
        const d = Math.abs(x - (r.left + r.width / 2));
        if (d <= bestDistance) { best = m; bestDistance = d; }
      }
      return best;
    }
    function frameAt(e) {
      const mark = nearestMark(e.clientX);
      for (const m of document.querySelectorAll('.mark.named')) if (m !== mark) m.classList.remove('named');
      if (mark) {
        mark.classList.add('named');  // its name shows, for touch too
        return Number(mark.dataset.frame);
      }
      const r = el.getBoundingClientRect();
      const share = Math.max(0, Math.min(1, (e.clientX - r.left) / Math.max(1, r.width)));
      return share * controls.scale();
    }
    el.addEventListener('pointerdown', (e) => {
      if (!chapterList.known) return;
      e.preventDefault();
      el.setPointerCapture(e.pointerId);
      controls.dragging = true;
      controls.dragFrame = frameAt(e);
      controls.show();
      controls.update();
    });
    el.addEventListener('pointermove', (e) => {
      if (!controls.dragging) return;
      controls.dragFrame = frameAt(e);
      controls.update();
    });
    const end = (e, seek) => {
      if (!controls.dragging) return;
      controls.dragging = false;
      const to = controls.dragFrame;
      controls.dragFrame = -1;
      if (seek && to >= 0) seekTo(to);
      controls.show();
      controls.update();
    };
    el.addEventListener('pointerup', (e) => end(e, true));
    el.addEventListener('pointercancel', (e) => end(e, false));
  })();

  function button(id, action) {
    $(id).addEventListener('click', (e) => {
      e.stopPropagation();
      action();
      controls.show();
    });
  }
  button('play', () => sendKey(Key.Pause));
  button('next', () => sendKey(Key.NextScene));
  button('mute', () => sendKey(Key.Mute));
  button('shot', () => sendKey(Key.Screenshot));
  button('fullscreen', () => toggleFullscreen());
  button('link', () => copyLink());
  $('volume').addEventListener('input', () => {
    // The slider in the viewer's steps of 10.
    const target = Number($('volume').value);
    if (muted) sendKey(Key.Mute);
    while (volume < target - 5) sendKey(Key.VolumeUp);
    while (volume > target + 5) sendKey(Key.VolumeDown);
    controls.show();
  });
  for (const el of [$('controls')]) {
    el.addEventListener('pointerdown', (e) => e.stopPropagation());
    el.addEventListener('dblclick', (e) => e.stopPropagation());
  }

  // "Link to this moment": the page's address with the seed and the frame on
  // screen as a time in hundredths, the first one at which the desktop's
  // --start-at lands on this frame (the frame n's present brings the song to
  // the time; one hundredth is 480 song frames, a frame some 686).
  function momentLink() {
    const hundredths = Math.floor(Math.max(0, info.songFrames) / 480);
    const m = Math.floor(hundredths / 6000);
    const s = (hundredths % 6000) / 100;
    const at = m + ':' + (s < 10 ? '0' : '') + s.toFixed(2);
    const url = new URL(location.pathname, location.href);
    let query = 'seed=' + seed + '&start-at=' + at;
    if (params.has('module')) query += '&module=' + encodeURIComponent(params.get('module'));
    url.search = query;
    return url.href;
  }
  let lastLink = '';
  function toast(text) {
    const t = $('toast');
    t.textContent = text;
    t.hidden = false;
    clearTimeout(toast.timer);
    toast.timer = setTimeout(() => { t.hidden = true; }, 4000);
  }
  function copyLink() {
    lastLink = momentLink();
    const said = () => toast('link copied: ' + lastLink);
    if (navigator.clipboard && navigator.clipboard.writeText) {
      navigator.clipboard.writeText(lastLink).then(said, () => toast(lastLink));
    } else {
      toast(lastLink);
    }
  }

  // ---- mouse and touch on the picture ----
  // A mouse's move shows the controls, a double-click toggles fullscreen. A
  // tap shows the controls; a tap while they show pauses or resumes; a
  // double tap toggles fullscreen.
  let lastMove = { x: -1, y: -1 };
  window.addEventListener('pointermove', (e) => {
    if (e.pointerType !== 'mouse') return;
    if (e.clientX === lastMove.x && e.clientY === lastMove.y) return;
    lastMove = { x: e.clientX, y: e.clientY };
    controls.show();
  });
  let lastTouch = -1e9;  // a double tap is the taps' own; the dblclick a browser adds is not another
  window.addEventListener('dblclick', (e) => {
    if (e.target && e.target.closest && e.target.closest('#controls')) return;
    if (performance.now() - lastTouch < 1000) return;
    toggleFullscreen();
  });
  let tapTimer = 0;
  let lastTap = 0;
  screen.addEventListener('pointerup', (e) => {
    if (e.pointerType === 'mouse' || body.dataset.state !== 'playing') return;
    const now = performance.now();
    lastTouch = now;
    if (now - lastTap < 300) {
      clearTimeout(tapTimer);
      tapTimer = 0;
      lastTap = 0;
      toggleFullscreen();
      return;
    }
    lastTap = now;
    const wasVisible = controls.visible();
    controls.show();
    if (wasVisible) {
      tapTimer = setTimeout(() => { tapTimer = 0; sendKey(Key.Pause); }, 300);
    }
  });

  function showPaused(paused) {
    showPausedNow = paused;
    wakeLock.update();
    controls.update();
  }

  // ---- screenshots ----
  // The frame's exact colours in the browser's own PNG, downloaded.
  const shotCanvas = document.createElement('canvas');
  shotCanvas.width = 320;
  shotCanvas.height = 200;
  let lastShot = null;
  function saveScreenshot(rgba, name) {
    const ctx = shotCanvas.getContext('2d');
    const data = new ImageData(new Uint8ClampedArray(rgba), 320, 200);
    ctx.putImageData(data, 0, 0);
    shotCanvas.toBlob((blob) => {
      if (!blob) return;
      lastShot = { name, blob, rgba: data.data };
      const a = document.createElement('a');
      a.href = URL.createObjectURL(blob);
      a.download = name;
      document.body.appendChild(a);
      a.click();
      a.remove();
      setTimeout(() => URL.revokeObjectURL(a.href), 10000);
      toast('saved ' + name);
    }, 'image/png');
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

  // ---- start ----
  // The program runs as soon as it and the song are loaded: it reads the
  // options (a bad one is said and nothing plays), finds the chapters, and
  // waits for the start: a click, a tap or a key, or none where sound may
  // start by itself.
  let runtimeReady = false;
  let started = false;
  let startRequested = false;
  let startResolve = null;
  const startGiven = new Promise((resolve) => { startResolve = resolve; });

  function programArguments() {
    const args = ['--module', songUrl];
    for (const name of ['seed', 'fps', 'start-at', 'volume', 'mixing', 'stereo-separation']) {
      if (params.has(name)) args.push('--' + name, params.get(name));
    }
    if (params.has('loop')) args.push('--loop');
    if (params.has('paused')) args.push('--paused');
    if (params.has('info') && !recording) args.push('--info');
    if (recording) {
      args.push('--record', 'page');
      for (const name of ['from', 'to']) {
        if (params.has(name)) args.push('--' + name, params.get(name));
      }
    }
    return args;
  }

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

  function setSeed(text) { seed = text; }

  // ---- the end ----
  function finished(code) {
    audio.close();
    wakeLock.release();
    timing.done = performance.now();
    body.dataset.exit = String(code);
    body.dataset.mode = 'text';
    controls.hide();
    setState(code === 0 ? 'done' : 'error');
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

  return {
    recording, timing, consoleLine, present, setMode, draw, wait, yieldTask, audio,
    escapeHeld: () => escapeHeld, runtimeInitialized, finished, progress, timeline,
    nextViewerKey, showPaused, frameInfo, info, feedback, feedbackLine, chapters, chapterList, whenStarted, setSeed,
    saveScreenshot, momentLink, seekTo, sendKey, Key, controls, seekIndex,
    lastLink: () => lastLink, lastShot: () => lastShot, lastSeek: () => lastSeek,
  };
})();

Module['print'] = (text) => introPage.consoleLine(text, false);
Module['printErr'] = (text) => introPage.consoleLine(text, true);
Module['onRuntimeInitialized'] = () => introPage.runtimeInitialized();
Module['onAbort'] = (what) => {
  introPage.consoleLine('intro: the program stopped: ' + what, true);
  introPage.finished(134);
};
