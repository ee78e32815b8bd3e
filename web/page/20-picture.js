// The picture: the canvas it is drawn on, the poster before the click,
// fullscreen, and the frame saved as PNG.

// The 320 x 200 frame is scaled by the largest whole factor with nearest
// neighbour, then smoothly to the largest 4:3 rectangle in the window, on
// black: the same sharp look as the desktop window; or with the CRT look
// (25-look.js). The poster before the click is drawn the same way.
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
  if (drawLook(screenCtx, (W - w) >> 1, (H - h) >> 1, w, h)) return;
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
  crtSource = image.data;
  haveFrame = true;
  if (!drawPending) {
    drawPending = true;
    requestAnimationFrame((t) => {
      drawPending = false;
      frameCtx.putImageData(image, 0, 0);
      draw();
      shownTimes[shownCount++ % shownTimes.length] = t;
    });
  }
  if (!timing.firstFrame) {
    timing.firstFrame = performance.now();
    // The show starts before its seek index is done (it is made beside it).
    timing.firstFrameBeforeIndex = !seekIndex.memoryAfter;
  }
}

// The display's refresh, learnt from the intervals of animation frames (the
// median of the latest 31, in whole hertz; 0 until there are enough), and the
// show's frames shown a second.
const refreshIntervals = [];
let lastRefresh = 0;
const shownTimes = new Array(128).fill(0);
let shownCount = 0;
function watchRefresh(t) {
  if (lastRefresh > 0) {
    refreshIntervals.push(t - lastRefresh);
    if (refreshIntervals.length > 31) refreshIntervals.shift();
  }
  lastRefresh = t;
  requestAnimationFrame(watchRefresh);
}
requestAnimationFrame(watchRefresh);
function display() {
  let hz = 0;
  if (refreshIntervals.length >= 15) {
    const median = refreshIntervals.slice().sort((a, b) => a - b)[refreshIntervals.length >> 1];
    if (median > 0) hz = Math.round(1000 / median);
  }
  // Over the latest 64 shown, as the program counts its presents: a pause
  // changes nothing of it.
  const n = Math.min(shownCount, 64);
  const newest = n > 0 ? shownTimes[(shownCount - 1) % shownTimes.length] : 0;
  const oldest = n > 0 ? shownTimes[(shownCount - n) % shownTimes.length] : 0;
  const shown = n >= 2 && newest > oldest ? (n - 1) * 1000 / (newest - oldest) : 0;
  return { hz, shown };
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
    crtSource = frameCtx.getImageData(0, 0, 320, 200).data;
    haveFrame = true;
    draw();
  };
  poster.src = 'poster.png';
}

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
  }, 'image/png');
}


Object.assign(page, { present, setMode, draw, saveScreenshot, display, lastShot: () => lastShot });
