/*
 * Performs the engine's reads, writes, zeroing, syncs, truncation and deletion with POSIX calls,
 * turning refusals into error 3043 and a file that ends early into 3049. A crash simulator shared
 * by every file counts the write, zero, sync, truncate, directory-sync and remove calls. failFrom
 * arms it with a budget and operationsAllowed spends it. Once the budget runs out, every later
 * counted call fails until failFrom is called again. Reads, startWriting and the writes inside
 * zeroRange are never counted.
 */
#include "jet/disk_io.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "jet/error.h"

namespace jet::disk {

namespace {

[[noreturn]] void ioError(const std::string& path, const std::string& what) {
  throw Error(err::kDiskIo, path + ": " + what + ": " + std::strerror(errno));
}

// Operations left before the simulated crash; nullopt means none is armed. crashed stays set once
// the budget is spent, so later calls fail without consulting it.
std::optional<uint64_t> operationsBeforeCrash;
bool crashed = false;

// How many of the next `count` operations succeed before the simulated
// crash (all of them when none is set).
size_t operationsAllowed(size_t count) {
  if (crashed) return 0;
  // With 3 left and 5 asked, 3 is returned and the crash is marked. With 5 left and 5 asked, 5 is
  // returned and 0 remains, so the next request of 1 fails.
  if (!operationsBeforeCrash || *operationsBeforeCrash >= count) {
    if (operationsBeforeCrash) *operationsBeforeCrash -= count;
    return count;
  }
  const auto allowed = static_cast<size_t>(*operationsBeforeCrash);
  crashed = true;
  return allowed;
}

[[noreturn]] void injectedFailure(const std::string& path) {
  throw Error(err::kDiskIo, path + ": Disk or network error (injected write failure).");
}

void requireOperation(const std::string& path) {
  if (operationsAllowed(1) == 0) injectedFailure(path);
}

void writeAll(int fd, const std::string& path, std::vector<iovec>& pieces, uint64_t offset) {
  size_t first = 0;
  while (first < pieces.size()) {
    // pwritev takes at most IOV_MAX pieces per call, so a longer list goes out over several calls.
    const int count = static_cast<int>(std::min<size_t>(pieces.size() - first, IOV_MAX));
    ssize_t n = ::pwritev(fd, &pieces[first], count, static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      ioError(path, "cannot write");
    }
    offset += static_cast<uint64_t>(n);
    // Skip what was written, resuming inside a piece written in part.
    for (auto left = static_cast<size_t>(n); left > 0 && first < pieces.size();) {
      iovec& piece = pieces[first];
      const size_t done = std::min(left, piece.iov_len);
      piece.iov_base = static_cast<uint8_t*>(piece.iov_base) + done;
      piece.iov_len -= done;
      left -= done;
      if (piece.iov_len == 0) ++first;
    }
    while (first < pieces.size() && pieces[first].iov_len == 0) ++first;
  }
}

}  // namespace

void readFully(int fd, const std::string& path, std::span<uint8_t> out, uint64_t offset) {
  uint8_t* at = out.data();
  size_t size = out.size();
  while (size > 0) {
    ssize_t n = ::pread(fd, at, size, static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      ioError(path, "cannot read");
    }
    // A zero return is end of file while bytes are still wanted, meaning the file is shorter than
    // the range asked for.
    if (n == 0) throw Error(err::kDatabaseCorrupt, path + ": the file ends inside a page");
    at += n;
    size -= static_cast<size_t>(n);
    offset += static_cast<uint64_t>(n);
  }
}

void writePieces(int fd, const std::string& path, std::span<const std::span<const uint8_t>> pieces,
                 uint64_t offset) {
  const size_t allowed = operationsAllowed(pieces.size());
  std::vector<iovec> vectors;
  vectors.reserve(std::min(allowed + 1, pieces.size()));
  // With 4 pieces and 2 operations allowed, pieces 0 and 1 go whole and piece 2 goes half, then
  // the error below is raised.
  for (size_t i = 0; i < pieces.size() && i <= allowed; ++i) {
    const size_t length = i < allowed ? pieces[i].size() : pieces[i].size() / 2;
    vectors.push_back({const_cast<uint8_t*>(pieces[i].data()), length});
  }
  writeAll(fd, path, vectors, offset);
  if (allowed < pieces.size()) injectedFailure(path);
}

namespace {

void zeroRange(int fd, const std::string& path, uint64_t offset, uint64_t length) {
  if (length == 0) return;
  const auto at = static_cast<off_t>(offset);
  const auto size = static_cast<off_t>(length);
  // The range keeps its blocks, marked as holding zeros; where the file
  // system cannot do that, they are given back (reads give zeros too).
  if (::fallocate(fd, FALLOC_FL_ZERO_RANGE, at, size) == 0) return;
  // KEEP_SIZE leaves the file length unchanged; punching a hole is only accepted together with it.
  if (::fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, at, size) == 0) return;
  // Last resort: writes from a shared 1 MiB zero buffer, so 2.5 MiB goes out as 1, 1 and 0.5 MiB.
  static const std::vector<uint8_t> zeros(size_t{1} << 20, 0);
  for (uint64_t done = 0; done < length;) {
    const size_t piece = static_cast<size_t>(std::min<uint64_t>(zeros.size(), length - done));
    std::vector<iovec> vectors = {{const_cast<uint8_t*>(zeros.data()), piece}};
    writeAll(fd, path, vectors, offset + done);
    done += piece;
  }
}

}  // namespace

void zero(int fd, const std::string& path, uint64_t offset, uint64_t length) {
  // The whole range counts as one operation, however many writes the fallback needs.
  if (operationsAllowed(1) == 0) {
    zeroRange(fd, path, offset, length / 2);
    injectedFailure(path);
  }
  zeroRange(fd, path, offset, length);
}

void sync(int fd, const std::string& path) {
  requireOperation(path);
  if (::fdatasync(fd) != 0) ioError(path, "cannot sync");
}

void syncFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) ioError(path, "cannot open the file");
  // The descriptor is closed on both paths, so a failed sync does not leak it.
  try {
    sync(fd, path);
  } catch (...) {
    ::close(fd);
    throw;
  }
  ::close(fd);
}

void startWriting(int fd) {
  // Offset 0 and length 0: the whole file. The result is left to the sync
  // that follows (see the header).
  static_cast<void>(::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE));
}

void syncDirectoryOf(const std::string& path) {
  requireOperation(path);
  const size_t slash = path.rfind('/');
  // "db.mdb" gives ".", "/db.mdb" gives "/", and "a/b/db.mdb" gives "a/b".
  const std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) ioError(directory, "cannot open the directory");
  const int result = ::fsync(fd);
  // close may overwrite errno, so fsync's value is kept for ioError's message.
  const int error = errno;
  ::close(fd);
  errno = error;
  if (result != 0) ioError(directory, "cannot sync the directory");
}

void truncate(int fd, const std::string& path, uint64_t size) {
  requireOperation(path);
  if (::ftruncate(fd, static_cast<off_t>(size)) != 0) ioError(path, "cannot truncate");
}

void remove(const std::string& path) {
  requireOperation(path);
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) ioError(path, "cannot delete");
}

void failFrom(std::optional<uint64_t> n) {
  operationsBeforeCrash = n;
  // Clearing crashed lets a new budget take effect after an earlier simulated crash.
  crashed = false;
}

}  // namespace jet::disk
