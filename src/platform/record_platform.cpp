/*
 * Readies a recording's output directory and turns each presented frame into a numbered PNG on
 * worker threads. Present copies the screen and expanded palette into a job and queues it; an
 * encoder takes it, compresses and writes it, then hands the job back for reuse. One mutex guards
 * the queue, the reusable jobs and the stop flag, another the error list. An error sets a flag
 * that makes Present stop queueing and QuitRequested answer true. Frames are queued only between
 * Open and Finish, and Finish lets the encoders empty the queue first.
 */
#include "platform/record_platform.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <system_error>

#include "platform/output_file.h"
#include "platform/signals.h"

namespace intro {
namespace fs = std::filesystem;

RecordDir::Status RecordDir::Prepare(const fs::path& dir, std::string& error) {
  // Until it is Ready the directory is not ours: Discard leaves it alone.
  dir_.clear();
  created_.clear();
  fs::path target = dir;
  // Left as "out/", the loop below would list both "out/" and "out", and making the second would
  // fail because the first had just made it.
  if (!target.has_filename()) target = target.parent_path();  // "out/" names "out"
  std::error_code ec;
  const fs::file_status status = fs::status(target, ec);
  // A missing path may also set ec; that is the ordinary case, handled further down.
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
  // Innermost first: for a/b/c where only a exists, this gathers a/b/c, then a/b. A relative path
  // ends at the empty path, a root at being its own parent.
  for (fs::path p = target; !p.empty() && !fs::exists(p, ec); p = p.parent_path()) {
    missing.push_back(p);
    if (p == p.parent_path()) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    // False with ec clear means the directory already exists: someone else made it since the
    // check, so it must not be claimed as ours.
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
  // Innermost first, since remove takes only empty directories; a parent that has gained other
  // content stays.
  for (auto it = created_.rbegin(); it != created_.rend(); ++it) fs::remove(*it, ec);
  created_.clear();
  dir_.clear();
}

RecordPlatform::RecordPlatform(VirtualClock& clock, RecordSettings settings)
    : clock_(clock), settings_(std::move(settings)) {}

// Destroying a thread that is still joinable ends the program, so the workers are joined here. A
// second Finish finds none and returns the same errors.
RecordPlatform::~RecordPlatform() { Finish(); }

bool RecordPlatform::Open(std::string& error) {
  std::error_code ec;
  const fs::path frames = settings_.dir / "frames";
  if (!fs::create_directory(frames, ec) && !fs::is_directory(frames)) {
    error = frames.string() + ": cannot create the directory: " +
            (ec ? ec.message() : std::string("a file of that name is in the way"));
    return false;
  }
  // By default one encoder per hardware thread but the one the show runs on.
  int threads = settings_.threads;
  // hardware_concurrency may return 0, giving -1 here, which the next line raises to 1. With 8
  // threads there are 7 encoders and a limit of 16 waiting jobs.
  if (threads <= 0) threads = static_cast<int>(std::thread::hardware_concurrency()) - 1;
  threads = std::max(threads, 1);
  // Enough copies in flight to keep every encoder busy while the show draws.
  job_limit_ = static_cast<std::size_t>(threads) * 2 + 2;
  stopping_ = false;
  for (int i = 0; i < threads; ++i) workers_.emplace_back([this] { Encode(); });
  open_ = true;
  return true;
}

void RecordPlatform::SetVideoMode(int mode) {
  if (mode == 0x13) palette_ = Palette{};  // black until the ramp is loaded
}

void RecordPlatform::SetDacEntry(std::uint8_t index, std::uint8_t red, std::uint8_t green,
                                 std::uint8_t blue) {
  SetPaletteEntry(palette_, index, red, green, blue);
}

void RecordPlatform::Present(std::span<const std::uint8_t, kScreenBytes> screen, FrameSource) {
  // Counted even when nothing is queued, so the show's time moves on after a failure.
  ++clock_.frames;
  const std::int64_t frame = clock_.frames;
  if (!open_ || failed_.load()) return;

  std::unique_ptr<FrameJob> job;
  {
    std::unique_lock lock(mutex_);
    // Holds the show back when the encoders lag, which bounds the memory used. Encoders keep
    // draining the queue after a write error too, so the wait ends.
    slot_free_.wait(lock, [this] { return jobs_.size() < job_limit_; });
    if (!free_.empty()) {
      job = std::move(free_.back());
      free_.pop_back();
    }
  }
  if (!job) job = std::make_unique<FrameJob>();
  job->number = frame;
  std::copy(screen.begin(), screen.end(), job->pixels.begin());
  job->palette = ExpandDacPalette(palette_);
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  job_ready_.notify_one();
}

bool RecordPlatform::QuitRequested() { return failed_.load() || QuitSignal() != 0; }

void RecordPlatform::Encode() {
  std::vector<std::uint8_t> unused;
  for (;;) {
    std::unique_ptr<FrameJob> job;
    {
      std::unique_lock lock(mutex_);
      job_ready_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      // Stopping alone does not end a worker: frames already queued are still written.
      if (jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    slot_free_.notify_one();
    char name[32];
    std::snprintf(name, sizeof name, "%06" PRId64 ".png", job->number);
    const std::string path = (settings_.dir / "frames" / name).string();
    std::string error;
    const std::vector<std::uint8_t> png =
        EncodeIndexedPng(job->pixels, 320, 200, job->palette, settings_.png, error);
    if (png.empty())
      Note(path + ": " + error);
    else if (!WriteWholeFile(path, png, error))
      Note(error);
    std::lock_guard lock(mutex_);
    free_.push_back(std::move(job));
  }
}

void RecordPlatform::Note(const std::string& error) {
  {
    std::lock_guard lock(error_mutex_);
    if (std::find(errors_.begin(), errors_.end(), error) == errors_.end()) {
      // The first few tell what went wrong; a full disk fails every file after.
      if (errors_.size() < 5)
        errors_.push_back(error);
      else
        ++more_errors_;
    }
  }
  failed_.store(true);
}

std::vector<std::string> RecordPlatform::Finish() {
  {
    std::lock_guard lock(mutex_);
    // Set under the lock, so that a worker cannot miss the wake-up between testing the flag and
    // going to sleep.
    stopping_ = true;
  }
  job_ready_.notify_all();
  for (std::thread& worker : workers_) worker.join();
  workers_.clear();
  open_ = false;
  std::lock_guard lock(error_mutex_);
  std::vector<std::string> errors = errors_;
  if (more_errors_ > 0)
    errors.push_back("and " + std::to_string(more_errors_) + " more write errors");
  return errors;
}

}  // namespace intro
