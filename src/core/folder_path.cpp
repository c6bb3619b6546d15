/*
 * Trims a stored folder and appends kPathSeparator unless it already ends in either slash; an
 * empty folder yields just the separator.
 */
#include "core/folder_path.h"

#include "core/field_format.h"

namespace core {

std::string folderWithSeparator(const std::string& stored) {
  std::string folder = trimBlanks(stored);
  if (folder.empty() || (folder.back() != '\\' && folder.back() != '/')) folder += kPathSeparator;
  return folder;
}

}  // namespace core
