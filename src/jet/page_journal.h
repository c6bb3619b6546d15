// The rollback journal of a page file: the original images of the pages an
// epoch of writes overwrites, kept beside the database as
// "<database>.bramlo-journal" until the epoch ends (see page_file.h).
//
// Format, little-endian:
//   header (36 bytes): magic "BramloJn", version (u32, 1), page size (u32),
//     the database's length in pages when the epoch began (u32), a nonce
//     (u64) drawn for this journal, a checksum of the 28 bytes before (u64);
//   then records: page number (u32), checksum of nonce, page number and
//     image (u64), the page's image exactly as it lay on disk.
// Two kinds of record carry a page-sized payload in place of an image,
// told apart by a page number no file reaches:
//   kZeroRunsRecord: pages to zero once the epoch commits, as a count (u32)
//     and that many runs (first page u32, pages u32);
//   kCommitRecord: the epoch's pages are all written (the commit point);
//     its payload counts the kZeroRunsRecords before it (u32). From then
//     on a crash rolls forward: opening the file zeroes the runs and
//     deletes the journal, and the images are no longer used.
// The pages let go in an epoch are thus neither journaled nor written
// before the commit: nothing on disk leads to them once it is, and zeroing
// them is the same whether done once or again after a crash.
// A crash while the journal is written leaves a torn tail: the first record
// whose checksum fails, and everything after it, is ignored (no page it
// would restore was overwritten yet). A header that fails means the crash
// came before any page of the database changed, or after the epoch ended
// in a flush that kept the file for the next epoch (retire): such a flush
// ends the epoch by zeroing the header. The next epoch writes its header,
// with a nonce of its own, over the zeros; records of an earlier, longer
// epoch behind its own fail their checksums under the new nonce.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "jet/database.h"

namespace jet {

inline constexpr size_t kJournalHeaderSize = 36;
inline constexpr uint32_t kZeroRunsRecord = 0xFFFFFFFE;
inline constexpr uint32_t kCommitRecord = 0xFFFFFFFF;

// Pages first .. first + count - 1.
struct PageRun {
  uint32_t first;
  uint32_t count;
  friend bool operator==(const PageRun&, const PageRun&) = default;
};

std::string journalPathFor(const std::string& database);

// Writes the journal of the current epoch.
class PageJournal {
 public:
  // Creates (or empties) the journal beside `database` and locks it for as
  // long as this object lives; its header is written with the first
  // writeOut. Error 3043, also when another session holds the journal.
  PageJournal(const std::string& database, uint32_t pageSize, uint32_t originalPageCount);
  // Closes the file and leaves it where it is.
  ~PageJournal();
  PageJournal(const PageJournal&) = delete;
  PageJournal& operator=(const PageJournal&) = delete;

  uint32_t originalPageCount() const { return originalPageCount_; }

  // Adds the original image of `page` as it lies on disk. Records go to the
  // file a megabyte at a time and at the latest in writeOut.
  // REQUIRES: image.size() == the page size.
  void add(uint32_t page, std::span<const uint8_t> image);
  // Writes what was added and, when Synced, waits until it is on the disk
  // (and, the first time, the directory entry too). Error 3043: the records
  // added since the last writeOut are then dropped and must be added again.
  void writeOut(Durability durability);
  // The commit point of the epoch, its pages all written: adds the runs of
  // pages to zero and the commit record, and writes them out (as
  // writeOut). Error 3043: the epoch is then not committed.
  void commit(const std::vector<PageRun>& zeroRuns, Durability durability);
  // The end of the epoch: deletes the journal, when Synced waiting until the
  // directory no longer lists it. Error 3043; calling it again retries.
  void remove(Durability durability);

  // The end of an epoch whose flush does not wait for the disk, keeping
  // the file for the next one (reopen): its header is overwritten with
  // zeros, after which the journal restores nothing (as one whose header
  // failed), and the lock is let go, so that others find it as they would
  // find no journal. Creating and deleting a file for each of hundreds of
  // small flushes costs more than the flushes' writes. Error 3043: the
  // epoch then goes on, and the next writeOut puts the header back first.
  void retire();
  // Begins a new epoch in a retired journal, with a fresh nonce; its
  // header is written with the first writeOut. False, changing nothing,
  // when the file beside the database is no longer this one (another open
  // of the database deleted it as a leftover): a new journal is then
  // needed. Error 3043 when another session holds the journal.
  bool reopen(uint32_t originalPageCount);
  // Deletes a retired journal without waiting for the directory, unless
  // the file beside the database is no longer this one or another session
  // is looking at it (which then deletes it itself). Errors are not
  // raised: a retired journal left behind restores nothing.
  void discard();

 private:
  void startEpoch(uint32_t originalPageCount);
  // Whether the path names the file this object has open.
  bool stillBeside() const;
  void writeBuffered();

  std::string path_;
  int fd_ = -1;
  uint32_t pageSize_;
  uint32_t originalPageCount_;
  uint64_t nonce_;
  std::array<uint8_t, kJournalHeaderSize> header_;
  // Records up to writtenEnd_ reached the file with a successful writeOut.
  uint64_t writtenEnd_ = 0;
  uint64_t end_ = 0;
  std::vector<uint8_t> buffer_;  // records not yet written
  bool unsynced_ = false;
  bool directorySynced_ = false;
  bool removed_ = false;
  // A retire() failed: the header on disk may be lost.
  bool rewriteHeader_ = false;
};

// A journal found beside a database as it is opened: its epoch never ended.
class SavedJournal {
 public:
  // nullptr when no journal lies beside `database`, or when its writer
  // still holds it (an epoch going on in this or another process, not a
  // crash). Error 3043 when it cannot be read.
  static std::unique_ptr<SavedJournal> open(const std::string& database);
  ~SavedJournal();
  SavedJournal(const SavedJournal&) = delete;
  SavedJournal& operator=(const SavedJournal&) = delete;

  // False when the header is incomplete or not a journal's: the database
  // was not touched, and the journal only needs deleting.
  bool complete() const { return complete_; }
  // The epoch committed (see kCommitRecord): the file is to be rolled
  // forward by zeroing zeroRuns(), not back.
  bool committed() const { return committed_; }
  const std::vector<PageRun>& zeroRuns() const { return zeroRuns_; }
  uint32_t pageSize() const { return pageSize_; }
  uint32_t originalPageCount() const { return originalPageCount_; }
  // The pages whose original image survived intact, in page order.
  const std::vector<uint32_t>& pages() const { return pages_; }
  bool holds(uint32_t page) const { return imageAt_.contains(page); }
  // REQUIRES: holds(page), out.size() == pageSize().
  void readImage(uint32_t page, std::span<uint8_t> out) const;
  // Deletes the journal and waits until the directory no longer lists it.
  void remove();

 private:
  SavedJournal(std::string path, int fd);
  void readRecords(uint64_t nonce, uint64_t fileSize);

  std::string path_;
  int fd_;
  bool complete_ = false;
  bool committed_ = false;
  std::vector<PageRun> zeroRuns_;
  uint32_t pageSize_ = 0;
  uint32_t originalPageCount_ = 0;
  std::vector<uint32_t> pages_;
  std::unordered_map<uint32_t, uint64_t> imageAt_;  // page -> offset of its image
};

}  // namespace jet
