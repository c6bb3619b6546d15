#include "jet/page_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <utility>

#include "jet/bytes.h"
#include "jet/disk_io.h"

namespace jet {

namespace {

[[noreturn]] void ioError(const std::string& path, const std::string& what) {
  throw Error(err::kDiskIo, path + ": " + what + ": " + std::strerror(errno));
}

std::atomic<uint64_t> sessions{0};

// Spare page buffers kept for reuse after eviction.
constexpr size_t kSpareBuffers = 16;
// Pages a sequential read takes from the disk at once (see readFromDisk).
constexpr uint32_t kReadAheadPages = 64;
// Adjacent pages go to disk together, up to this many bytes per call.
constexpr size_t kMaxRunBytes = 1 << 20;
// Original images kept for the journal at most (see keepOriginal).
constexpr size_t kKeptOriginals = 64;
// Entries of the dirty list allowed beyond twice the dirty pages before the
// pages no longer dirty are dropped from it.
constexpr size_t kDirtyListSlack = 64;

bool marked(const std::vector<bool>& marks, uint32_t page) { return page < marks.size() && marks[page]; }

void setMark(std::vector<bool>& marks, uint32_t page, bool on) {
  if (page >= marks.size()) {
    if (!on) return;
    marks.resize(page + 1);
  }
  marks[page] = on;
}

uint64_t fileSize(int fd, const std::string& path) {
  struct stat st;
  if (::fstat(fd, &st) != 0) ioError(path, "cannot read the file size");
  return static_cast<uint64_t>(st.st_size);
}

// A journal beside the file must describe it: the file never shrinks during
// an epoch, and only pages it then held are journaled.
void requireJournalFits(const SavedJournal& journal, const std::string& path, uint64_t size) {
  const uint32_t original = journal.originalPageCount();
  const bool fits = original <= size / journal.pageSize() &&
                    (journal.pages().empty() || journal.pages().back() < original);
  if (!fits)
    throw Error(err::kDatabaseCorrupt, path + ": the journal beside it (" + journalPathFor(path) +
                                           ") belongs to another file; move it away to open this one");
}

}  // namespace

void PageFile::failDiskWritesFrom(std::optional<uint64_t> n) { disk::failFrom(n); }

PageFile::PageFile(std::string path, int fd, bool readOnly)
    : path_(std::move(path)), fd_(fd), readOnly_(readOnly), session_(++sessions) {}

PageFile::~PageFile() {
  if (!readOnly_) {
    try {
      flush();
      // After a deferred flush the journal stays, emptied: it restores
      // nothing, and nobody writes the file after this.
      discardSpareJournal();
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
  // A folder opens read-only on Linux, and read-write fails with EISDIR;
  // either way it is named for what it is rather than left to fail as a
  // disk error on the first read.
  const auto folderGiven = [&path] {
    return Error(err::kFileNotFound,
                 "Could not find file '" + path + "': it is a folder, not a database file.");
  };
  if (fd < 0) {
    if (errno == EISDIR) throw folderGiven();
    if (errno == ENOENT || errno == ENOTDIR)
      throw Error(err::kFileNotFound, "Could not find file '" + path + "'.");
    ioError(path, "cannot open");
  }
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    ::close(fd);
    throw folderGiven();
  }
  std::unique_ptr<PageFile> file(new PageFile(path, fd, readOnly));
  if (std::unique_ptr<SavedJournal> journal = SavedJournal::open(path)) {
    if (journal->complete() && journal->committed()) {
      file->loadHeader();
      file->rollForward(std::move(journal));
      return file;
    }
    if (!file->readOnly_) file->rollBack(*journal);
    else if (journal->complete()) file->showOriginals(std::move(journal));
  }
  file->loadHeader();
  return file;
}

void PageFile::rollBack(SavedJournal& journal) {
  if (journal.complete()) {
    requireJournalFits(journal, path_, fileSize(fd_, path_));
    const uint32_t pageSize = journal.pageSize();
    std::vector<uint8_t> image(pageSize);
    for (uint32_t page : journal.pages()) {
      journal.readImage(page, image);
      const std::span<const uint8_t> pieces[] = {image};
      disk::writePieces(fd_, path_, pieces, static_cast<uint64_t>(page) * pageSize);
    }
    disk::truncate(fd_, path_, static_cast<uint64_t>(journal.originalPageCount()) * pageSize);
    disk::sync(fd_, path_);
  }
  journal.remove();
}

void PageFile::rollForward(std::unique_ptr<SavedJournal> journal) {
  const uint32_t pages = pageCount_;
  for (const PageRun& run : journal->zeroRuns())
    if (journal->pageSize() != layout_->pageSize || run.first < 2 || run.count > pages ||
        run.first > pages - run.count)
      throw Error(err::kDatabaseCorrupt, path_ + ": the journal beside it (" + journalPathFor(path_) +
                                             ") belongs to another file; move it away to open this one");
  if (readOnly_) {
    for (const PageRun& run : journal->zeroRuns())
      for (uint32_t page = run.first; page < run.first + run.count; ++page) setMark(shownZero_, page, true);
    return;
  }
  zeroPages(journal->zeroRuns());
  disk::sync(fd_, path_);
  journal->remove();
}

void PageFile::zeroPages(const std::vector<PageRun>& runs) {
  dropReadAhead();
  const uint32_t pageSize = layout_->pageSize;
  const uint32_t maxRun = static_cast<uint32_t>(kMaxRunBytes / pageSize);
  std::vector<std::span<const uint8_t>> pieces;
  for (const PageRun& run : runs) {
    unsynced_ = true;
    if (header_.databaseKey == 0) {
      disk::zero(fd_, path_, uint64_t{run.first} * pageSize, uint64_t{run.count} * pageSize);
      continue;
    }
    // A zero page of an encoded file lies on disk encoded.
    for (uint32_t from = 0; from < run.count; from += maxRun) {
      const uint32_t count = std::min(maxRun, run.count - from);
      scrambled_.assign(size_t{count} * pageSize, 0);
      pieces.clear();
      for (uint32_t i = 0; i < count; ++i) {
        const std::span<uint8_t> out(scrambled_.data() + size_t{i} * pageSize, pageSize);
        rc4Apply(header_.databaseKey ^ (run.first + from + i), out);
        pieces.push_back(out);
      }
      disk::writePieces(fd_, path_, pieces, uint64_t{run.first + from} * pageSize);
    }
  }
}

void PageFile::showOriginals(std::unique_ptr<SavedJournal> journal) {
  requireJournalFits(*journal, path_, fileSize(fd_, path_));
  originals_ = std::move(journal);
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
  // A journal left by an earlier file of that name must not roll this one back.
  disk::remove(journalPathFor(path));
  const std::span<const uint8_t> pieces[] = {headerPage};
  disk::writePieces(fd, path, pieces, 0);
  file->loadHeader();
  return file;
}

void PageFile::loadHeader() {
  const uint64_t size = fileSize(fd_, path_);
  std::vector<uint8_t> first(std::min<uint64_t>(size, kJet4Layout.pageSize));
  if (!first.empty()) disk::readFully(fd_, path_, first, 0);
  if (originals_ && originals_->holds(0)) {
    std::vector<uint8_t> original(originals_->pageSize());
    originals_->readImage(0, original);
    std::copy_n(original.begin(), std::min(original.size(), first.size()), first.begin());
  }
  try {
    header_ = decodeDatabaseHeader(first);
  } catch (const Error& e) {
    throw Error(e.number(), path_ + ": " + e.description());
  }
  layout_ = &layoutFor(header_.format);
  pageCount_ = static_cast<uint32_t>(std::min<uint64_t>(size / layout_->pageSize, UINT32_MAX));
  // Jet files grow and shrink by whole pages: a partial page means the file
  // was cut short (a copy or transfer broke off), and whatever lay beyond
  // is missing.
  // A journal being shown in its place says how long the file was; a
  // partial page past that is the torn end of the interrupted write.
  if (const uint64_t partial = size % layout_->pageSize; partial != 0 && !originals_)
    noteDamage(path_ + ": the file is " + std::to_string(size) + " bytes, not a whole number of " +
               std::to_string(layout_->pageSize) + "-byte pages: it was cut short " + std::to_string(partial) +
               " bytes into page " + std::to_string(pageCount_) + ", and what followed is missing");
  if (originals_) {
    if (originals_->pageSize() != layout_->pageSize)
      throw Error(err::kDatabaseCorrupt, path_ + ": the journal beside it has pages of another size");
    pageCount_ = originals_->originalPageCount();
  }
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
    if (&it->second == lastLoaded_) lastLoaded_ = nullptr;
    pages_.erase(it);
  }
}

PageFile::CachedPage& PageFile::load(uint32_t page) {
  // A run of reads of one page (a row after row of it) looks it up once.
  if (lastLoaded_ && lastPage_ == page) {
    if (!lastLoaded_->dirty) cleanOrder_.splice(cleanOrder_.end(), cleanOrder_, lastLoaded_->lru);
    return *lastLoaded_;
  }
  if (auto it = pages_.find(page); it != pages_.end()) {
    CachedPage& entry = it->second;
    if (!entry.dirty) cleanOrder_.splice(cleanOrder_.end(), cleanOrder_, entry.lru);
    lastPage_ = page;
    lastLoaded_ = &entry;
    return entry;
  }
  if (page >= pageCount_)
    throw Error(err::kDatabaseCorrupt, path_ + ": page " + std::to_string(page) +
                                           " lies outside the file (" +
                                           std::to_string(pageCount_) + " pages)");
  std::vector<uint8_t> bytes = takeBuffer();
  if (marked(isReleased_, page) || marked(shownZero_, page)) {
    std::fill(bytes.begin(), bytes.end(), uint8_t{0});
  } else {
    if (originals_ && originals_->holds(page)) originals_->readImage(page, bytes);
    else readFromDisk(page, bytes);
    if (header_.databaseKey != 0 && page != 0) rc4Apply(header_.databaseKey ^ page, bytes);
  }
  CachedPage& entry = pages_[page];
  entry.bytes = std::move(bytes);
  entry.lru = cleanOrder_.insert(cleanOrder_.end(), page);
  evictCleanPages();
  lastPage_ = page;
  lastLoaded_ = &entry;
  return entry;
}

std::span<const uint8_t> PageFile::read(uint32_t page) { return load(page).bytes; }

void PageFile::readFromDisk(uint32_t page, std::span<uint8_t> out) {
  const uint32_t pageSize = layout_->pageSize;
  const bool sequential = page == nextInSequence_;
  nextInSequence_ = page + 1;
  if (sequential && page - aheadFirst_ < aheadPages_) {
    const auto from = ahead_.begin() + static_cast<std::ptrdiff_t>(uint64_t{page - aheadFirst_} * pageSize);
    std::copy(from, from + pageSize, out.begin());
    return;
  }
  // The run serves only the reads that go on with it: another writer of
  // the file (another open of it) may change a page meanwhile, which any
  // other read must find as the disk has it.
  dropReadAhead();
  const uint32_t onDisk = std::min(pageCount_, diskPageCount_);
  const uint32_t run = sequential && page < onDisk ? std::min(kReadAheadPages, onDisk - page) : 1;
  if (run > 1) {
    // One read for the run; the pages it could not reach (a file cut short
    // under us, a refused read) are read alone, failing as they did.
    ahead_.resize(uint64_t{run} * pageSize);
    const ssize_t got = ::pread(fd_, ahead_.data(), ahead_.size(), static_cast<off_t>(uint64_t{page} * pageSize));
    aheadFirst_ = page;
    aheadPages_ = got > 0 ? static_cast<uint32_t>(static_cast<size_t>(got) / pageSize) : 0;
    if (aheadPages_ > 0) {
      std::copy(ahead_.begin(), ahead_.begin() + pageSize, out.begin());
      return;
    }
  }
  disk::readFully(fd_, path_, out, static_cast<uint64_t>(page) * pageSize);
}

void PageFile::dropReadAhead() { aheadPages_ = 0; }

void PageFile::readPages(uint32_t first, std::span<uint8_t> out) {
  const uint32_t pageSize = layout_->pageSize;
  const uint64_t count = out.size() / pageSize;
  if (first + count > pageCount_)
    throw Error(err::kDatabaseCorrupt, path_ + ": page " + std::to_string(first + count - 1) +
                                           " lies outside the file (" + std::to_string(pageCount_) + " pages)");
  // Pages appended since the last flush are not on disk yet: the cache
  // holds them.
  const uint64_t onDisk = std::min<uint64_t>(count, first < diskPageCount_ ? diskPageCount_ - first : 0);
  if (onDisk > 0) disk::readFully(fd_, path_, out.first(onDisk * pageSize), uint64_t{first} * pageSize);
  for (uint64_t i = 0; i < count; ++i) {
    const auto page = static_cast<uint32_t>(first + i);
    const std::span<uint8_t> bytes = out.subspan(i * pageSize, pageSize);
    if (auto cached = pages_.find(page); cached != pages_.end())
      std::copy(cached->second.bytes.begin(), cached->second.bytes.end(), bytes.begin());
    else if (marked(isReleased_, page) || marked(shownZero_, page)) std::fill(bytes.begin(), bytes.end(), uint8_t{0});
    else if (originals_ && originals_->holds(page)) originals_->readImage(page, bytes);
    else if (header_.databaseKey != 0 && page != 0) rc4Apply(header_.databaseKey ^ page, bytes);
  }
}

void PageFile::markDirty(uint32_t page, CachedPage& entry) {
  entry.dirty = true;
  entry.fresh = page >= diskPageCount_;
  ++dirtyCount_;
  dirtyPages_.push_back(page);
  // A page dropped while dirty (released, or cut from the end) stays
  // listed; a run of such pages must not grow the list without end.
  if (dirtyPages_.size() > 2 * dirtyCount_ + kDirtyListSlack) dropCleanFromDirtyList();
}

void PageFile::dropCleanFromDirtyList() {
  std::sort(dirtyPages_.begin(), dirtyPages_.end());
  dirtyPages_.erase(std::unique(dirtyPages_.begin(), dirtyPages_.end()), dirtyPages_.end());
  std::erase_if(dirtyPages_, [this](uint32_t page) {
    const auto it = pages_.find(page);
    return it == pages_.end() || !it->second.dirty;
  });
}

PageFile::CachedPage& PageFile::writable(uint32_t page) {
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
    keepOriginal(page, entry.bytes);
    markDirty(page, entry);
  }
  if (page == pageCount_) ++pageCount_;
  return entry;
}

void PageFile::keepOriginal(uint32_t page, const std::vector<uint8_t>& bytes) {
  // A clean page is cached as it lies on disk, unless the file is encoded
  // or the page was let go (it reads as zeros before it is zeroed on disk).
  if (header_.databaseKey != 0 || page >= diskPageCount_ || marked(isReleased_, page) ||
      keptOriginals_.size() >= kKeptOriginals)
    return;
  if (journal_ && (page >= journaled_.size() || journaled_[page])) return;
  std::vector<uint8_t> copy = takeBuffer();
  std::copy(bytes.begin(), bytes.end(), copy.begin());
  keptOriginals_.emplace_back(page, std::move(copy));
}

void PageFile::dropKeptOriginals() {
  for (auto& kept : keptOriginals_)
    if (spareBuffers_.size() < kSpareBuffers) spareBuffers_.push_back(std::move(kept.second));
  keptOriginals_.clear();
}

void PageFile::write(uint32_t page, std::span<const uint8_t> data) {
  CachedPage& entry = writable(page);
  if (marked(isReleased_, page)) unrelease(page);
  std::memmove(entry.bytes.data(), data.data(), entry.bytes.size());
  writeBackIfOverLimit();
}

uint32_t PageFile::allocate() {
  if (released_.empty()) {
    const uint32_t page = pageCount_;
    CachedPage& entry = writable(page);
    std::fill(entry.bytes.begin(), entry.bytes.end(), uint8_t{0});
    writeBackIfOverLimit();
    return page;
  }
  const uint32_t page = released_.back();
  // A page released since the last commit still holds its old contents on
  // disk, where pages not yet rewritten may lead to it.
  const bool ledTo = marked(releasedUncommitted_, page);
  CachedPage& entry = writable(page);
  released_.pop_back();
  setMark(isReleased_, page, false);
  setMark(releasedUncommitted_, page, false);
  std::fill(entry.bytes.begin(), entry.bytes.end(), uint8_t{0});
  entry.fresh = page >= diskPageCount_ || !ledTo;
  return page;
}

void PageFile::release(uint32_t page) {
  if (page == 0 || page >= pageCount_)
    throw Error(err::kDatabaseCorrupt, path_ + ": cannot release page " + std::to_string(page));
  if (readOnly_) throw Error(err::kDiskIo, path_ + ": the database is open read-only");
  if (marked(isReleased_, page)) return;
  // Neither written nor journaled: it reads as zeros from now on, and is
  // zeroed on disk once the epoch commits.
  forget(page);
  released_.push_back(page);
  setMark(isReleased_, page, true);
  setMark(releasedUncommitted_, page, true);
}

void PageFile::forget(uint32_t page) {
  std::erase_if(keptOriginals_, [page](const auto& kept) { return kept.first == page; });
  auto it = pages_.find(page);
  if (it == pages_.end()) return;
  if (it->second.dirty) --dirtyCount_;
  else cleanOrder_.erase(it->second.lru);
  if (spareBuffers_.size() < kSpareBuffers) spareBuffers_.push_back(std::move(it->second.bytes));
  if (&it->second == lastLoaded_) lastLoaded_ = nullptr;
  pages_.erase(it);
}

void PageFile::unrelease(uint32_t page) {
  std::erase(released_, page);
  setMark(isReleased_, page, false);
  setMark(releasedUncommitted_, page, false);
}

void PageFile::noteDamage(const std::string& what) {
  if (!damage_) damage_ = what;
}

void PageFile::rethrowNotingDamage(const Error& e, const std::string& context) {
  try {
    rethrowNamingFile(e, path_, context);
  } catch (const Error& named) {
    if (named.number() == err::kDatabaseCorrupt) noteDamage(named.description());
    throw;
  }
}

void PageFile::beginChange() {
  if (firstChangeCheck_) std::exchange(firstChangeCheck_, nullptr)();
  if (damage_)
    throw Error(err::kDatabaseCorrupt, "'" + path_ + "' is damaged and takes no changes until it is repaired: " +
                                           *damage_);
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
  if (openChanges_ == 0 && dirtyCount_ > dirtyLimit_) {
    if (durability_ == Durability::Deferred) return writeDirtyPages(Durability::Deferred, false);
    writeDirtyPages(writeBackDurability_, false);
    disk::startWriting(fd_);
  }
}

void PageFile::writePages(const std::vector<uint32_t>& pages) {
  dropReadAhead();
  const uint32_t pageSize = layout_->pageSize;
  const size_t maxRun = kMaxRunBytes / pageSize;
  std::vector<std::span<const uint8_t>> pieces;
  for (size_t first = 0; first < pages.size();) {
    size_t end = first + 1;
    while (end < pages.size() && end - first < maxRun && pages[end] == pages[end - 1] + 1) ++end;
    pieces.clear();
    scrambled_.resize((end - first) * pageSize);
    for (size_t i = first; i < end; ++i) {
      const std::vector<uint8_t>& bytes = pages_.find(pages[i])->second.bytes;
      if (header_.databaseKey != 0 && pages[i] != 0) {
        const std::span<uint8_t> out(scrambled_.data() + (i - first) * pageSize, pageSize);
        std::copy(bytes.begin(), bytes.end(), out.begin());
        rc4Apply(header_.databaseKey ^ pages[i], out);
        pieces.push_back(out);
      } else {
        pieces.push_back(bytes);
      }
    }
    unsynced_ = true;
    disk::writePieces(fd_, path_, pieces, static_cast<uint64_t>(pages[first]) * pageSize);
    for (size_t i = first; i < end; ++i) {
      CachedPage& entry = pages_.find(pages[i])->second;
      entry.dirty = false;
      entry.fresh = false;
      entry.lru = cleanOrder_.insert(cleanOrder_.end(), pages[i]);
      --dirtyCount_;
    }
    first = end;
  }
}

void PageFile::sync() {
  disk::sync(fd_, path_);
  unsynced_ = false;
}

void PageFile::openJournal() {
  if (spareJournal_ && spareJournal_->reopen(diskPageCount_)) journal_ = std::move(spareJournal_);
  else journal_ = std::make_unique<PageJournal>(path_, layout_->pageSize, diskPageCount_);
  spareJournal_.reset();
  journaled_.assign(diskPageCount_, false);
}

void PageFile::discardSpareJournal() {
  if (!spareJournal_) return;
  spareJournal_->discard();
  spareJournal_.reset();
}

void PageFile::journalOriginals(const std::vector<uint32_t>& fresh, const std::vector<uint32_t>& existing,
                                Durability durability) {
  if (!journal_) openJournal();
  std::vector<uint32_t> added;
  std::vector<uint8_t> image(layout_->pageSize);
  for (const std::vector<uint32_t>* pages : {&fresh, &existing}) {
    for (uint32_t page : *pages) {
      if (page >= journaled_.size() || journaled_[page]) continue;
      const auto kept = std::find_if(keptOriginals_.begin(), keptOriginals_.end(),
                                     [page](const auto& k) { return k.first == page; });
      if (kept != keptOriginals_.end()) {
        journal_->add(page, kept->second);
      } else {
        disk::readFully(fd_, path_, image, static_cast<uint64_t>(page) * layout_->pageSize);
        journal_->add(page, image);
      }
      added.push_back(page);
    }
  }
  journal_->writeOut(durability);
  for (uint32_t page : added) journaled_[page] = true;
  // Every dirty page's original is in the journal now.
  dropKeptOriginals();
}

void PageFile::writeDirtyPages(Durability durability, bool flushing) {
  // The journal is synced before any page it restores is overwritten; the
  // pages themselves only by a flush (see page_file.h).
  const bool wait = durability == Durability::Synced && flushing;
  // An epoch that committed in a flush that failed afterwards ends before
  // anything more is written.
  if (epochCommitted_) endEpoch(durability);
  // Pages appended and released again since the last flush need not reach
  // the disk when they end the file.
  while (pageCount_ > diskPageCount_ && marked(isReleased_, pageCount_ - 1)) {
    const uint32_t last = --pageCount_;
    std::erase(released_, last);
    setMark(isReleased_, last, false);
    setMark(releasedUncommitted_, last, false);
    auto it = pages_.find(last);
    if (it == pages_.end()) continue;
    if (it->second.dirty) --dirtyCount_;
    else cleanOrder_.erase(it->second.lru);
    if (&it->second == lastLoaded_) lastLoaded_ = nullptr;
    pages_.erase(it);
  }
  if (dirtyCount_ == 0) return;

  dropCleanFromDirtyList();
  std::vector<uint32_t> fresh, existing;
  for (uint32_t page : dirtyPages_) (pages_.find(page)->second.fresh ? fresh : existing).push_back(page);
  journalOriginals(fresh, existing, durability);
  // Unsynced pages of an earlier deferred flush are synced with the fresh
  // ones, before any existing page is overwritten.
  writePages(fresh);
  if (wait && unsynced_) sync();
  diskPageCount_ = pageCount_;
  writePages(existing);
  if (wait && unsynced_) sync();
  dirtyPages_.clear();
  evictCleanPages();
}

void PageFile::endEpoch(Durability durability) {
  if (!epochCommitted_) {
    std::vector<PageRun> runs;
    for (uint32_t page = 0; page < releasedUncommitted_.size() && page < pageCount_; ++page) {
      if (!releasedUncommitted_[page]) continue;
      if (!runs.empty() && runs.back().first + runs.back().count == page) ++runs.back().count;
      else runs.push_back({page, 1});
    }
    if (!runs.empty()) {
      if (!journal_) openJournal();
      // The commit point: from here on a crash rolls forward.
      journal_->commit(runs, durability);
      epochCommitted_ = true;
      committedZeros_ = std::move(runs);
      releasedUncommitted_.clear();
    }
  }
  if (!committedZeros_.empty()) {
    zeroPages(committedZeros_);
    if (durability == Durability::Synced && unsynced_) sync();
    committedZeros_.clear();
  }
  if (journal_) {
    // Without released pages, the commit point: once the journal is gone
    // (or, Deferred, its header), nothing rolls back.
    if (durability == Durability::Deferred) {
      journal_->retire();
      spareJournal_ = std::move(journal_);
    } else {
      journal_->remove(durability);
      journal_.reset();
    }
    journaled_.clear();
  }
  if (durability == Durability::Synced) discardSpareJournal();
  epochCommitted_ = false;
}

void PageFile::flush(Durability durability) {
  if (durability_ == Durability::Deferred) durability = Durability::Deferred;
  // A synced flush with nothing to write leaves no journal: the one a
  // deferred flush kept goes before the file is synced, as it would have
  // gone at that flush.
  if (durability == Durability::Synced && dirtyCount_ == 0) discardSpareJournal();
  writeDirtyPages(durability, true);
  if (durability == Durability::Synced && unsynced_) sync();
  endEpoch(durability);
}

}  // namespace jet
