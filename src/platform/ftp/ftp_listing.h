// The entries of one remote folder listing, counted from 1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/ftp/ftp_entry.h"

namespace platform {

class FtpListing {
 public:
  // The count is a 16-bit integer, so a listing holds at most this many
  // entries; FtpClient::listFiles fails rather than cut a longer one.
  static constexpr std::size_t kMaxCount = 32767;

  // REQUIRES: entries.size() <= kMaxCount.
  explicit FtpListing(std::vector<FtpEntry> entries) : entries_(std::move(entries)) {
    if (entries_.size() > kMaxCount) throw std::length_error("FtpListing: too many entries");
  }

  int16_t count() const { return static_cast<int16_t>(entries_.size()); }

  // REQUIRES: 1 <= i <= count(); otherwise throws std::out_of_range.
  const FtpEntry& item(int i) const {
    if (i < 1 || i > count()) {
      throw std::out_of_range("FtpListing::item(" + std::to_string(i) + ") with count " +
                              std::to_string(count()));
    }
    return entries_[static_cast<std::size_t>(i - 1)];
  }

  // Listing order, for range-for loops.
  std::vector<FtpEntry>::const_iterator begin() const { return entries_.begin(); }
  std::vector<FtpEntry>::const_iterator end() const { return entries_.end(); }

 private:
  std::vector<FtpEntry> entries_;
};

}  // namespace platform
