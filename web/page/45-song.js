// A song of the viewer's own: an .s3m dropped on the page, or picked with the
// song button in the bar. The program checks it as the desktop checks
// --module; a good one ends the run on the page and the show plays again,
// from its start, to it; a bad one is said in the desktop's words and the
// show that was playing goes on.

const kMaxSongBytes = 64 * 1024 * 1024;  // no S3M comes near it (the program's own limit)
// The song on the page: its file name, and whether it is the viewer's own
// (a link cannot carry that one). paths: the viewer's songs in the
// program's file system, the one playing last; waiting: a checked one that
// the program has not yet begun.
const ownSong = { name: songUrl.slice(songUrl.lastIndexOf('/') + 1), dropped: false, paths: [], waiting: '' };

// The desktop's lines for a song that cannot be played, on the page: in
// its console (read when the show ends), and the first in the toast.
function songRefused(lines) {
  const said = lines.trim().split('\n');
  for (const line of said) consoleLine(line, true);
  toast(said[0], said.slice(1).join(' '));
}

// The file's name without folders or NULs, a long one cut; each song has a
// folder of its own in the program's file system, so that one of the same
// name never overwrites the song playing.
function songName(name) {
  return (name || 'song.s3m').replace(/[/\0]/g, '_').slice(0, 200);
}
let songsKept = 0;

async function playOwnSong(file) {
  if (!file) return;
  if (body.dataset.state !== 'playing') {
    toast('a song of your own plays once the show plays');
    return;
  }
  const name = songName(file.name);
  if (file.size > kMaxSongBytes) {
    songRefused('MIDAS Error: Out of conventional memory\nintro: the module tried was ' +
                name + ', a file of over 64 MB, larger than any module; ' +
                'drop another on the page or choose one with the song button');
    return;
  }
  let bytes;
  try {
    bytes = new Uint8Array(await file.arrayBuffer());
  } catch (e) {
    songRefused('MIDAS Error: Invalid file handle\nintro: the module tried was ' + name +
                '; drop another on the page or choose one with the song button');
    return;
  }
  if (body.dataset.state !== 'playing') return;
  const folder = '/dropped/' + ++songsKept;
  const path = folder + '/' + name;
  try {
    FS.mkdirTree(folder);
    FS.writeFile(path, bytes);
  } catch (e) {
    consoleLine('intro: cannot keep the song as ' + path + ': ' + e, true);
    return;
  }
  const where = _intro_song_path();
  const encoded = new TextEncoder().encode(path);
  HEAPU8.set(encoded.subarray(0, _intro_song_path_size() - 1), where);
  HEAPU8[where + Math.min(encoded.length, _intro_song_path_size() - 1)] = 0;
  const refused = _intro_play_song();
  if (refused) {
    songRefused(UTF8ToString(refused));
    try { FS.unlink(path); } catch (e) { /* not there */ }
    return;
  }
  // One that waited for the run to stop is not played now.
  if (ownSong.waiting) {
    try { FS.unlink(ownSong.waiting); } catch (e) { /* gone */ }
  }
  ownSong.waiting = path;
  toast('playing ' + name);
}

// The program begins a run for the viewer's song `name`: the page is as
// at a new start (its console cleared, no keys left over, the marks to
// come), the songs no longer needed leave the file system, and the program
// learns the volume and whether the panel is open (bit 9); a muted page
// gives the new run the mute key.
function newSong(name) {
  const path = ownSong.waiting;
  ownSong.waiting = '';
  for (const old of ownSong.paths) {
    if (old === path) continue;
    try { FS.unlink(old); } catch (e) { /* gone */ }
  }
  ownSong.paths = [path];
  ownSong.name = name;
  ownSong.dropped = true;
  $('console').textContent = '';
  viewerKeys = [];
  showPausedNow = false;
  chapterList.known = false;
  chapterList.marks = [];
  controls.drawMarks();
  if (muted) viewerKeys.push({ key: Key.Mute, frame: 0 });
  return volume | (info.open ? 0x200 : 0);
}

// The song button opens the file control; the page takes drops anywhere.
button('song', () => $('song-file').click());
$('song-file').addEventListener('change', () => {
  const file = $('song-file').files[0];
  $('song-file').value = '';
  playOwnSong(file);
});
window.addEventListener('dragover', (e) => {
  if (!e.dataTransfer || ![...e.dataTransfer.types].includes('Files')) return;
  e.preventDefault();
  e.dataTransfer.dropEffect = 'copy';
});
window.addEventListener('drop', (e) => {
  if (!e.dataTransfer || !e.dataTransfer.files.length) return;
  e.preventDefault();
  playOwnSong(e.dataTransfer.files[0]);
});

Object.assign(page, { newSong, ownSong, playOwnSong });
