// A Jet file as a store of whole pages: opens and validates the header,
// serves pages through a bounded cache, keeps written pages until they are
// flushed, and hands out new pages.
//
// Memory stays bounded whatever the file's size: at most kCleanPages clean
// pages are cached (least recently used evicted first), and once more than
// dirtyPageLimit() pages wait to be written they are written back at the
// next moment no change is open (see beginChange), so a long run of inserts
// never holds the whole file in memory. Pages of an open change are never
// written back: a change that fails is undone in memory only.
//
// Order of writes (flush and write-back alike), so that a reader of the file
// never follows a pointer to a page that was not written:
//   0. the journal (see page_journal.h): the original image of every page
//      about to be overwritten that the file held when the epoch began and
//      that is not in the journal yet. Then sync the journal.
//   1. the fresh pages: pages appended since the last flush, and released
//      pages taken again that no page on disk leads to any more; nothing on
//      disk leads to them yet. Then sync.
//   2. the changed pages that existed on disk, in page order. Then sync.
//   3. at a flush, when pages were released in the epoch: the journal's
//      commit record, naming them (see page_journal.h). Then sync. Then
//      the released pages are zeroed on disk, runs of them at once, the
//      file system dropping their blocks' contents where it can. Then
//      sync.
//   Runs of adjacent pages go to disk in one call (up to 1 MB). Pages
//   appended and released again since the last flush are not written when
//   they end the file: the file then ends before them, as if never extended
//   (a failed change leaves no trailing zero pages).
// A write-back leaves out the syncs of steps 1 and 2 (the system is only
// asked to start writing): until the epoch's commit point a crash rolls the
// epoch back whatever of its pages reached the disk, since the journal
// restores every page that existed and the file is cut to its old length;
// the flush syncs them all before its commit point.
// A released page is neither journaled nor written before the commit: it
// reads as zeros at once, and every page on disk that led to it is
// rewritten in step 2 before the commit; after the commit nothing leads to
// it, and zeroing it again after a crash does no harm. So emptying a table
// writes its pages once, and as zeros.
//
// An epoch runs from the first disk write after a flush() to the end of the
// next flush(); write-backs do not end it, so each original page goes to
// the journal at most once per epoch, and pages appended during the epoch
// never do (rolling back cuts the file to its length when the epoch began).
// flush() ends the epoch by syncing the file and then deleting the journal:
// that is the commit point, or writing the commit record (step 3) is when
// pages were released. A crash at any moment before it leaves a journal
// beside the file, and opening the file writes the original images back,
// cuts it to its old length, syncs and deletes the journal, before
// anything is read: the file is as the last flush() left it. A crash after
// the commit record leaves a journal that opening the file finishes
// instead: it zeroes the released pages, syncs and deletes the journal. A
// read-only open (or one the system refuses to write) leaves the journal
// alone and reads the original images from it instead, or zeros for the
// released pages of a committed one. A Deferred flush follows the
// same steps without the syncs, and ends the epoch by zeroing the journal's
// header rather than deleting the journal, which the next epoch then
// reuses (see PageJournal::retire): a crash of this process afterwards
// loses nothing, a system crash may tear it. A synced flush deletes a
// journal so kept.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "jet/database_header.h"
#include "jet/format.h"
#include "jet/page_journal.h"
#include "jet/page_store.h"

namespace jet {

class PageFile final : public PageStore {
 public:
  // Clean pages kept in the cache.
  static constexpr size_t kCleanPages = 8192;
  // Dirty pages allowed before a write-back, unless set otherwise.
  static constexpr size_t kDefaultDirtyPageLimit = 4096;

  // Opens an existing file, rolling back an epoch a crash interrupted (see
  // above). Errors: 3024 when it does not exist, 3343 when it is not a
  // Jet3/Jet4 database (zero-length, truncated header, other magic), 3049
  // when the journal beside it does not fit it, 3043 on I/O failure. A
  // length that is not a whole number of pages opens, as damage() (the
  // partial last page lies outside the file).
  static std::unique_ptr<PageFile> open(const std::string& path, bool readOnly);
  // Creates a new file whose page 0 is `headerPage` (already obfuscated, as
  // it goes to disk), deleting a journal left beside an earlier file of that
  // name. Error 3204 when the file exists.
  // REQUIRES: headerPage.size() == layoutFor(format).pageSize.
  static std::unique_ptr<PageFile> create(const std::string& path, Format format,
                                          std::span<const uint8_t> headerPage);
  // Flushes; an error then is lost (call flush() first to see it).
  ~PageFile() override;

  PageFile(const PageFile&) = delete;
  PageFile& operator=(const PageFile&) = delete;

  const std::string& path() const { return path_; }
  const Layout& layout() const { return *layout_; }
  const DatabaseHeader& header() const { return header_; }
  bool readOnly() const { return readOnly_; }
  // Distinguishes this open file from every other opened in the process,
  // also one later opened at the same address.
  uint64_t session() const { return session_; }

  Format format() const override { return layout_->format; }
  uint32_t pageSize() const override { return layout_->pageSize; }
  uint32_t pageCount() const override { return pageCount_; }
  // The span stays valid until the next read/write/allocate on this store.
  std::span<const uint8_t> read(uint32_t page) override;
  // Pages first, first + 1, ... into `out` (a whole number of pages), each
  // as read() gives it, those on disk in one system call, past the cache:
  // for reading a long run of pages once, as compaction reads its source,
  // without pushing out the pages the cache holds. Error 3049 when a page
  // lies outside the file, 3043 when the read fails.
  void readPages(uint32_t first, std::span<uint8_t> out);
  // May write back dirty pages when no change is open. Error 3043 then.
  void write(uint32_t page, std::span<const uint8_t> data) override;
  // Reuses a page released earlier in this session, else appends one.
  uint32_t allocate() override;
  // Keeps the page for reuse in this session; it reads as zeros from now
  // on, and is zeroed on disk at the next flush (see above). Writing the
  // page takes it back from reuse (a change rolled back restores a page it
  // released).
  void release(uint32_t page) override;

  // The first damage found in this open file: at open, or noted by a reader
  // that met it. A damaged file takes no more changes.
  const std::optional<std::string>& damage() const { return damage_; }
  // Records `what` (naming the file) unless damage was noted before.
  void noteDamage(const std::string& what);
  // Rethrows `e`; a damage report (3049) gets the file's name and
  // `context` in front (see rethrowNamingFile) and is noted first.
  [[noreturn]] void rethrowNotingDamage(const Error& e, const std::string& context);
  // Runs `check` once, when the first change of this open file begins, so
  // that damage it notes refuses that change: a look at the page
  // references a writer would otherwise build on, for damage no read of
  // this session has met yet.
  void setFirstChangeCheck(std::function<void()> check) { firstChangeCheck_ = std::move(check); }

  // Brackets one all-or-nothing change (WriteTransaction): while any is
  // open, no dirty page is written back. beginChange() first writes back
  // when over the limit; error 3043 then, with no change opened. Error
  // 3049, with no change opened, when the file is damaged.
  void beginChange();
  void endChange();
  // A buffer for a change's first page images, kept between changes so
  // that a run of small changes does not allocate one each.
  std::vector<uint8_t> takeUndoBuffer();
  void giveBackUndoBuffer(std::vector<uint8_t> buffer);

  // Writes every changed page to disk in the order above, syncs and ends
  // the epoch. Error 3043 on failure; the pages not written stay dirty and
  // the epoch goes on (a later flush retries).
  // Durability::Deferred writes in the same order without the syncs; the
  // next synced flush (or closing the file) syncs what it wrote.
  void flush(Durability durability = Durability::Synced);

  size_t dirtyPageCount() const { return dirtyCount_; }
  size_t dirtyPageLimit() const { return dirtyLimit_; }
  // REQUIRES: pages > 0.
  void setDirtyPageLimit(size_t pages) { dirtyLimit_ = pages; }
  // How write-backs flush (Synced unless set): Deferred for a file no one
  // reads until a final synced flush, such as a compaction's new file. A
  // Deferred write-back has the system start writing to the disk at once,
  // so that the disk works while the file is filled and the final flush
  // waits only for what came last.
  void setWriteBackDurability(Durability durability) { writeBackDurability_ = durability; }
  // Deferred: every flush and write-back of this file, closing included,
  // writes in the same order without waiting for the disk, whatever it is
  // asked for; the system is not even asked to start writing early. For a
  // private scratch file that nobody relies on after a system crash, or
  // for one whose owner syncs it afterwards (disk::syncFile), so that the
  // wait for the disk can overlap other work.
  void setDurability(Durability durability) { durability_ = durability; }

  // For tests, a crash while writing: the n-th disk operation from now on
  // (0 = the next one; a page or journal record written, a sync, deleting
  // the journal), and every one after it, fails with a disk error, across
  // all open files. The failing write puts down half its bytes, as a crash
  // in the middle of it would. nullopt turns it off.
  static void failDiskWritesFrom(std::optional<uint64_t> n);

 private:
  struct CachedPage {
    std::vector<uint8_t> bytes;
    bool dirty = false;
    // Dirty only: no page on disk can lead to it yet (see the order above).
    bool fresh = false;
    std::list<uint32_t>::iterator lru;  // clean only: place in cleanOrder_
  };

  PageFile(std::string path, int fd, bool readOnly);
  void loadHeader();
  CachedPage& load(uint32_t page);
  // Reads a page's bytes as they lie on disk. A scan reads page after page:
  // the page after the one read last starts a run, kReadAheadPages read at
  // once and kept beside the cache, so that the cache takes only the pages
  // asked for and evicts as before. Only the reads that go on page after
  // page take pages from the run; any other read drops it.
  void readFromDisk(uint32_t page, std::span<uint8_t> out);
  // Forgets the run read ahead: called before anything is written to disk.
  void dropReadAhead();
  std::vector<uint8_t> takeBuffer();
  void evictCleanPages();
  void markDirty(uint32_t page, CachedPage& entry);
  // Leaves in dirtyPages_ only the pages still dirty, once each, in order.
  void dropCleanFromDirtyList();
  // Keeps `bytes`, the clean cached image of a page about to be changed,
  // as its original for the journal, when it is that and room is left.
  void keepOriginal(uint32_t page, const std::vector<uint8_t>& bytes);
  void dropKeptOriginals();
  // The dirty cache entry write() fills, the file extended when `page` is
  // the next page past its end. Errors as write().
  CachedPage& writable(uint32_t page);
  // Restores the pages a crashed epoch changed and deletes its journal.
  void rollBack(SavedJournal& journal);
  // Finishes a crashed epoch that had committed: zeroes its released pages
  // and deletes its journal; read-only, shows them as zeros instead.
  void rollForward(std::unique_ptr<SavedJournal> journal);
  // Zeroes the pages of `runs` on disk (as zero pages read on this file).
  void zeroPages(const std::vector<PageRun>& runs);
  // Steps 3 on of a flush: the commit record, when pages were released in
  // the epoch, zeroing them, and deleting the journal.
  void endEpoch(Durability durability);
  // Drops the cache entry of the page, dirty or not.
  void forget(uint32_t page);
  // Takes a released page back from reuse.
  void unrelease(uint32_t page);
  // Read-only: serves the journal's original images in place of the file's.
  void showOriginals(std::unique_ptr<SavedJournal> journal);
  // The journal for the epoch beginning: the spare one, else a new one.
  void openJournal();
  void discardSpareJournal();
  void journalOriginals(const std::vector<uint32_t>& fresh, const std::vector<uint32_t>& existing,
                        Durability durability);
  // REQUIRES: pages sorted and dirty.
  void writePages(const std::vector<uint32_t>& pages);
  void sync();
  // Steps 0-2 of the order above; the epoch goes on. A write-back (not
  // `flushing`) leaves out the syncs of steps 1 and 2.
  void writeDirtyPages(Durability durability, bool flushing);
  void writeBackIfOverLimit();

  std::string path_;
  int fd_ = -1;
  bool readOnly_ = true;
  uint64_t session_ = 0;
  const Layout* layout_ = &kJet4Layout;
  DatabaseHeader header_;
  uint32_t pageCount_ = 0;
  // Pages the file held on disk at the last flush.
  uint32_t diskPageCount_ = 0;

  std::unordered_map<uint32_t, CachedPage> pages_;
  // The entry load() gave last, and its page (entries stay where they are
  // until erased; erasing it clears this).
  CachedPage* lastLoaded_ = nullptr;
  uint32_t lastPage_ = 0;
  std::list<uint32_t> cleanOrder_;  // least recently used first
  // The run of pages read ahead (readFromDisk), as on disk, and the page a
  // read would continue a sequential run with.
  std::vector<uint8_t> ahead_;
  uint32_t aheadFirst_ = 0;
  uint32_t aheadPages_ = 0;
  uint32_t nextInSequence_ = 0;
  std::vector<std::vector<uint8_t>> spareBuffers_;
  std::vector<uint8_t> scrambled_;  // run of pages being written, RC4-encoded
  std::vector<uint8_t> undoBuffer_;
  size_t dirtyCount_ = 0;
  // Originals of pages not journaled in this epoch yet, as they lie on
  // disk (keepOriginal): the journal takes them from here rather than
  // reading the disk again, after a run of small changes most of its pages.
  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> keptOriginals_;
  // Every dirty page, and maybe pages dropped since they were made dirty:
  // a flush after a small change looks at these, not at the whole cache.
  std::vector<uint32_t> dirtyPages_;
  size_t dirtyLimit_ = kDefaultDirtyPageLimit;
  Durability writeBackDurability_ = Durability::Synced;
  Durability durability_ = Durability::Synced;
  int openChanges_ = 0;
  // Pages were written and not synced since.
  bool unsynced_ = false;
  // The current epoch's journal, and which pages of the file as it was when
  // the epoch began are in it.
  std::unique_ptr<PageJournal> journal_;
  std::vector<bool> journaled_;
  // The journal of the last epoch a Deferred flush ended (retired), kept
  // for the next epoch; a Synced flush deletes it.
  std::unique_ptr<PageJournal> spareJournal_;
  std::optional<std::string> damage_;
  std::function<void()> firstChangeCheck_;
  // Read-only, with an unfinished epoch's journal beside the file.
  std::unique_ptr<SavedJournal> originals_;
  // Released pages, for reuse, last released first; by page number,
  // whether a page is among them (it reads as zeros), and whether it was
  // released since the last commit (pages on disk may still lead to it,
  // and its zeroing is still to be committed). Emptying a large table
  // releases tens of thousands of pages at once.
  std::vector<uint32_t> released_;
  std::vector<bool> isReleased_;
  std::vector<bool> releasedUncommitted_;
  // The released pages of a committed epoch not zeroed yet (a flush that
  // failed after the commit record): zeroed before anything else is
  // written.
  std::vector<PageRun> committedZeros_;
  // The journal holds the commit record; it is still to be deleted.
  bool epochCommitted_ = false;
  // Read-only, beside a committed journal: the pages it zeroes.
  std::vector<bool> shownZero_;
};

}  // namespace jet
