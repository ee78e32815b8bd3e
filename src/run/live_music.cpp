// live_music.cpp -- joins the song (music) to the desktop's audio output (platform).
#include "run/live_music.h"

#include <memory>
#include <ostream>

#include "music/live_song.h"
#include "platform/audio_output.h"
#include "run/steered_music.h"

namespace intro {

MusicStart StartLiveMusic(const std::string& path, bool sound, std::ostream& err, bool held) {
  MusicStart start;
  std::unique_ptr<LiveSong> song = OpenLiveSong(path, start.error);
  // start.music stays null here, which is how the caller sees the failure.
  if (!song) return start;
  std::string device_error;
  std::unique_ptr<AudioOutput> output = AudioOutput::Start(*song, sound, device_error, held);
  // Not a failure of the start: device_error is kept apart from start.error, and music is still
  // returned.
  if (sound && output->silent())
    err << "intro: no sound device (" << device_error
        << "); playing silently, the show keeps its timing\n" << std::flush;
  // The output was started on *song; moving the unique_ptr leaves the LiveSong itself at the same
  // address.
  start.music = std::make_unique<SteeredMusic>(std::move(song), std::move(output), held);
  return start;
}

}  // namespace intro
