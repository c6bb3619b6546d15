// The small text rules of the FTP client: host texts, remote paths, name
// patterns and size display.
#include <gtest/gtest.h>

#include "platform/ftp/ftp_address.h"
#include "platform/ftp/ftp_client.h"
#include "platform/ftp/name_pattern.h"

namespace platform {
namespace {

TEST(FtpAddressText, ReadsTheHostForms) {
  struct Case {
    const char* text;
    const char* hostPort;  // nullptr: refused
  };
  const Case cases[] = {
      {"ftp.example.com", "ftp.example.com:21"},
      {"ftp.example.com:2121", "ftp.example.com:2121"},
      {"ftp://ftp.example.com/", "ftp.example.com:21"},
      {"  FTP://ftp.example.com:2121/pub/x ", "ftp.example.com:2121"},
      {"ftp://someone@ftp.example.com/", "ftp.example.com:21"},
      {"[::1]:2121", "[::1]:2121"},
      {"", nullptr},
      {"ftp://", nullptr},
      {"host:0", nullptr},
      {"host:65536", nullptr},
      {"host:", nullptr},
      {"host:21x", nullptr},
      {"evil host", nullptr},
      {"host?x=1", nullptr},
      {"[::1", nullptr},
  };
  for (const Case& c : cases) {
    // The trace names the host text in any failure, since the cases share one loop.
    SCOPED_TRACE(c.text);
    std::optional<FtpAddress> address = parseFtpAddress(c.text);
    if (c.hostPort == nullptr) {
      EXPECT_FALSE(address.has_value());
    } else {
      ASSERT_TRUE(address.has_value());
      EXPECT_EQ(address->hostPort(), c.hostPort);
    }
  }
}

// A relative name joins the login folder, doubled and trailing slashes go, an empty path gives the
// folder itself and "/" stays root. In urlPath the leading slash is sent as %2F and blanks, '#'
// and '%' are escaped; true marks a folder and adds a slash, as in "/%2Fup%20dates/", yet root
// stays "/%2F".
TEST(FtpAddressText, MakesAbsolutePathsAndEncodedUrls) {
  EXPECT_EQ(absoluteRemotePath("a.txt", "/"), "/a.txt");
  EXPECT_EQ(absoluteRemotePath("a.txt", "/home/shop"), "/home/shop/a.txt");
  EXPECT_EQ(absoluteRemotePath("/updates//customer/", "/home"), "/updates/customer");
  EXPECT_EQ(absoluteRemotePath("", "/home"), "/home");
  EXPECT_EQ(absoluteRemotePath("/", "/home"), "/");

  EXPECT_EQ(urlPath("/", true), "/%2F");
  EXPECT_EQ(urlPath("/updates/a b#1%.mdb", false), "/%2Fupdates/a%20b%231%25.mdb");
  EXPECT_EQ(urlPath("/up dates", true), "/%2Fup%20dates/");

  // CR, LF and NUL are refused because they would split or cut an FTP command line; blanks pass.
  EXPECT_TRUE(isSafeRemotePath("/a b/c.txt"));
  EXPECT_FALSE(isSafeRemotePath("a.txt\r\nDELE b.txt"));
  EXPECT_FALSE(isSafeRemotePath(std::string("a\0b", 3)));
}

// Matching ignores case, holds at both ends (".part" after ".mdb" fails, as does "abcd" against
// "abc") and lets '?' take one character even where it is several bytes, as in "é". '*' may match
// nothing and must try again after a false start: "abcabd" matches "*abd".
TEST(NamePattern, MatchesStarsAndQuestionMarks) {
  struct Case {
    const char* name;
    const char* pattern;
    bool matches;
  };
  const Case cases[] = {
      {"custUpdate12.mdb", "*.mdb", true},   {"CUSTUPDATE12.MDB", "*.mdb", true},
      {"custUpdate12.mdb.part", "*.mdb", false}, {"a.mdb", "?.mdb", true},
      {"ab.mdb", "?.mdb", false},            {"é.mdb", "?.mdb", true},
      {"S0012_x.WEB", "S*_*.web", true},     {"S0012.WEB", "S*_*.web", false},
      {"anything", "*", true},               {"", "*", true},
      {"abc", "a*b*c*", true},               {"abcabd", "*abd", true},
      {"abc", "abc", true},                  {"abcd", "abc", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " ~ " + c.pattern);
    EXPECT_EQ(matchesNamePattern(c.name, c.pattern), c.matches);
  }
}

// Below 1024 whole bytes are shown, with "1 byte" singular; from there, one decimal in KB, MB or
// GB by powers of 1024, so 1536 / 1024 gives 1.5 KB and 3221225472 / 1024^3 gives 3.0 GB. Negative
// sizes show as 0 bytes.
TEST(FormatSize, UsesBytesThenBinaryUnits) {
  EXPECT_EQ(FtpClient::formatSize(0), "0 bytes");
  EXPECT_EQ(FtpClient::formatSize(1), "1 byte");
  EXPECT_EQ(FtpClient::formatSize(1023), "1023 bytes");
  EXPECT_EQ(FtpClient::formatSize(1024), "1.0 KB");
  EXPECT_EQ(FtpClient::formatSize(1536), "1.5 KB");
  EXPECT_EQ(FtpClient::formatSize(200.0 * 1024 * 1024), "200.0 MB");
  EXPECT_EQ(FtpClient::formatSize(3221225472.0), "3.0 GB");
  EXPECT_EQ(FtpClient::formatSize(-5), "0 bytes");
}

}  // namespace
}  // namespace platform
