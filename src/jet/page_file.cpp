#include "jet/page_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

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

}  // namespace

PageFile::PageFile(std::string path, int fd, bool readOnly)
    : path_(std::move(path)), fd_(fd), readOnly_(readOnly) {}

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
  file->pageCount_ = 1;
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
}

std::vector<uint8_t>& PageFile::cached(uint32_t page) {
  if (auto it = dirty_.find(page); it != dirty_.end()) return it->second;
  if (auto it = clean_.find(page); it != clean_.end()) return it->second;
  if (page >= pageCount_)
    throw Error(err::kDatabaseCorrupt, path_ + ": page " + std::to_string(page) +
                                           " lies outside the file (" +
                                           std::to_string(pageCount_) + " pages)");
  while (clean_.size() >= kCachePages) {
    clean_.erase(cleanOrder_.front());
    cleanOrder_.pop_front();
  }
  std::vector<uint8_t> bytes(layout_->pageSize);
  readFully(fd_, path_, bytes.data(), bytes.size(), static_cast<off_t>(page) * layout_->pageSize);
  if (header_.databaseKey != 0 && page != 0) rc4Apply(header_.databaseKey ^ page, bytes);
  cleanOrder_.push_back(page);
  return clean_.emplace(page, std::move(bytes)).first->second;
}

std::span<const uint8_t> PageFile::read(uint32_t page) { return cached(page); }

void PageFile::write(uint32_t page, std::span<const uint8_t> data) {
  if (readOnly_) throw Error(err::kDiskIo, path_ + ": the database is open read-only");
  if (page > pageCount_)
    throw Error(err::kDatabaseCorrupt, path_ + ": page " + std::to_string(page) + " lies past the end of the file");
  if (auto it = clean_.find(page); it != clean_.end()) {
    clean_.erase(it);
    cleanOrder_.remove(page);
  }
  dirty_[page].assign(data.begin(), data.end());
  if (page == pageCount_) ++pageCount_;
}

uint32_t PageFile::allocate() {
  uint32_t page = pageCount_;
  if (!released_.empty()) {
    page = released_.back();
    released_.pop_back();
  }
  write(page, std::vector<uint8_t>(layout_->pageSize, 0));
  return page;
}

void PageFile::release(uint32_t page) {
  if (page == 0 || page >= pageCount_)
    throw Error(err::kDatabaseCorrupt, path_ + ": cannot release page " + std::to_string(page));
  write(page, std::vector<uint8_t>(layout_->pageSize, 0));
  if (std::find(released_.begin(), released_.end(), page) == released_.end()) released_.push_back(page);
}

void PageFile::flush() {
  if (dirty_.empty()) return;
  std::vector<uint32_t> pages;
  pages.reserve(dirty_.size());
  for (const auto& entry : dirty_) pages.push_back(entry.first);
  std::sort(pages.begin(), pages.end());
  for (uint32_t page : pages) {
    std::vector<uint8_t>& bytes = dirty_[page];
    if (header_.databaseKey != 0 && page != 0) rc4Apply(header_.databaseKey ^ page, bytes);
    writeFully(fd_, path_, bytes.data(), bytes.size(), static_cast<off_t>(page) * layout_->pageSize);
  }
  if (::fsync(fd_) != 0) ioError(path_, "cannot sync");
  dirty_.clear();
}

}  // namespace jet
