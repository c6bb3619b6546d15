// Folders read from the local control database, made ready for appending a
// file name.
#pragma once

#include <string>

namespace core {

#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

// The stored folder without surrounding blanks, followed by kPathSeparator
// unless it already ends in "\" or "/" (then it is used as it is, so a
// Windows-style folder never gets a second separator).
std::string folderWithSeparator(const std::string& stored);

}  // namespace core
