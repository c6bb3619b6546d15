#include "builders/working_copy.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "jet/check.h"
#include "jet/dao.h"
#include "jet/disk_io.h"
#include "jet/error.h"

namespace builders {
namespace fs = std::filesystem;

namespace {

[[noreturn]] void fileError(const std::string& what, const fs::path& path, const std::error_code& ec) {
  throw jet::Error(jet::err::kDiskIo, what + " '" + path.string() + "': " + ec.message());
}

void requireFile(const fs::path& path) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) {
    throw jet::Error(jet::err::kFileNotFound, "Could not find file '" + path.string() + "'.");
  }
}

[[noreturn]] void systemError(const std::string& what, const fs::path& path) {
  fileError(what, path, std::error_code(errno, std::generic_category()));
}

// An open file descriptor, closed when it goes out of scope.
class OpenFile {
 public:
  OpenFile(const fs::path& path, int flags) : fd_(::open(path.c_str(), flags | O_CLOEXEC, 0644)) {
    if (fd_ < 0) systemError("Could not open", path);
  }
  ~OpenFile() { ::close(fd_); }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

// Copies what `in` holds from its start into `out`, through the system's
// in-kernel copy where it has one, and, when `synced`, waits until it is on
// the disk.
void copyContent(int in, int out, const fs::path& to, bool synced = true) {
  bool inKernel = true;
  for (;;) {
    ssize_t n = 0;
    if (inKernel) {
      n = ::copy_file_range(in, nullptr, out, nullptr, size_t{1} << 30, 0);
      if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
        inKernel = false;
        continue;
      }
    } else {
      char buffer[1 << 16];
      n = ::read(in, buffer, sizeof buffer);
      for (ssize_t at = 0; n > 0 && at < n;) {
        const ssize_t written = ::write(out, buffer + at, static_cast<size_t>(n - at));
        if (written < 0 && errno != EINTR) systemError("Could not write", to);
        if (written > 0) at += written;
      }
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) systemError("Could not copy to", to);
    if (n == 0) break;
  }
  if (synced) jet::disk::sync(out, to.string());
}

// Copies `from` to `to` (replaced when it exists), without waiting for the
// disk.
void copyScratch(const fs::path& from, const fs::path& to) {
  requireFile(from);
  const OpenFile in(from, O_RDONLY);
  const OpenFile out(to, O_WRONLY | O_CREAT | O_TRUNC);
  copyContent(in.fd(), out.fd(), to, false);
}

// Closes, on a thread of its own, the descriptors of files whose last name
// is gone. The file system gives back a file's blocks when its last
// descriptor closes, which for an update database of some hundred
// megabytes takes a tenth of a second: nobody needs to wait for it. The
// thread ends, closing what is left, when the program does.
class Releaser {
 public:
  static Releaser& instance() {
    static Releaser releaser;
    return releaser;
  }

  void release(int fd) {
    {
      const std::lock_guard lock(mutex_);
      pending_.push_back(fd);
    }
    wake_.notify_one();
  }

  ~Releaser() {
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }

 private:
  Releaser() : thread_([this] { run(); }) {}

  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return stopping_ || !pending_.empty(); });
      while (!pending_.empty()) {
        const int fd = pending_.front();
        pending_.pop_front();
        lock.unlock();
        ::close(fd);
        lock.lock();
      }
      if (stopping_) return;
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<int> pending_;
  bool stopping_ = false;
  std::thread thread_;
};

// Renames `from` over `to` and syncs the folder as `sync` says. The file
// `to` named is held open across the rename and let go in the background.
void renameOver(const fs::path& from, const fs::path& to, FolderSync sync = FolderSync::Now) {
  const int replaced = ::open(to.c_str(), O_RDONLY | O_CLOEXEC);
  std::error_code ec;
  fs::rename(from, to, ec);
  if (replaced >= 0) Releaser::instance().release(replaced);
  if (ec) fileError("Could not rename to", to, ec);
  if (sync == FolderSync::Now) jet::disk::syncDirectoryOf(to.string());
}

void removeQuietly(const fs::path& path) {
  std::error_code ec;
  fs::remove(path, ec);
}

}  // namespace

WorkingCopy::WorkingCopy(fs::path target) : target_(std::move(target)) {
  requireFile(target_);
  path_ = target_.parent_path() /
          (target_.stem().string() + ".building" + target_.extension().string());
  try {
    copyScratch(target_, path_);
  } catch (...) {
    removeQuietly(path_);
    throw;
  }
}

WorkingCopy::~WorkingCopy() {
  removeQuietly(path_);
  if (!published_ && !compacted_.empty()) removeQuietly(compacted_);
}

std::shared_ptr<jet::dao::Database> WorkingCopy::open() const {
  return jet::dao::DBEngine::OpenDatabase(path_.string(), false, jet::Durability::Deferred);
}

void WorkingCopy::publish(const fs::path& compacted) {
  compacted_ = compacted;
  std::error_code ec;
  fs::remove(compacted_, ec);
  if (ec) fileError("Could not remove", compacted_, ec);
  // Synced while it is checked.
  jet::dao::DBEngine::CompactDatabase(path_.string(), compacted_.string(), jet::Durability::Deferred);
  replaceWithChecked(compacted_, target_);
  published_ = true;
}

void replaceWithChecked(const fs::path& compacted, const fs::path& target, FolderSync sync) {
  // The file reaches the disk while it is checked (a compaction or repair
  // that did not wait for that costs no wait of its own); it takes the
  // target's name only once it is there.
  std::future<void> synced =
      std::async(std::launch::async, [file = compacted.string()] { jet::disk::syncFile(file); });
  std::vector<std::string> problems;
  try {
    problems = jet::checkDatabase(compacted.string());
  } catch (...) {
    synced.wait();
    throw;
  }
  try {
    synced.get();
  } catch (...) {
    removeQuietly(compacted);
    throw;
  }
  if (!problems.empty()) {
    removeQuietly(compacted);
    throw jet::Error(jet::err::kDatabaseCorrupt,
                     "The compacted file '" + compacted.string() + "' is damaged: " + problems.front());
  }
  renameOver(compacted, target, sync);
}

void replaceWithCopy(const fs::path& from, const fs::path& to) { StagedCopy(from, to).commit(); }

StagedCopy::StagedCopy(const fs::path& from, fs::path to)
    : to_(std::move(to)), temporary_(to_.parent_path() / (to_.filename().string() + ".copying")) {
  requireFile(from);
  auto in = std::make_shared<OpenFile>(from, O_RDONLY);
  std::shared_ptr<OpenFile> out;
  try {
    out = std::make_shared<OpenFile>(temporary_, O_WRONLY | O_CREAT | O_TRUNC);
  } catch (...) {
    removeQuietly(temporary_);
    throw;
  }
  copying_ = std::async(std::launch::async, [in, out, temporary = temporary_] {
    copyContent(in->fd(), out->fd(), temporary);
  });
}

StagedCopy::~StagedCopy() {
  if (committed_) return;
  if (copying_.valid()) copying_.wait();
  removeQuietly(temporary_);
}

void StagedCopy::commit() {
  try {
    copying_.get();
    renameOver(temporary_, to_);
  } catch (...) {
    removeQuietly(temporary_);
    throw;
  }
  committed_ = true;
}

}  // namespace builders
