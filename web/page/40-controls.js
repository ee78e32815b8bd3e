// The controls: the frame's information and the feedback line, the viewer's
// keys, the control bar and its scrubber, the link to the moment, mouse and
// touch on the picture.

// ---- the frame's information (#info) ----
// The viewer's panel: #info shows its "name value" lines while it is open
// (I, or ?info from the start), with the pattern's rows under them in its
// larger size; info.text always has the lines of the frame on the page.
// The program's lines for the frame on the page (its number in info.frame),
// its sync line among them: the frame heard, by the song frames the audio
// output's timestamp says are heard, minus the frame shown.
const kShowRate = 70;  // the show's frames a second
const info = { text: '', songFrames: 0, frame: 0, first: '', open: false, pattern: '' };
function frameInfo(text, songFrames, open, pattern) {
  info.text = text;
  info.songFrames = songFrames;
  const number = /^frame (\d+)$/m.exec(text);
  info.frame = number ? Number(number[1]) : 0;
  info.open = open;
  info.pattern = pattern;
  timing.shown = performance.now();
  if (!info.first) info.first = text;
  $('info').textContent = pattern ? text + '\n' + pattern : text;
  $('info').hidden = !open;
  controls.update();
}
// The sync line's value: frames, or null without sound.
function syncFrames() {
  const line = /^sync (.*)$/m.exec(info.text);
  return line && line[1] !== '-' ? Number(line[1]) : null;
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

// The desktop window's keys. Those with Ctrl, Alt or Meta are the
// browser's; a held key does not repeat.
function viewerKeyOf(e) {
  switch (e.code) {
    case 'Space': return Key.Pause;
    case 'Period': case 'NumpadDecimal': return Key.Step;
    case 'PageDown': return Key.NextScene;
    case 'PageUp': return Key.PreviousScene;
    case 'Comma': return Key.StepBack;
    case 'ArrowRight': return Key.Forward;
    case 'ArrowLeft': return Key.Back;
    case 'Home': return Key.Restart;
    case 'F12': return Key.Screenshot;
    case 'NumpadAdd': case 'Equal': return Key.VolumeUp;
    case 'NumpadSubtract': case 'Minus': return Key.VolumeDown;
    case 'KeyM': return Key.Mute;
    case 'KeyI': return Key.Info;
    case 'KeyQ': return Key.Quit;
    case 'KeyC': return Key.Look;
    case 'KeyH': case 'F1': return Key.Help;
    case 'BracketLeft': return Key.Slower;
    case 'BracketRight': return Key.Faster;
    default: break;
  }
  if (e.key === '[') return Key.Slower;
  if (e.key === ']') return Key.Faster;
  if (e.key === ',') return Key.StepBack;
  if (e.key === '?') return Key.Help;  // as the bar's ? control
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
  // Tab walks the bar's controls: the bar shows at once, and the first Tab
  // lands in it.
  if (e.code === 'Tab' && body.dataset.state === 'playing') {
    controls.show();
    if (!controls.bar.contains(document.activeElement)) {
      e.preventDefault();
      $('play').focus();
    }
    return;
  }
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
// ---- the control bar ----
// Over the bottom of the page (never in the picture): it shows on a move
// of the mouse, a tap or a key, and hides after 2 s of stillness. Its
// controls are the viewer's keys; the scrubber seeks by the keys' rule
// (a point later runs on unseen, an earlier one starts again), its marks
// are the scenes' first frames, found before the click.
const kHideMs = 2000;
const chapterList = { marks: [], end: 0, open: false, known: false };
let showPausedNow = params.has('paused');
const controls = {
  bar: $('controls'),
  timer: 0,
  dragging: false,
  dragFrame: -1,
  show() {
    if (body.dataset.state !== 'playing') return;
    const wasHidden = this.bar.classList.contains('hidden');
    this.bar.classList.remove('hidden');
    if (wasHidden) this.placeMarks();
    barHeight();
    this.update();
    clearTimeout(this.timer);
    this.timer = setTimeout(() => this.hide(), kHideMs);
  },
  hide() {
    clearTimeout(this.timer);
    // The bar stays while it is dragged or has the focus.
    if (this.dragging || this.bar.contains(document.activeElement)) {
      this.timer = setTimeout(() => this.hide(), kHideMs);
      return;
    }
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
    // For a screen reader: the time of the frame, the length and the scene.
    const scrub = $('scrubber');
    let scene = '';
    for (const m of chapterList.marks) if (m.frame <= now) scene = m.name;
    scrub.setAttribute('aria-valuemax', (chapterList.end / kRate).toFixed(1));
    scrub.setAttribute('aria-valuenow', (now / kRate).toFixed(1));
    scrub.setAttribute('aria-valuetext', formatTime(now / kRate) + ' of ' + length + (scene ? ', ' + scene : ''));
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
      marks.appendChild(el);
    }
    $('track').classList.toggle('open', chapterList.open);
    this.placeMarks();
    this.update();
  },
  // Each mark's tick at its scene's first frame; its 44 px target centred
  // on the tick where there is room, else moved aside (fanned out) so that
  // no two targets overlap and none leaves the scrubber, the tick staying
  // where it belongs.
  placeMarks() {
    const width = $('scrubber').clientWidth;
    const els = [...document.querySelectorAll('.mark')];
    if (!width || !els.length) return;
    const half = 22;
    const ticks = els.map((el) => width * Math.min(1, Number(el.dataset.frame) / this.scale()));
    const centres = ticks.map((x) => Math.max(half, Math.min(width - half, x)));
    for (let i = 1; i < centres.length; ++i) centres[i] = Math.max(centres[i], centres[i - 1] + 2 * half);
    for (let i = centres.length - 1; i >= 0; --i) {
      const limit = i === centres.length - 1 ? width - half : centres[i + 1] - 2 * half;
      centres[i] = Math.min(centres[i], limit);
    }
    els.forEach((el, i) => {
      el.style.left = centres[i] + 'px';
      el.style.setProperty('--tick', (ticks[i] - centres[i]) + 'px');
    });
  },
};

// The bar's height, for what shows above it (the feedback line, the toast).
function barHeight() {
  const h = $('controls').getBoundingClientRect().height;
  document.documentElement.style.setProperty('--bar', Math.ceil(h) + 'px');
}
window.addEventListener('resize', () => { barHeight(); controls.placeMarks(); });

// On a touch screen the prompt says tap.
if (window.matchMedia && window.matchMedia('(pointer: coarse)').matches) {
  $('start').querySelector('span').textContent = 'tap to start';
}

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
button('look', () => sendKey(Key.Look));
button('help-button', () => sendKey(Key.Help));
showLook();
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
// screen as a time in hundredths, the first one at which ?start-at (the
// program's --start-at) lands on that frame: a time of h hundredths names
// frame max(1, floor(7 h / 10)), so frame n is named first by ceil(10 n / 7).
// The frame is the one on the page by its number, in every state (paused,
// after steps, after seeks, playing).
function momentLink() {
  const hundredths = Math.ceil(10 * Math.max(1, info.frame) / 7);
  const m = Math.floor(hundredths / 6000);
  const s = (hundredths % 6000) / 100;
  const at = m + ':' + (s < 10 ? '0' : '') + s.toFixed(2);
  const url = new URL(location.pathname, location.href);
  let query = 'seed=' + seed + '&start-at=' + at;
  if (params.has('module')) query += '&module=' + encodeURIComponent(params.get('module'));
  url.search = query;
  return url.href;
}
// A song of the viewer's own stays on this page: the link says so.
const kOwnSongNote = 'a link cannot carry a song of your own: it opens with the site\'s song';
let lastLink = '';
function copyLink() {
  lastLink = momentLink();
  const note = ownSong.dropped ? kOwnSongNote : '';
  const said = () => toast(lastLink, 'copied', note);
  if (navigator.clipboard && navigator.clipboard.writeText) {
    navigator.clipboard.writeText(lastLink).then(said, () => toast(lastLink, '', note));
  } else {
    toast(lastLink, '', note);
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

// ---- the keys' help (H, F1, the ? control) ----
// The program's key table, its lines "KEYS\tWHAT IT DOES", shown over the
// picture while the viewer has the help on (the page's own element: a
// screenshot, made of the frame, never has it).
function keyTable(text) {
  const table = $('help');
  table.textContent = '';
  for (const line of text.split('\n')) {
    if (!line) continue;
    const [keys, does] = line.split('\t');
    const row = table.insertRow();
    row.insertCell().textContent = keys;
    row.insertCell().textContent = does;
  }
}
function showHelp(on) {
  $('help').hidden = !on;
  $('help-button').setAttribute('aria-pressed', on ? 'true' : 'false');
}

// ---- the speed (?speed, [ and ], the bar's control) ----
// The viewer's speed as the program last said it; the control asks for
// another by as many halvings or doublings as it is away.
const playback = { speed: 1 };
function speedName(x) { return x < 1 ? '1/' + Math.round(1 / x) : String(x); }
function setSpeed(x) {
  playback.speed = x;
  const el = $('speed');
  const name = speedName(x);
  if (![...el.options].some((o) => o.value === name)) el.add(new Option(name + '\u00d7', name));
  el.value = name;
}
$('speed').addEventListener('change', () => {
  const v = $('speed').value;
  const target = v.startsWith('1/') ? 1 / Number(v.slice(2)) : Number(v);
  const steps = Math.round(Math.log2(target / playback.speed));
  for (let i = 0; i < Math.abs(steps); ++i) sendKey(steps < 0 ? Key.Slower : Key.Faster);
  $('speed').value = speedName(playback.speed);  // until the program says
  controls.show();
});

function showPaused(paused) {
  showPausedNow = paused;
  wakeLock.update();
  controls.update();
}


Object.assign(page, {
  escapeHeld: () => escapeHeld, syncFrames, nextViewerKey, showPaused, frameInfo, info, feedback, feedbackLine,
  chapters, chapterList, momentLink, seekTo, sendKey, controls,
  lastLink: () => lastLink, lastSeek: () => lastSeek, keyTable, showHelp, setSpeed, playback,
});
