#include "jet/page_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

namespace jet {

namespace {

[[noreturn]] void ioError(const std::string& path, const std::string& what) {
  throw Error(err::kDiskIo, path + ": " + what + ": " + std::strerror(errno));
}

void readFully(int fd, const std::string& path, uint8_t* out, size_t size, off_t offset) {
  while (size > 0) {
    ssize_t n = ::pread(fd, out, size, offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      ioError(path, "cannot read");
    }
    if (n == 0) throw Error(err::kDatabaseCorrupt, path + ": the file ends inside a page");
    out += n;
    size -= static_cast<size_t>(n);
    offset += n;
  }
}

void writeFully(int fd, const std::string& path, const uint8_t* data, size_t size, off_t offset) {
  while (size > 0) {
    ssize_t n = ::pwrite(fd, data, size, offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      ioError(path, "cannot write");
    }
    data += n;
    size -= static_cast<size_t>(n);
    offset += n;
  }
}

// The simulated crash of failDiskWritesFrom.
std::optional<uint64_t> diskWritesBeforeCrash;
bool crashed = false;

void countDiskWrite(const std::string& path) {
  if (!crashed && diskWritesBeforeCrash) {
    if (*diskWritesBeforeCrash == 0) crashed = true;
    else --*diskWritesBeforeCrash;
  }
  if (crashed) throw Error(err::kDiskIo, path + ": Disk or network error (injected write failure).");
}

std::atomic<uint64_t> sessions{0};

// Spare page buffers kept for reuse after eviction.
constexpr size_t kSpareBuffers = 16;

}  // namespace

void PageFile::failDiskWritesFrom(std::optional<uint64_t> n) {
  diskWritesBeforeCrash = n;
  crashed = false;
}

PageFile::PageFile(std::string path, int fd, bool readOnly)
    : path_(std::move(path)), fd_(fd), readOnly_(readOnly), session_(++sessions) {}

PageFile::~PageFile() {
  if (!readOnly_) {
    try {
      flush();
    } catch (const Error&) {
      // Destruction cannot report; callers who care call flush() first.
    }
  }
  if (fd_ >= 0) ::close(fd_);
}

std::unique_ptr<PageFile> PageFile::open(const std::string& path, bool readOnly) {
  int fd = ::open(path.c_str(), (readOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC);
  if (fd < 0 && !readOnly && (errno == EACCES || errno == EROFS)) {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    readOnly = true;
  }
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR)
      throw Error(err::kFileNotFound, "Could not find file '" + path + "'.");
    ioError(path, "cannot open");
  }
  std::unique_ptr<PageFile> file(new PageFile(path, fd, readOnly));
  file->loadHeader();
  return file;
}

std::unique_ptr<PageFile> PageFile::create(const std::string& path, Format format,
                                           std::span<const uint8_t> headerPage) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (errno == EEXIST) throw Error(err::kDatabaseExists, "Database '" + path + "' already exists.");
    if (errno == ENOENT || errno == ENOTDIR)
      throw Error(err::kNotValidPath, "'" + path + "' is not a valid path.");
    ioError(path, "cannot create");
  }
  std::unique_ptr<PageFile> file(new PageFile(path, fd, false));
  file->layout_ = &layoutFor(format);
  writeFully(fd, path, headerPage.data(), headerPage.size(), 0);
  file->loadHeader();
  return file;
}

void PageFile::loadHeader() {
  struct stat st;
  if (::fstat(fd_, &st) != 0) ioError(path_, "cannot read the file size");
  const auto size = static_cast<uint64_t>(st.st_size);
  std::vector<uint8_t> first(std::min<uint64_t>(size, kJet4Layout.pageSize));
  if (!first.empty()) readFully(fd_, path_, first.data(), first.size(), 0);
  try {
    header_ = decodeDatabaseHeader(first);
  } catch (const Error& e) {
    throw Error(e.number(), path_ + ": " + e.description());
  }
  layout_ = &layoutFor(header_.format);
  pageCount_ = static_cast<uint32_t>(std::min<uint64_t>(size / layout_->pageSize, UINT32_MAX));
  diskPageCount_ = pageCount_;
}

std::vector<uint8_t> PageFile::takeBuffer() {
  if (spareBuffers_.empty()) return std::vector<uint8_t>(layout_->pageSize);
  std::vector<uint8_t> buffer = std::move(spareBuffers_.back());
  spareBuffers_.pop_back();
  return buffer;
}

void PageFile::evictCleanPages() {
  while (cleanOrder_.size() > kCleanPages) {
    auto it = pages_.find(cleanOrder_.front());
    cleanOrder_.pop_front();
    if (spareBuffers_.size() < kSpareBuffers) spareBuffers_.push_back(std::move(it->second.bytes));
    pages_.erase(it);
  }
}

PageFile::CachedPage& PageFile::load(uint32_t page) {
  if (auto it = pages_.find(page); it != pages_.end()) {
    CachedPage& entry = it->second;
    if (!entry.dirty) cleanOrder_.splice(cleanOrder_.end(), cleanOrder_, entry.lru);
    return entry;
  }
  if (page >= pageCount_)
    throw Error(err::kDatabaseCorrupt, path_ + ": page " + std::to_string(page) +
                                           " lies outside the file (" +
                                           std::to_string(pageCount_) + " pages)");
  std::vector<uint8_t> bytes = takeBuffer();
  readFully(fd_, path_, bytes.data(), bytes.size(), static_cast<off_t>(page) * layout_->pageSize);
  if (header_.databaseKey != 0 && page != 0) rc4Apply(header_.databaseKey ^ page, bytes);
  CachedPage& entry = pages_[page];
  entry.bytes = std::move(bytes);
  entry.lru = cleanOrder_.insert(cleanOrder_.end(), page);
  evictCleanPages();
  return entry;
}

std::span<const uint8_t> PageFile::read(uint32_t page) { return load(page).bytes; }

void PageFile::markDirty(uint32_t page, CachedPage& entry) {
  entry.dirty = true;
  entry.fresh = page >= diskPageCount_;
  ++dirtyCount_;
}

void PageFile::write(uint32_t page, std::span<const uint8_t> data) {
  if (readOnly_) throw Error(err::kDiskIo, path_ + ": the database is open read-only");
  if (page > pageCount_)
    throw Error(err::kDatabaseCorrupt, path_ + ": page " + std::to_string(page) + " lies past the end of the file");
  auto [it, inserted] = pages_.try_emplace(page);
  CachedPage& entry = it->second;
  if (inserted) {
    entry.bytes = takeBuffer();
    markDirty(page, entry);
  } else if (!entry.dirty) {
    cleanOrder_.erase(entry.lru);
    markDirty(page, entry);
  }
  std::memmove(entry.bytes.data(), data.data(), entry.bytes.size());
  if (page == pageCount_) ++pageCount_;
  writeBackIfOverLimit();
}

uint32_t PageFile::allocate() {
  if (released_.empty()) {
    const uint32_t page = pageCount_;
    write(page, std::vector<uint8_t>(layout_->pageSize, 0));
    return page;
  }
  const uint32_t page = released_.back();
  released_.pop_back();
  // The page is zero already (release wrote it so).
  CachedPage& entry = load(page);
  if (!entry.dirty) {
    cleanOrder_.erase(entry.lru);
    markDirty(page, entry);
  }
  auto unflushed = std::find(releasedUnflushed_.begin(), releasedUnflushed_.end(), page);
  // A page released since the last flush still holds its old contents on
  // disk, where pages not yet rewritten may lead to it.
  entry.fresh = page >= diskPageCount_ || unflushed == releasedUnflushed_.end();
  if (unflushed != releasedUnflushed_.end()) releasedUnflushed_.erase(unflushed);
  return page;
}

void PageFile::release(uint32_t page) {
  if (page == 0 || page >= pageCount_)
    throw Error(err::kDatabaseCorrupt, path_ + ": cannot release page " + std::to_string(page));
  write(page, std::vector<uint8_t>(layout_->pageSize, 0));
  if (std::find(released_.begin(), released_.end(), page) != released_.end()) return;
  released_.push_back(page);
  releasedUnflushed_.push_back(page);
}

void PageFile::beginChange() {
  writeBackIfOverLimit();
  ++openChanges_;
}

void PageFile::endChange() { --openChanges_; }

std::vector<uint8_t> PageFile::takeUndoBuffer() {
  std::vector<uint8_t> buffer = std::move(undoBuffer_);
  buffer.clear();
  return buffer;
}

void PageFile::giveBackUndoBuffer(std::vector<uint8_t> buffer) {
  // A change that touched many pages does not pin its memory.
  if (buffer.capacity() <= kSpareBuffers * layout_->pageSize) undoBuffer_ = std::move(buffer);
}

void PageFile::writeBackIfOverLimit() {
  if (openChanges_ == 0 && dirtyCount_ > dirtyLimit_) flush(writeBackDurability_);
}

void PageFile::writeToDisk(uint32_t page, std::span<const uint8_t> bytes) {
  countDiskWrite(path_);
  const off_t offset = static_cast<off_t>(page) * layout_->pageSize;
  if (header_.databaseKey != 0 && page != 0) {
    scrambled_.assign(bytes.begin(), bytes.end());
    rc4Apply(header_.databaseKey ^ page, scrambled_);
    writeFully(fd_, path_, scrambled_.data(), scrambled_.size(), offset);
  } else {
    writeFully(fd_, path_, bytes.data(), bytes.size(), offset);
  }
}

void PageFile::sync() {
  countDiskWrite(path_);
  if (::fdatasync(fd_) != 0) ioError(path_, "cannot sync");
}

void PageFile::flush(Durability durability) {
  const bool wait = durability == Durability::Synced;
  // Pages appended and released again since the last flush need not reach
  // the disk when they end the file.
  auto releasedAt = [this](uint32_t page) { return std::find(released_.begin(), released_.end(), page); };
  while (pageCount_ > diskPageCount_ && releasedAt(pageCount_ - 1) != released_.end()) {
    const uint32_t last = --pageCount_;
    released_.erase(releasedAt(last));
    std::erase(releasedUnflushed_, last);
    auto it = pages_.find(last);
    if (it == pages_.end()) continue;
    if (it->second.dirty) --dirtyCount_;
    else cleanOrder_.erase(it->second.lru);
    pages_.erase(it);
  }
  if (dirtyCount_ == 0) {
    if (wait && unsynced_) sync();
    return;
  }

  std::vector<uint32_t> fresh, existing;
  for (const auto& [page, entry] : pages_) {
    if (!entry.dirty) continue;
    (entry.fresh ? fresh : existing).push_back(page);
  }
  std::sort(fresh.begin(), fresh.end());
  std::sort(existing.begin(), existing.end());
  auto writeAll = [this](const std::vector<uint32_t>& pages) {
    for (uint32_t page : pages) {
      CachedPage& entry = pages_.find(page)->second;
      writeToDisk(page, entry.bytes);
      entry.dirty = false;
      entry.fresh = false;
      entry.lru = cleanOrder_.insert(cleanOrder_.end(), page);
      --dirtyCount_;
    }
  };
  // Unsynced pages of an earlier deferred flush are synced with the fresh
  // ones, before any existing page is overwritten.
  writeAll(fresh);
  if (wait && (unsynced_ || !fresh.empty())) sync();
  diskPageCount_ = pageCount_;
  writeAll(existing);
  if (wait && !existing.empty()) sync();
  unsynced_ = !wait;
  releasedUnflushed_.clear();
  evictCleanPages();
}

}  // namespace jet
