#include "jet/page_journal.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <mutex>
#include <random>

#include "jet/bytes.h"
#include "jet/disk_io.h"

namespace jet {

namespace {

constexpr uint8_t kMagic[8] = {'B', 'r', 'a', 'm', 'l', 'o', 'J', 'n'};
constexpr uint32_t kVersion = 1;
constexpr size_t kRecordHeadSize = 12;
constexpr size_t kBufferBytes = 1 << 20;

// A 64-bit checksum over little-endian words: any change of a torn record
// (a page half new, half old or zero) changes it with near certainty.
uint64_t checksum(uint64_t seed, ByteSpan bytes) {
  uint64_t h = seed ^ 0x9E3779B97F4A7C15ull;
  size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    uint64_t word;  // little-endian, as readU64 reads it, without its bounds check
    std::memcpy(&word, bytes.data() + i, 8);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    h = (h ^ word) * 0x100000001B3ull;
    h ^= h >> 32;
  }
  for (; i < bytes.size(); ++i) h = (h ^ bytes[i]) * 0x100000001B3ull;
  h ^= h >> 29;
  h *= 0xBF58476D1CE4E5B9ull;
  return h ^ (h >> 32);
}

uint64_t recordChecksum(uint64_t nonce, uint32_t page, ByteSpan image) {
  return checksum(nonce ^ (static_cast<uint64_t>(page) * 0xD6E8FEB86659FD93ull), image);
}

// A fresh nonce for each journal. The system's random source is read once
// per process, to seed a generator: reading it for each of hundreds of
// small flushes costs more than the flush's checksums.
uint64_t drawNonce() {
  static std::mutex mutex;
  static std::mt19937_64 generator = [] {
    std::random_device random;
    return std::mt19937_64((static_cast<uint64_t>(random()) << 32) ^ random());
  }();
  std::lock_guard lock(mutex);
  return generator();
}

[[noreturn]] void ioError(const std::string& path, const std::string& what) {
  throw Error(err::kDiskIo, path + ": " + what + ": " + std::strerror(errno));
}

}  // namespace

std::string journalPathFor(const std::string& database) { return database + ".bramlo-journal"; }

PageJournal::PageJournal(const std::string& database, uint32_t pageSize, uint32_t originalPageCount)
    : path_(journalPathFor(database)), pageSize_(pageSize), originalPageCount_(originalPageCount) {
  fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd_ < 0) ioError(path_, "cannot create the journal");
  // The lock tells whoever opens the database meanwhile that this journal's
  // writer is alive; the system drops it when the process ends, crash or not.
  if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    const bool busy = errno == EWOULDBLOCK;
    ::close(fd_);
    if (busy) throw Error(err::kDiskIo, path_ + ": another session is writing the database");
    ioError(path_, "cannot lock the journal");
  }
  // A journal left by an earlier session is emptied. A fresh one is not
  // truncated: ext4 takes a truncation to zero as a file being replaced and
  // starts writing it back when it is closed: disk work for a file that is
  // deleted at the end of the flush anyway.
  struct stat st;
  if (::fstat(fd_, &st) != 0 || (st.st_size > 0 && ::ftruncate(fd_, 0) != 0)) {
    const int error = errno;
    ::close(fd_);
    errno = error;
    ioError(path_, "cannot empty the journal");
  }
  startEpoch(originalPageCount);
}

PageJournal::~PageJournal() { ::close(fd_); }

void PageJournal::startEpoch(uint32_t originalPageCount) {
  originalPageCount_ = originalPageCount;
  nonce_ = drawNonce();
  std::span<uint8_t> header(header_);
  std::copy(std::begin(kMagic), std::end(kMagic), header.begin());
  writeU32(header, 8, kVersion);
  writeU32(header, 12, pageSize_);
  writeU32(header, 16, originalPageCount_);
  writeU64(header, 20, nonce_);
  writeU64(header, 28, checksum(0, header.first(28)));
  writtenEnd_ = 0;
  end_ = 0;
  buffer_.clear();
}

bool PageJournal::stillBeside() const {
  struct stat beside, mine;
  return ::stat(path_.c_str(), &beside) == 0 && ::fstat(fd_, &mine) == 0 && beside.st_dev == mine.st_dev &&
         beside.st_ino == mine.st_ino;
}

void PageJournal::retire() {
  // Records from an earlier epoch may follow a later, shorter one: they
  // were written under another nonce, so their checksums fail.
  const std::array<uint8_t, kJournalHeaderSize> zeros{};
  const std::span<const uint8_t> pieces[] = {zeros};
  try {
    disk::writePieces(fd_, path_, pieces, 0);
  } catch (const Error&) {
    rewriteHeader_ = end_ > 0;
    throw;
  }
  rewriteHeader_ = false;
  unsynced_ = true;
  ::flock(fd_, LOCK_UN);
}

bool PageJournal::reopen(uint32_t originalPageCount) {
  if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) throw Error(err::kDiskIo, path_ + ": another session is writing the database");
    ioError(path_, "cannot lock the journal");
  }
  // Locked first, checked after: while the lock is held no one else
  // deletes the file.
  if (!stillBeside()) {
    ::flock(fd_, LOCK_UN);
    return false;
  }
  startEpoch(originalPageCount);
  return true;
}

void PageJournal::discard() {
  if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) return;
  if (stillBeside()) {
    try {
      disk::remove(path_);
    } catch (const Error&) {
      // Left behind, it restores nothing: the next open deletes it.
    }
  }
  ::flock(fd_, LOCK_UN);
}

void PageJournal::add(uint32_t page, std::span<const uint8_t> image) {
  const size_t at = buffer_.size();
  buffer_.resize(at + kRecordHeadSize + image.size());
  std::span<uint8_t> record = std::span<uint8_t>(buffer_).subspan(at);
  writeU32(record, 0, page);
  writeU64(record, 4, recordChecksum(nonce_, page, image));
  std::copy(image.begin(), image.end(), record.begin() + kRecordHeadSize);
  if (buffer_.size() >= kBufferBytes) writeBuffered();
}

void PageJournal::commit(const std::vector<PageRun>& zeroRuns, Durability durability) {
  const size_t perRecord = (pageSize_ - 4) / 8;
  std::vector<uint8_t> payload(pageSize_);
  uint32_t records = 0;
  for (size_t from = 0; from < zeroRuns.size(); from += perRecord) {
    const size_t count = std::min(perRecord, zeroRuns.size() - from);
    std::fill(payload.begin(), payload.end(), uint8_t{0});
    writeU32(payload, 0, static_cast<uint32_t>(count));
    for (size_t i = 0; i < count; ++i) {
      writeU32(payload, 4 + 8 * i, zeroRuns[from + i].first);
      writeU32(payload, 8 + 8 * i, zeroRuns[from + i].count);
    }
    add(kZeroRunsRecord, payload);
    ++records;
  }
  std::fill(payload.begin(), payload.end(), uint8_t{0});
  writeU32(payload, 0, records);
  add(kCommitRecord, payload);
  // The records go out together: a crash before they are all on the disk
  // leaves a torn run, which stops the reading before the commit record,
  // and zeroing begins only once they are.
  writeOut(durability);
}

void PageJournal::writeBuffered() {
  // Each record (the header too) counts as one write for the simulated crash.
  std::vector<std::span<const uint8_t>> pieces;
  if (end_ == 0) pieces.push_back(header_);
  const ByteSpan records(buffer_);
  for (size_t at = 0; at < records.size(); at += kRecordHeadSize + pageSize_)
    pieces.push_back(records.subspan(at, kRecordHeadSize + pageSize_));
  try {
    if (rewriteHeader_) {
      const std::span<const uint8_t> header[] = {header_};
      disk::writePieces(fd_, path_, header, 0);
      rewriteHeader_ = false;
    }
    disk::writePieces(fd_, path_, pieces, end_);
  } catch (const Error&) {
    buffer_.clear();
    end_ = writtenEnd_;
    throw;
  }
  end_ += (end_ == 0 ? kJournalHeaderSize : 0) + buffer_.size();
  buffer_.clear();
  unsynced_ = true;
}

void PageJournal::writeOut(Durability durability) {
  try {
    if (!buffer_.empty() || end_ == 0) writeBuffered();
    if (durability == Durability::Synced && unsynced_) {
      disk::sync(fd_, path_);
      if (!directorySynced_) disk::syncDirectoryOf(path_);
      directorySynced_ = true;
      unsynced_ = false;
    }
  } catch (const Error&) {
    buffer_.clear();
    end_ = writtenEnd_;
    throw;
  }
  writtenEnd_ = end_;
}

void PageJournal::remove(Durability durability) {
  if (!removed_) disk::remove(path_);
  removed_ = true;
  if (durability == Durability::Synced) disk::syncDirectoryOf(path_);
}

std::unique_ptr<SavedJournal> SavedJournal::open(const std::string& database) {
  const std::string path = journalPathFor(database);
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return nullptr;
    ioError(path, "cannot open the journal");
  }
  std::unique_ptr<SavedJournal> journal(new SavedJournal(path, fd));
  if (::flock(fd, LOCK_SH | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return nullptr;
    ioError(path, "cannot lock the journal");
  }
  struct stat st;
  if (::fstat(fd, &st) != 0) ioError(path, "cannot read the journal's size");
  const auto size = static_cast<uint64_t>(st.st_size);
  if (size < kJournalHeaderSize) return journal;
  uint8_t bytes[kJournalHeaderSize];
  disk::readFully(fd, path, bytes, 0);
  const ByteSpan header(bytes);
  const uint32_t pageSize = readU32(header, 12);
  if (!std::equal(std::begin(kMagic), std::end(kMagic), header.begin()) || readU32(header, 8) != kVersion ||
      readU64(header, 28) != checksum(0, header.first(28)) || (pageSize != 2048 && pageSize != 4096))
    return journal;
  journal->complete_ = true;
  journal->pageSize_ = pageSize;
  journal->originalPageCount_ = readU32(header, 16);
  journal->readRecords(readU64(header, 20), size);
  return journal;
}

SavedJournal::SavedJournal(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}

SavedJournal::~SavedJournal() { ::close(fd_); }

void SavedJournal::readRecords(uint64_t nonce, uint64_t fileSize) {
  std::vector<uint8_t> record(kRecordHeadSize + pageSize_);
  const ByteSpan bytes(record);
  uint32_t zeroRecords = 0;
  for (uint64_t at = kJournalHeaderSize; at + record.size() <= fileSize; at += record.size()) {
    disk::readFully(fd_, path_, record, at);
    const uint32_t page = readU32(bytes, 0);
    const ByteSpan payload = bytes.subspan(kRecordHeadSize);
    if (readU64(bytes, 4) != recordChecksum(nonce, page, payload)) break;
    if (page == kZeroRunsRecord) {
      const uint32_t count = readU32(payload, 0);
      if (count > (pageSize_ - 4) / 8) break;
      for (uint32_t i = 0; i < count; ++i) zeroRuns_.push_back({readU32(payload, 4 + 8 * i), readU32(payload, 8 + 8 * i)});
      ++zeroRecords;
      continue;
    }
    if (page == kCommitRecord) {
      committed_ = readU32(payload, 0) == zeroRecords;
      break;
    }
    // The first image of a page is its original; an epoch journals each page once.
    if (imageAt_.emplace(page, at + kRecordHeadSize).second) pages_.push_back(page);
  }
  std::sort(pages_.begin(), pages_.end());
  if (!committed_) zeroRuns_.clear();
}

void SavedJournal::readImage(uint32_t page, std::span<uint8_t> out) const {
  disk::readFully(fd_, path_, out, imageAt_.at(page));
}

void SavedJournal::remove() {
  disk::remove(path_);
  disk::syncDirectoryOf(path_);
}

}  // namespace jet
