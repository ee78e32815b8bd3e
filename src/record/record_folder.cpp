/*
 * Makes and undoes a recording's directory and fills it with numbered PNG frames, a timeline and a
 * soundtrack. Frames pass from the submitting thread through a bounded queue to encoder threads,
 * whose reports, coming in any order, are turned into a count of complete files from 1 up. One
 * mutex guards the queue and the counts; the failure flag is atomic, so it can be read without the
 * lock. The directory has to be prepared before the folder opens, and the folder has to outlive
 * whoever uses its sinks.
 */
#include "record/record_folder.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <system_error>

#include "base/timing.h"
#include "record/output_file.h"
#include "record/wav_writer.h"

namespace intro {
namespace fs = std::filesystem;

RecordDir::Status RecordDir::Prepare(const fs::path& dir, std::string& error) {
  // Until it is Ready the directory is not ours: Discard leaves it alone.
  dir_.clear();
  created_.clear();
  fs::path target = dir;
  // Left as "out/", the walk below would list both "out/" and "out", and making the second would
  // fail because it exists by then.
  if (!target.has_filename()) target = target.parent_path();  // "out/" names "out"
  std::error_code ec;
  const fs::file_status status = fs::status(target, ec);
  if (ec && status.type() != fs::file_type::not_found) {
    error = dir.string() + ": " + ec.message();
    return Status::Failed;
  }
  if (fs::exists(status)) {
    if (!fs::is_directory(status)) {
      error = dir.string() + " exists and is not a directory";
      return Status::Refused;
    }
    const bool empty = fs::is_empty(target, ec);
    if (ec) {
      error = dir.string() + ": " + ec.message();
      return Status::Failed;
    }
    if (!empty) {
      error = dir.string() + " is not empty; a recording goes into a new or empty directory";
      return Status::Refused;
    }
    dir_ = target;
    return Status::Ready;
  }
  // Missing: make it and whichever of its parents are missing too.
  std::vector<fs::path> missing;
  // For a/b/c with a present this lists a/b/c, then a/b; the loop below makes them in reverse. A
  // root is its own parent, hence the break.
  for (fs::path p = target; !p.empty() && !fs::exists(p, ec); p = p.parent_path()) {
    missing.push_back(p);
    if (p == p.parent_path()) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    // False with ec clear means the directory exists already. That counts as a failure, since
    // created_ may name just what was made here: Discard deletes by it.
    if (!fs::create_directory(*it, ec)) {
      error = it->string() + ": cannot create the directory: " +
              (ec ? ec.message() : std::string("it appeared meanwhile"));
      for (auto made = created_.rbegin(); made != created_.rend(); ++made) fs::remove(*made, ec);
      created_.clear();
      return Status::Failed;
    }
    created_.push_back(*it);
  }
  dir_ = target;
  return Status::Ready;
}

void RecordDir::Discard() {
  std::error_code ec;
  if (dir_.empty()) return;  // not prepared, refused, or discarded already
  if (!created_.empty() && created_.back() == dir_) {
    fs::remove_all(dir_, ec);
  } else {
    // It was there and empty before: take out only what went in.
    for (const fs::directory_entry& entry : fs::directory_iterator(dir_, ec))
      fs::remove_all(entry.path(), ec);
  }
  // Parents go from the inside out, and one that holds something else by now stays, as remove
  // fails on it.
  for (auto it = created_.rbegin(); it != created_.rend(); ++it) fs::remove(*it, ec);
  created_.clear();
  dir_.clear();
}

PngFramePool::PngFramePool(PngPoolSettings settings) : settings_(std::move(settings)) {
  if (!settings_.write_file) settings_.write_file = WriteWholeFile;
}

PngFramePool::~PngFramePool() {
  Drain();
  JoinWorkers();
}

void PngFramePool::JoinWorkers() {
  {
    // stopping_ changes under the mutex, or a worker that has just tested it and is about to sleep
    // would miss the notification.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  job_ready_.notify_all();
  for (std::thread& worker : workers_) worker.join();
  workers_.clear();
}

bool PngFramePool::Open(std::string& error) {
  std::error_code ec;
  // create_directory also returns false for a directory that exists, so is_directory decides. It
  // makes one level: the parent must be there.
  if (!fs::create_directory(settings_.dir, ec) && !fs::is_directory(settings_.dir)) {
    error = settings_.dir.string() + ": cannot create the directory: " +
            (ec ? ec.message() : std::string("a file of that name is in the way"));
    return false;
  }
  // By default one encoder per hardware thread but the one the show runs on.
  int threads = settings_.threads;
  // With 8 hardware threads this gives 7 encoders and room for 7 * 2 + 2 = 16 queued jobs besides
  // those being encoded. An unknown count comes as 0, which gives -1 and then 1.
  if (threads <= 0) threads = static_cast<int>(std::thread::hardware_concurrency()) - 1;
  threads = std::max(threads, 1);
  // Enough frames in flight to keep every encoder busy while the show draws.
  job_limit_ = static_cast<std::size_t>(threads) * 2 + 2;
  stopping_ = false;
  for (int i = 0; i < threads; ++i) workers_.emplace_back([this] { Encode(); });
  return true;
}

fs::path PngFramePool::FramePath(std::int64_t number) const {
  char name[32];
  std::snprintf(name, sizeof name, "%06" PRId64 ".png", number);
  return settings_.dir / name;
}

void PngFramePool::Submit(std::int64_t number, std::shared_ptr<const FrameImage> image,
                          std::uint64_t* checksum) {
  std::unique_lock lock(mutex_);
  if (workers_.empty() || failed_.load()) return;
  // A failure ends the wait too, so a full queue cannot hold up the show; the image is then
  // dropped and its checksum left unset.
  slot_free_.wait(lock, [this] { return jobs_.size() < job_limit_ || failed_.load(); });
  if (failed_.load()) return;
  jobs_.push_back(Job{number, std::move(image), checksum});
  highest_ = std::max(highest_, number);
  lock.unlock();
  job_ready_.notify_one();
}

void PngFramePool::Encode() {
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      job_ready_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      // An empty queue here means stopping_ is set; jobs still queued at a stop are worked off
      // first.
      if (jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
      // Counted under the same lock as the pop, so Drain cannot find the queue empty and nobody
      // busy while a job is in hand.
      ++busy_;
    }
    slot_free_.notify_one();
    const std::string path = FramePath(job.number).string();
    std::string error;
    bool ok = false;
    if (!failed_.load()) {
      if (job.checksum) *job.checksum = FrameChecksum(job.image->pixels, job.image->palette);
      const std::vector<std::uint8_t> png =
          EncodeIndexedPng(job.image->pixels, kWidth, kHeight, job.image->palette, settings_.png,
                           error);
      if (png.empty())
        error = path + ": " + error;
      else
        ok = settings_.write_file(path, png, error);
    }
    // Released before Done, so that once Drain returns no encoder still holds an image.
    job.image.reset();
    Done(job.number, ok, error);
  }
}

void PngFramePool::Done(std::int64_t number, bool ok, const std::string& error) {
  {
    std::lock_guard lock(mutex_);
    --busy_;
    if (ok) {
      // With written_ at 4, file 6 waits in the set; when 5 arrives, both leave it and written_
      // becomes 6. A file in hand when another one fails still counts if it completes.
      done_after_.insert(number);
      while (!done_after_.empty() && *done_after_.begin() == written_ + 1) {
        done_after_.erase(done_after_.begin());
        ++written_;
      }
    } else if (!failed_.load()) {
      // The first failure is the one reported; a full disk fails every file
      // after it, and those are dropped unwritten.
      error_ = error;
      failed_.store(true);
    }
  }
  slot_free_.notify_all();
  idle_.notify_all();
}

std::int64_t PngFramePool::written() const {
  std::lock_guard lock(mutex_);
  return written_;
}

std::string PngFramePool::error() const {
  std::lock_guard lock(mutex_);
  return error_;
}

void PngFramePool::Drain() {
  std::unique_lock lock(mutex_);
  // Without workers nothing would signal idle_, so a pool not yet opened or already joined passes
  // straight through.
  idle_.wait(lock, [this] { return workers_.empty() || (jobs_.empty() && busy_ == 0); });
}

void PngFramePool::Stop(std::int64_t keep) {
  Drain();
  JoinWorkers();
  RemoveAfter(keep);
}

void PngFramePool::RemoveAfter(std::int64_t keep) {
  // Files past the complete prefix (written while an earlier one failed) and
  // past what the caller keeps go, so that no later frame outlives a hole.
  std::lock_guard lock(mutex_);
  std::error_code ec;
  // With keep 7 and highest_ 12, files 8 to 12 go. A number dropped unwritten has no file, which
  // remove does not treat as an error.
  for (std::int64_t n = keep + 1; n <= highest_; ++n) fs::remove(FramePath(n), ec);
  highest_ = std::min(highest_, keep);
}

// DIR/timeline.tsv: a small buffer, so that the lines reach the disk as the show goes.
class RecordFolder::Timeline final : public TimelineSink {
 public:
  bool Open(const std::string& path) { return file_.Open(path, 4096); }
  bool Write(const std::string& text) override { return file_.Write(text); }
  bool Flush() override { return file_.Flush(); }
  bool Truncate(std::uint64_t size) override { return file_.Truncate(size); }
  bool Close() override { return file_.Close(); }
  bool failed() const override { return file_.failed(); }
  std::string error() const override { return file_.error(); }
  std::uint64_t bytes_stored() const override { return file_.bytes_on_disk(); }
  std::uint64_t bytes_written() const override { return file_.bytes_written(); }

 private:
  OutputFile file_;
};

// DIR/audio.wav.
class RecordFolder::Soundtrack final : public SoundtrackSink {
 public:
  bool Open(const std::string& path) { return wav_.Open(path, kAudioRate, 2); }
  bool Write(std::span<const std::int16_t> interleaved_stereo) override {
    return wav_.Write(interleaved_stereo);
  }
  bool Flush() override { return wav_.Flush(); }
  bool Truncate(std::uint64_t frames) override { return wav_.Truncate(frames); }
  bool Close() override { return wav_.Close(); }
  bool failed() const override { return wav_.failed(); }
  std::string error() const override { return wav_.error(); }
  std::uint64_t frames_stored() const override { return wav_.frames_on_disk(); }

 private:
  WavWriter wav_;
};

RecordFolder::RecordFolder(RecordFolderSettings settings) : settings_(std::move(settings)) {}

// Defined here, where Timeline and Soundtrack are complete types, as unique_ptr needs to delete
// them.
RecordFolder::~RecordFolder() = default;

bool RecordFolder::Open(std::string& error) {
  PngPoolSettings png;
  png.dir = settings_.dir / "frames";
  png.threads = settings_.threads;
  png.png = settings_.png;
  png.write_file = settings_.write_file;
  pool_ = std::make_unique<PngFramePool>(png);
  if (!pool_->Open(error)) {
    pool_.reset();
    return false;
  }
  soundtrack_ = std::make_unique<Soundtrack>();
  if (!soundtrack_->Open((settings_.dir / "audio.wav").string())) {
    error = soundtrack_->error();
    return false;
  }
  timeline_ = std::make_unique<Timeline>();
  if (!timeline_->Open((settings_.dir / "timeline.tsv").string())) {
    error = timeline_->error();
    return false;
  }
  return true;
}

// The pointers are borrowed and are null before Open; video stays null, which the recorder takes
// as no video.
RecordSinks RecordFolder::sinks() {
  RecordSinks sinks;
  sinks.frames = pool_.get();
  sinks.timeline = timeline_.get();
  sinks.soundtrack = soundtrack_.get();
  return sinks;
}

}  // namespace intro
