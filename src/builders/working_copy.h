// How a builder changes an update database without ever leaving it half
// written. The build fills a private copy of the file; publish() compacts
// the copy into a temporary file beside the target, checks the result and
// only then renames it over the target. Until that rename the target stays
// as it was, byte for byte, whatever failed; the rename itself replaces the
// name in one step, so a reader finds the old file or the new one, never a
// missing or partial one.
// The private copy is scratch: nothing waits for it to reach the disk,
// since after a system crash it is only a leftover the next build
// overwrites. The compacted file is synced before it takes the target's
// name.
#pragma once

#include <filesystem>
#include <future>
#include <memory>

#include "jet/dao.h"

namespace builders {

class WorkingCopy {
 public:
  // Copies `target` to "<stem>.building<extension>" beside it (a leftover
  // of an interrupted build is overwritten). Error 3024 naming the target
  // when it does not exist, 3043 when the copy fails.
  explicit WorkingCopy(std::filesystem::path target);
  // Removes the working copy and, unless published, the compacted file.
  ~WorkingCopy();
  WorkingCopy(const WorkingCopy&) = delete;
  WorkingCopy& operator=(const WorkingCopy&) = delete;

  // The file the build fills, and a handle on it that writes without
  // waiting for the disk.
  const std::filesystem::path& path() const { return path_; }
  std::shared_ptr<jet::dao::Database> open() const;
  const std::filesystem::path& target() const { return target_; }

  // Compacts the working copy into `compacted` (a file of that name left by
  // an earlier run is removed first), checks it with the engine's consistency
  // check, and renames it over the target, syncing the folder. Raises
  // jet::Error with the step's error (3049 naming the problem when the check
  // fails); the target is then untouched.
  // REQUIRES: no database on path() is open; `compacted` lies in the
  // target's folder.
  void publish(const std::filesystem::path& compacted);

 private:
  std::filesystem::path target_;
  std::filesystem::path path_;
  std::filesystem::path compacted_;
  bool published_ = false;
};

// Whether renaming a file into place waits until the folder records it:
// Later leaves that to the next sync of the folder (a replaceWithCopy or
// StagedCopy commit in the same folder), for a file that is as good to a
// reader after a system crash under its old content as under its new.
enum class FolderSync { Now, Later };

// Checks the compacted file `compacted` with the engine's consistency check
// while its data is synced, and renames it over `target`, syncing the
// folder as `sync` says. When the check fails, `compacted` is removed and
// jet::Error 3049 raised naming the problem, and when the sync fails, it is
// removed and 3043 raised; the target is then untouched.
// REQUIRES: no database on either file is open; both lie in one folder.
void replaceWithChecked(const std::filesystem::path& compacted, const std::filesystem::path& target,
                        FolderSync sync = FolderSync::Now);

// Replaces `to` by a complete copy of `from`: the bytes go to a temporary
// file beside `to` and are synced, the temporary file takes the name `to`
// by a rename, and the folder is synced. On failure (jet::Error 3024 or
// 3043 naming the file) `to` is as it was and the temporary file is gone.
void replaceWithCopy(const std::filesystem::path& from, const std::filesystem::path& to);

// replaceWithCopy in two halves, so that other work can go on while the
// bytes are copied: the constructor opens `from` and starts copying it in
// the background to a temporary file beside `to`; commit() waits for the
// copy and renames it over `to`. `from` may be renamed or removed once the
// constructor has returned: the copy reads the file it opened. Destroyed
// without a commit, the copy is waited for and removed, `to` untouched.
class StagedCopy {
 public:
  // Error 3024 when `from` does not exist, 3043 when it or the temporary
  // file cannot be opened.
  StagedCopy(const std::filesystem::path& from, std::filesystem::path to);
  ~StagedCopy();
  StagedCopy(const StagedCopy&) = delete;
  StagedCopy& operator=(const StagedCopy&) = delete;

  // Raises what the copy met (3043 naming the file); `to` is then as it was.
  void commit();

 private:
  std::filesystem::path to_;
  std::filesystem::path temporary_;
  std::future<void> copying_;
  bool committed_ = false;
};

}  // namespace builders
