/*
 * Tests the reading of single listing lines into FtpEntry values: ls -l and IIS/DOS lines through
 * parseListLine, which takes a fixed today, and MLSD fact lines through parseMlsdLine. Each case
 * pairs a line with the whole entry expected, or with nullopt for a line that is skipped, and the
 * entries are compared as a whole.
 */
#include "platform/ftp/listing_line.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

// A fixed today makes year-less ls -l dates resolve the same on every run: Dec 20 falls back to
// 2024-12-20, while Dec 16, one day ahead, still stays in 2025.
const CalendarDate kToday{2025, 12, 15};

struct ListCase {
  const char* line;
  // nullopt means the line yields no entry at all, not an empty one.
  std::optional<FtpEntry> expected;
};

// Lines as real servers send them: ls -l from Unix servers (with and
// without a group column, symlinks, recent and old dates), IIS/DOS
// listings, and lines that are not entries.
const ListCase kListCases[] = {
    {"-rw-r--r--   1 ftp      ftp          1234 Dec 15 03:00 S0012_20251215_0300.WEB",
     FtpEntry{false, 1234, "2025-12-15 03:00", "S0012_20251215_0300.WEB"}},
    {"drwxr-xr-x   2 ftp      ftp          4096 Nov  2  2024 updates",
     FtpEntry{true, 0, "2024-11-02", "updates"}},
    {"-rw-r--r--   1 1001     1001   3221225472 Jan  1 00:00 big file.mdb",
     FtpEntry{false, 3221225472.0, "2025-01-01 00:00", "big file.mdb"}},
    // A date after today without a year is from last year.
    {"-rw-r--r--   1 ftp ftp 5 Dec 20 10:30 x.txt", FtpEntry{false, 5, "2024-12-20 10:30", "x.txt"}},
    {"-rw-r--r--   1 ftp ftp 5 Dec 16 10:30 tz.txt", FtpEntry{false, 5, "2025-12-16 10:30", "tz.txt"}},
    // No group column, as some servers print.
    {"-rw-r--r-- 1 owner 777 Mar  3 09:05 no group.txt",
     FtpEntry{false, 777, "2025-03-03 09:05", "no group.txt"}},
    {"lrwxrwxrwx   1 ftp ftp 11 Feb 28 12:00 latest -> v2/latest.mdb",
     FtpEntry{false, 11, "2025-02-28 12:00", "latest"}},
    {"-rw-r--r--   1 ftp ftp 10 Oct 10 10:10  leading blank.txt\r",
     FtpEntry{false, 10, "2025-10-10 10:10", " leading blank.txt"}},
    {"12-15-25  03:00AM                 1234 C000123.WEB",
     FtpEntry{false, 1234, "2025-12-15 03:00", "C000123.WEB"}},
    {"01-02-99  12:30PM       <DIR>          old stuff",
     FtpEntry{true, 0, "1999-01-02 12:30", "old stuff"}},
    {"07-04-2024  12:05AM           0 empty.txt", FtpEntry{false, 0, "2024-07-04 00:05", "empty.txt"}},
    {"07-04-24  23:59                 42 clock24.txt",
     FtpEntry{false, 42, "2024-07-04 23:59", "clock24.txt"}},
    {"total 48", std::nullopt},
    {"", std::nullopt},
    {"\r", std::nullopt},
    {"drwxr-xr-x   2 ftp ftp 4096 Dec  1 10:00 .", std::nullopt},
    {"drwxr-xr-x   2 ftp ftp 4096 Dec  1 10:00 ..", std::nullopt},
    {"-rw-r--r--   1 ftp ftp 12 Foo 15 03:00 bad month", std::nullopt},
    {"-rw-r--r--   1 ftp ftp 12 Dec 15 03:00", std::nullopt},
    {"-rw-r--r--   1 ftp ftp 12 Dec 45 03:00 bad day", std::nullopt},
    {"13-15-25  03:00AM  1234 bad month", std::nullopt},
    {"12-15-25  13:00PM  1234 bad clock", std::nullopt},
    {"12-15-25  03:00AM  12x4 bad size", std::nullopt},
    {"550 No files found", std::nullopt},
    {"garbage", std::nullopt},
};

// Folders and <DIR> lines get size 0; a time shows as "YYYY-MM-DD HH:MM", or only the date where
// ls -l prints a year. DOS clocks are turned to 24 hours (12:05AM gives 00:05), and two-digit
// years 99 and 25 give 1999 and 2025. A symlink keeps only its own name, a trailing \r is dropped,
// and a leading blank in a name is kept. Totals, "." and "..", a bad month, day, clock or size, a
// missing name and reply lines give nullopt.
TEST(ListLine, ParsesUnixAndDosLinesAndSkipsTheRest) {
  for (const ListCase& c : kListCases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(parseListLine(c.line, kToday), c.expected);
  }
}

// Fact names match in any case. The modify time loses its seconds and any fraction, and one that
// cannot be read leaves the date empty. A symlink type counts as a file. cdir and pdir entries,
// lines without a type and lines without a name are skipped.
TEST(ListLine, ParsesMlsdFacts) {
  const ListCase cases[] = {
      {"type=file;size=1234;modify=20251215030005;perm=r; a b.mdb",
       FtpEntry{false, 1234, "2025-12-15 03:00", "a b.mdb"}},
      {"Type=dir;Sizd=4096;Modify=20240102103000.123; updates",
       FtpEntry{true, 0, "2024-01-02 10:30", "updates"}},
      {"type=OS.unix=slink:/x;size=5; link", FtpEntry{false, 5, "", "link"}},
      {"type=file;modify=bogus; nodate.txt", FtpEntry{false, 0, "", "nodate.txt"}},
      {"type=cdir;modify=20240102103000; .", std::nullopt},
      {"type=pdir;modify=20240102103000; ..", std::nullopt},
      {"size=12; untyped", std::nullopt},
      {"type=file;size=12;", std::nullopt},
      {"", std::nullopt},
  };
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(parseMlsdLine(c.line), c.expected);
  }
}

}  // namespace
}  // namespace platform
