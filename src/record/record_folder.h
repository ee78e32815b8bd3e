// record_folder.h -- the folder of a recording (`intro --record DIR`): its
// making and discarding, the PNG encoder pool that writes the frames that the
// recorder picks as DIR/frames/NNNNNN.png, encoded on worker threads while the
// show goes on, and the folder's files as the recorder's sinks (with
// DIR/audio.wav and DIR/timeline.tsv). The choice of frames and what each
// file gets belong to the recorder that drives them.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "base/screen.h"
#include "record/png_writer.h"
#include "record/record_sinks.h"

namespace intro {

// The output directory of a recording. Prepare refuses a directory that exists
// and is not empty (or is not a directory) and creates a missing one, parents
// included; after Ready, Discard removes what Prepare and the recording put
// there, which leaves the file system as it was before. After Refused or
// Failed, Discard does nothing: the directory is not the recording's.
class RecordDir {
 public:
  enum class Status { Ready, Refused, Failed };
  Status Prepare(const std::filesystem::path& dir, std::string& error);
  void Discard();
  const std::filesystem::path& path() const { return dir_; }

 private:
  std::filesystem::path dir_;
  std::vector<std::filesystem::path> created_;  // directories made, outermost first
};

// Writes bytes to path as one whole file, or returns false with "PATH: what:
// reason" in error and leaves no part of the file behind (WriteWholeFile).
// The pool's one way to the disk, so that tests can make it fail.
using WriteFileFn = std::function<bool(const std::string& path,
                                       std::span<const std::uint8_t> bytes, std::string& error)>;

struct PngPoolSettings {
  std::filesystem::path dir;  // the frames go here as NNNNNN.png (6 digits or more)
  int threads = 0;            // encoders; 0: hardware threads - 1, at least 1
  PngSettings png;
  WriteFileFn write_file;     // empty: WriteWholeFile
};

// Frame files numbered 1, 2, 3 ... encoded and written on worker threads, in
// any order among themselves. What is on disk is told as a prefix: written()
// is the K for which files 1 to K are all complete. After the first failure
// no further file is written and the prefix stops growing.
class PngFramePool final : public FrameFileSink {
 public:
  explicit PngFramePool(PngPoolSettings settings);
  ~PngFramePool() override;  // Drain and Stop
  PngFramePool(const PngFramePool&) = delete;
  PngFramePool& operator=(const PngFramePool&) = delete;

  // Creates dir when it is missing and starts the encoders. False, with a
  // message in error, when dir cannot be made.
  bool Open(std::string& error);
  // Queues file `number`; the numbers of the calls are 1, 2, 3 ... in order.
  // Waits while the encoders are that far behind. Does nothing after a
  // failure. With checksum given, the encoder also stores the image's
  // FrameChecksum there, before written() counts the file (so it may be read
  // once written() >= number); the caller keeps it alive until then.
  void Submit(std::int64_t number, std::shared_ptr<const FrameImage> image,
              std::uint64_t* checksum = nullptr) override;
  // Files 1 to written() are complete on disk.
  std::int64_t written() const override;
  bool failed() const override { return failed_.load(); }
  // The first failure, "PATH: what: reason"; empty when there was none.
  std::string error() const override;
  // Waits until every queued file is written or dropped after a failure.
  void Drain() override;
  // Removes every frame file numbered above keep that was written (after a
  // failure, those past the prefix free their space at once). Call when
  // drained.
  void RemoveAfter(std::int64_t keep) override;
  // Drains, stops the encoders and removes every frame file numbered above
  // keep that was written, so that the directory holds files 1 to keep
  // (keep <= written()) and nothing after them.
  void Stop(std::int64_t keep) override;

  std::filesystem::path FramePath(std::int64_t number) const;

 private:
  struct Job {
    std::int64_t number = 0;
    std::shared_ptr<const FrameImage> image;
    std::uint64_t* checksum = nullptr;
  };

  void Encode();  // one worker thread
  void JoinWorkers();  // tells the encoders to stop and waits for them
  void Done(std::int64_t number, bool ok, const std::string& error);

  PngPoolSettings settings_;
  std::vector<std::thread> workers_;
  mutable std::mutex mutex_;
  std::condition_variable job_ready_, slot_free_, idle_;
  std::deque<Job> jobs_;
  std::size_t job_limit_ = 1;
  std::size_t busy_ = 0;  // jobs taken by a worker and not yet done
  bool stopping_ = false;
  std::int64_t written_ = 0;           // the complete prefix
  std::set<std::int64_t> done_after_;  // written files past the prefix
  std::int64_t highest_ = 0;           // highest number submitted
  std::atomic<bool> failed_{false};
  std::string error_;
};

// A record folder's files as a recording's sinks: DIR/frames/NNNNNN.png
// through the pool, DIR/audio.wav (16-bit stereo at kAudioRate) and
// DIR/timeline.tsv. Outlives the recorder that writes into it.
struct RecordFolderSettings {
  std::filesystem::path dir;  // made by RecordDir::Prepare
  int threads = 0;            // PNG encoders; 0: hardware threads - 1
  PngSettings png;
  WriteFileFn write_file;     // how frame files reach the disk; empty: WriteWholeFile
};

class RecordFolder {
 public:
  explicit RecordFolder(RecordFolderSettings settings);
  ~RecordFolder();
  RecordFolder(const RecordFolder&) = delete;
  RecordFolder& operator=(const RecordFolder&) = delete;

  // Creates frames/, audio.wav and timeline.tsv and starts the encoders.
  // False, with a message in error, when a file cannot be created.
  bool Open(std::string& error);
  // The frame files, the timeline and the soundtrack; no video.
  RecordSinks sinks();

 private:
  class Timeline;
  class Soundtrack;

  RecordFolderSettings settings_;
  std::unique_ptr<PngFramePool> pool_;
  std::unique_ptr<Timeline> timeline_;
  std::unique_ptr<Soundtrack> soundtrack_;
};

}  // namespace intro
