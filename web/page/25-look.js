// The picture's look: ?look=sharp|crt|auto, the C key and the bar's
// control (both through the program, which says the look in its feedback
// line and names it on the panel). sharp is the picture above; crt is the
// program's own CRT model (src/platform/crt_look.h, through web_crt.cpp) at
// the picture's size in canvas pixels, put on the canvas as it is, with no
// WebGL: the page's pixels are the desktop window's for the same size.
// auto: crt where the picture is at least 1200 pixels high (three a beam
// line), sharp below.
const kLooks = ['sharp', 'crt', 'auto'];
let look = Math.max(0, kLooks.indexOf(params.get('look')));
let drewCrt = false;
let crtSource = null;  // the frame on the page, 320 x 200 RGBA

function usesCrt(height) { return look === 1 || (look === 2 && height >= 1200); }

// Draws the frame with beam lines into ctx's w x h rectangle at (x, y) when
// the look asks for them there; false when it does not (or the program
// cannot yet), for the sharp picture instead.
function drawLook(ctx, x, y, w, h) {
  drewCrt = false;
  if (!usesCrt(h) || !crtSource) return false;
  let at = 0;
  try {
    HEAPU8.set(crtSource, _intro_crt_input());
    at = _intro_crt_picture(w, h);
  } catch (e) {
    return false;  // the program is not running yet
  }
  if (!at) return false;
  ctx.putImageData(new ImageData(new Uint8ClampedArray(HEAPU8.buffer, at, w * h * 4), w, h), x, y);
  drewCrt = true;
  return true;
}

function showLook() {
  const el = $('look');
  if (el) el.textContent = kLooks[look];
}

// The Look key, as the program takes it: the next look, drawn at once.
function cycleLook() {
  look = (look + 1) % kLooks.length;
  showLook();
  draw();
  return look;
}
// 0 sharp, 1 crt, 2 auto, plus 4 while beam lines are drawn.
function lookCode() { return look | (drewCrt ? 4 : 0); }

Object.assign(page, {
  cycleLook, lookCode, look: () => kLooks[look], drewCrt: () => drewCrt, frameRgba: () => crtSource,
});
