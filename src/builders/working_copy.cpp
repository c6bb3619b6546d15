#include "builders/working_copy.h"

#include <fcntl.h>
#include <unistd.h>

#include <system_error>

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

// Copies `from` to `to` (replaced when it exists) and waits until the copy
// is on the disk.
void copySynced(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
  if (ec) fileError("Could not copy to", to, ec);
  const int fd = ::open(to.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) fileError("Could not open", to, std::error_code(errno, std::generic_category()));
  try {
    jet::disk::sync(fd, to.string());
  } catch (...) {
    ::close(fd);
    throw;
  }
  ::close(fd);
}

void renameOver(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::rename(from, to, ec);
  if (ec) fileError("Could not rename to", to, ec);
  jet::disk::syncDirectoryOf(to.string());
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
    copySynced(target_, path_);
  } catch (...) {
    removeQuietly(path_);
    throw;
  }
}

WorkingCopy::~WorkingCopy() {
  removeQuietly(path_);
  if (!published_ && !compacted_.empty()) removeQuietly(compacted_);
}

void WorkingCopy::publish(const fs::path& compacted) {
  compacted_ = compacted;
  std::error_code ec;
  fs::remove(compacted_, ec);
  if (ec) fileError("Could not remove", compacted_, ec);
  jet::dao::DBEngine::CompactDatabase(path_.string(), compacted_.string());
  replaceWithChecked(compacted_, target_);
  published_ = true;
}

void replaceWithChecked(const fs::path& compacted, const fs::path& target) {
  const std::vector<std::string> problems = jet::checkDatabase(compacted.string());
  if (!problems.empty()) {
    removeQuietly(compacted);
    throw jet::Error(jet::err::kDatabaseCorrupt,
                     "The compacted file '" + compacted.string() + "' is damaged: " + problems.front());
  }
  renameOver(compacted, target);
}

void replaceWithCopy(const fs::path& from, const fs::path& to) {
  requireFile(from);
  const fs::path temporary = to.parent_path() / (to.filename().string() + ".copying");
  try {
    copySynced(from, temporary);
    renameOver(temporary, to);
  } catch (...) {
    removeQuietly(temporary);
    throw;
  }
}

}  // namespace builders
