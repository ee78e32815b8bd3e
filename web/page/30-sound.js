// The sound: the song pulled by Web Audio, or on a silent clock.

const kScriptFrames = 2048;   // one ScriptProcessor buffer: about 43 ms
const kFeedFrames = 1024;     // one buffer sent to the worklet
const kFeedAhead = 5120;      // frames kept queued in the worklet: about 107 ms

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
          this.port.postMessage({ type: 'mark', gen: b.gen, frame: b.frame, frames: b.left.length,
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
          this.port.postMessage({ type: 'done', gen: b.gen, left: b.left, right: b.right },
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
  gen: 0,            // the worklet's buffers since its latest clear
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
      if (m.gen !== this.gen) {
        // A buffer from before the latest clear: neither heard nor queued.
        if (m.type === 'done' && this.pool.length < 16) this.pool.push(m.left, m.right);
      } else if (m.type === 'mark') {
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
      this.node.port.postMessage({ type: 'buffer', gen: this.gen, frame: this.pulled, left, right },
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
  // The context time of the sound at the speaker now: the output timestamp
  // brought up to now, or where there is none the context's time less the
  // output latency (the base latency where that is missing).
  speakerTime() {
    if (context.getOutputTimestamp) {
      const stamp = context.getOutputTimestamp();
      let t = stamp.contextTime || 0;
      if (context.state === 'running' && stamp.performanceTime) {
        t += Math.min(0.1, Math.max(0, (performance.now() - stamp.performanceTime) / 1000));
      }
      return t;
    }
    return context.currentTime - (context.outputLatency || context.baseLatency || 0);
  },
  // How long a buffer sent now takes to be heard (ms): the output's latency
  // and one render quantum of the worklet, or the ScriptProcessor's buffer.
  latencyMs() {
    if (this.mode !== 'web' || context.state !== 'running') return 0;
    const quantum = this.path === 'script' ? kScriptFrames : 128;
    return Math.max(0, (context.currentTime - this.speakerTime()) * 1000) + quantum * 1000 / kRate;
  },
  // Where the song jumps or resumes, its sound comes that much after the
  // frame that goes with it: the next present waits for it (presentOffset,
  // asked by the program's platform before a present), so that the picture
  // does not run ahead of the sound. Between jumps the presents keep to the
  // sound: one that would come more than a frame before its sound (the
  // frame after the one on the page) waits for it, one that comes more than
  // a frame after it does not wait for its tick (a negative answer).
  delayNext: 0,
  presentOffset() {
    const ms = this.delayNext;
    this.delayNext = 0;
    if (ms > 0 || this.mode !== 'web' || this.held || this.isSuspended() || context.state !== 'running') return ms;
    // At another speed the sound's frames are not the picture's: the pacer
    // alone keeps the pace.
    if (playback.speed !== 1) return 0;
    if (!info.frame) return 0;
    const played = songPlayed();
    if (played < 0) return 0;
    const frame = kRate / kShowRate;  // song frames
    const ahead = (info.frame + 1) * frame - played;
    if (ahead > frame) return Math.min(100, ahead * 1000 / kRate);
    if (ahead < -frame) return -1;
    return 0;
  },
  waitForSound() {
    if (this.mode === 'web' && !this.isSuspended()) this.delayNext = Math.min(200, this.latencyMs());
  },

  heardFrame() {
    let frame = -1;
    if (this.mode === 'silent') {
      frame = Math.min(this.silentFrame(), this.pulled - 1);
    } else if (this.mode === 'web') {
      const t = this.speakerTime();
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
  // The program rendered `frames` more of the song itself (it jumped): they
  // count as pulled and heard, and what the worklet has queued from before
  // the jump is dropped, so that the song is heard from its new place at
  // once.
  skip(frames) {
    if (this.node && this.path === 'worklet') {
      this.node.port.postMessage({ type: 'clear' });
      ++this.gen;
      this.queued = 0;
      this.marks = [];
    }
    this.pulled += frames;
    this.heard = Math.max(this.heard, this.pulled - 1);
    this.waitForSound();
    if (this.mode === 'silent') {
      this.silentBase = this.pulled - 1;
      if (this.silentSince) this.silentSince = performance.now();
    }
  },

  // The viewer's pause and a hidden tab suspend the output where it is.
  isSuspended() { return Object.values(this.suspended).some((x) => x); },
  setPaused(paused) {
    this.suspendFor('paused', paused);
    if (!paused) this.waitForSound();
  },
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


// The song frames heard by now, by the program's count (its song knows where
// a seek put it); -1 before the live song plays.
function songPlayed() {
  return typeof _intro_song_played === 'function' ? _intro_song_played() : -1;
}

Object.assign(page, { audio, songPlayed });
