// FtpClient against a real FTP server (pyftpdlib on 127.0.0.1).
#include "platform/ftp/ftp_client.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "support/ftp_server.h"
#include "support/pseudo_random.h"
#include "support/temp_folder.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using testsupport::FtpTestServer;
using testsupport::pseudoRandomBytes;

std::string readLocal(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void writeLocal(const fs::path& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string errorOf(const FtpClient& client) {
  return client.lastErrorText() + "(" + std::to_string(client.lastErrorNumber()) + ")";
}

// A local working folder, and a client set up for a server.
class FtpClientTest : public ::testing::Test {
 protected:
  void start(std::vector<std::string> launcherOptions = {}) {
    FtpTestServer::Options options;
    options.launcherOptions = std::move(launcherOptions);
    server_.emplace(options);
    client_.host = server_->host();
    client_.user = server_->user();
    client_.password = server_->password();
  }

  void connect() { ASSERT_TRUE(client_.connect()) << errorOf(client_); }

  // An old file on the server, and a safe replace of it by a local file
  // with newContent set up.
  void prepareSafeReplace(const std::string& newContent) {
    server_->writeFile("mervod_webU.mdb", "the old database");
    connect();
    writeLocal(local_ / "new.mdb", newContent);
    client_.localFile = (local_ / "new.mdb").string();
    client_.remoteFile = "mervod_webU.mdb";
    client_.transferFlag = true;
  }

  // Records every OnTransfer event into events_.
  void recordProgress() {
    client_.OnTransfer = [this] {
      events_.push_back({client_.percentDone(), client_.bytesDone(), client_.bytesTotal()});
    };
  }
  // The events of one transfer of `size` bytes: bytes done only grow,
  // percentages never fall, and only the last event says 100%.
  void expectProgressTo(double size) {
    ASSERT_FALSE(events_.empty());
    for (std::size_t i = 1; i < events_.size(); ++i) {
      EXPECT_GT(events_[i].done, events_[i - 1].done) << "event " << i;
      EXPECT_GE(events_[i].percent, events_[i - 1].percent) << "event " << i;
      EXPECT_LT(events_[i - 1].percent, 100) << "event " << i - 1;
    }
    EXPECT_EQ(events_.back().percent, 100);
    EXPECT_EQ(events_.back().done, size);
    EXPECT_EQ(events_.back().total, size);
    events_.clear();
  }

  struct Event {
    int16_t percent;
    double done;
    double total;
  };
  std::vector<Event> events_;
  testsupport::TempFolder localFolder_;
  fs::path local_ = localFolder_.path();
  std::optional<FtpTestServer> server_;
  FtpClient client_;
};

TEST_F(FtpClientTest, LogsInAndReportsRefusedLoginWithoutThePassword) {
  start();
  for (const std::string& host : {server_->host(), "ftp://" + server_->host() + "/"}) {
    client_.host = host;
    EXPECT_TRUE(client_.connect()) << host << ": " << errorOf(client_);
    EXPECT_TRUE(client_.isConnected());
    EXPECT_EQ(client_.lastErrorNumber(), 0);
    EXPECT_TRUE(client_.disconnect());
    EXPECT_FALSE(client_.isConnected());
  }

  client_.password = "wrong pass";
  EXPECT_FALSE(client_.connect());
  EXPECT_FALSE(client_.isConnected());
  EXPECT_EQ(client_.lastErrorNumber(), 530);
  EXPECT_EQ(client_.lastErrorText().rfind("login incorrect", 0), 0u) << client_.lastErrorText();
  EXPECT_EQ(client_.lastErrorText().find("wrong pass"), std::string::npos);

  // Even an error text that would quote the password does not show it.
  client_.host = "host " + client_.password;
  EXPECT_FALSE(client_.connect());
  EXPECT_NE(client_.lastErrorNumber(), 0);
  EXPECT_NE(client_.lastErrorText().find("not a valid FTP host"), std::string::npos);
  EXPECT_EQ(client_.lastErrorText().find("wrong pass"), std::string::npos) << client_.lastErrorText();
}

TEST_F(FtpClientTest, RefusedConnectionSaysWhereAndWhy) {
  start();
  server_->stop();
  EXPECT_FALSE(client_.connect());
  EXPECT_EQ(client_.lastErrorNumber(), 7);
  EXPECT_EQ(client_.lastErrorText(), "could not connect to " + server_->host() + ": connection refused");
}

TEST_F(FtpClientTest, ConnectTimesOutOnASilentServer) {
  // A listening socket that never answers: the kernel accepts the
  // connection, but no greeting ever comes.
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 4), 0);
  socklen_t length = sizeof address;
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);

  client_.host = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
  client_.user = "tester";
  client_.password = "pw";
  client_.connectTimeoutSeconds = 1;
  EXPECT_FALSE(client_.connect());
  EXPECT_EQ(client_.lastErrorNumber(), 28) << client_.lastErrorText();
  close(listener);
}

TEST_F(FtpClientTest, CallsWithoutSessionOrServerFail) {
  start();
  EXPECT_FALSE(client_.listFiles("/").has_value());
  EXPECT_EQ(client_.lastErrorNumber(), FtpClient::kNotConnected);

  server_->writeFile("a.txt", "abc");
  connect();
  server_->stop();
  EXPECT_FALSE(client_.listFiles("/").has_value());
  EXPECT_NE(client_.lastErrorNumber(), 0);

  client_.remoteFile = "a.txt";
  client_.localFile = (local_ / "a.txt").string();
  EXPECT_FALSE(client_.download());
  EXPECT_NE(client_.lastErrorNumber(), 0);
  EXPECT_TRUE(namesIn(local_).empty());

  writeLocal(local_ / "up.txt", "up");
  client_.localFile = (local_ / "up.txt").string();
  EXPECT_FALSE(client_.upload());
  EXPECT_NE(client_.lastErrorNumber(), 0);
  EXPECT_FALSE(client_.deleteFile("a.txt"));
  EXPECT_NE(client_.lastErrorNumber(), 0);
}

TEST_F(FtpClientTest, LogsInAgainWhenTheServerClosedTheSession) {
  start();
  server_->writeFile("a.txt", "abc");
  connect();
  server_->restart();
  std::optional<FtpListing> listing = client_.listFiles("/");
  ASSERT_TRUE(listing.has_value()) << errorOf(client_);
  EXPECT_EQ(listing->item(1).name, "a.txt");
}

// Listing runs once with MLSD and once with LIST (ls -l lines).
class FtpListingTest : public FtpClientTest, public ::testing::WithParamInterface<bool> {};

TEST_P(FtpListingTest, ListsFoldersPatternsAndEmptyOrMissingFolders) {
  start(GetParam() ? std::vector<std::string>{} : std::vector<std::string>{"--no-mlsd"});
  server_->writeFile("S0012_20251215.WEB", std::string(1234, 'x'));
  server_->writeFile("order with spaces.WEB", "y");
  server_->writeFile("updates/customer/custUpdate1.mdb", "12345");
  server_->writeFile("updates/customer/custUpdate22.MDB", "1");
  server_->writeFile("updates/customer/notes.txt", "n");
  fs::create_directories(server_->root() / "empty");
  // 2024-03-05 14:07:09 UTC; the server reports times in UTC.
  std::tm stamp{};
  stamp.tm_year = 124;
  stamp.tm_mon = 2;
  stamp.tm_mday = 5;
  stamp.tm_hour = 14;
  stamp.tm_min = 7;
  stamp.tm_sec = 9;
  const timeval times[2] = {{timegm(&stamp), 0}, {timegm(&stamp), 0}};
  ASSERT_EQ(utimes((server_->root() / "S0012_20251215.WEB").c_str(), times), 0);
  connect();

  std::optional<FtpListing> root = client_.listFiles("/");
  ASSERT_TRUE(root.has_value()) << errorOf(client_);
  ASSERT_EQ(root->count(), 4);
  std::map<std::string, FtpEntry> byName;
  for (int i = 1; i <= root->count(); ++i) byName[root->item(i).name] = root->item(i);
  ASSERT_EQ(byName.count("S0012_20251215.WEB"), 1u);
  EXPECT_FALSE(byName["S0012_20251215.WEB"].isFolder);
  EXPECT_EQ(byName["S0012_20251215.WEB"].size, 1234);
  // ls -l shows the year alone for a date this old; MLSD gives the time.
  EXPECT_EQ(byName["S0012_20251215.WEB"].dateText, GetParam() ? "2024-03-05 14:07" : "2024-03-05");
  EXPECT_EQ(byName.count("order with spaces.WEB"), 1u);
  EXPECT_TRUE(byName["updates"].isFolder);
  EXPECT_TRUE(byName["empty"].isFolder);
  EXPECT_THROW(root->item(5), std::out_of_range);

  std::optional<FtpListing> sub = client_.listFiles("/updates/customer/");
  ASSERT_TRUE(sub.has_value()) << errorOf(client_);
  EXPECT_EQ(sub->count(), 3);

  std::optional<FtpListing> matched = client_.listFiles("/updates/customer/*.mdb");
  ASSERT_TRUE(matched.has_value()) << errorOf(client_);
  std::vector<std::string> names;
  for (const FtpEntry& entry : *matched) names.push_back(entry.name);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"custUpdate1.mdb", "custUpdate22.MDB"}));

  std::optional<FtpListing> one = client_.listFiles("/updates/customer/custUpdate?.mdb");
  ASSERT_TRUE(one.has_value());
  ASSERT_EQ(one->count(), 1);
  EXPECT_EQ(one->item(1).name, "custUpdate1.mdb");

  EXPECT_FALSE(client_.listFiles("/empty").has_value());
  EXPECT_EQ(client_.lastErrorNumber(), 0);
  EXPECT_FALSE(client_.listFiles("/updates/customer/*.zip").has_value());
  EXPECT_EQ(client_.lastErrorNumber(), 0);

  EXPECT_FALSE(client_.listFiles("/missing/").has_value());
  EXPECT_EQ(client_.lastErrorNumber(), 550) << client_.lastErrorText();
  EXPECT_FALSE(client_.lastErrorText().empty());
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutMlsd, FtpListingTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Mlsd" : "List"; });

// Uploads run once as a direct write and once as a safe replace.
class FtpUploadTest : public FtpClientTest, public ::testing::WithParamInterface<bool> {};

TEST_P(FtpUploadTest, StoresNewAndReplacesWithProgressTo100) {
  start();
  server_->writeFile("site/db file.mdb", "old content");
  connect();
  recordProgress();
  client_.transferFlag = GetParam();

  const std::string big = pseudoRandomBytes(3 * 1024 * 1024 + 17);
  writeLocal(local_ / "big.bin", big);
  client_.localFile = (local_ / "big.bin").string();
  client_.remoteFile = "/site/db file.mdb";
  ASSERT_TRUE(client_.upload()) << errorOf(client_);
  EXPECT_EQ(client_.lastErrorNumber(), 0);
  EXPECT_TRUE(server_->readFile("site/db file.mdb") == big);
  expectProgressTo(static_cast<double>(big.size()));

  // A bare name is relative to the login folder; an empty file still ends
  // with a 100% event.
  writeLocal(local_ / "empty.txt", "");
  client_.localFile = (local_ / "empty.txt").string();
  client_.remoteFile = "new empty.txt";
  ASSERT_TRUE(client_.upload()) << errorOf(client_);
  EXPECT_TRUE(server_->exists("new empty.txt"));
  EXPECT_EQ(server_->readFile("new empty.txt"), "");
  expectProgressTo(0);

  EXPECT_EQ(namesIn(server_->root() / "site"), std::vector<std::string>{"db file.mdb"});

  client_.localFile = (local_ / "missing.bin").string();
  EXPECT_FALSE(client_.upload());
  EXPECT_EQ(client_.lastErrorNumber(), 26);
  EXPECT_NE(client_.lastErrorText().find("missing.bin"), std::string::npos);

  client_.localFile = (local_ / "big.bin").string();
  client_.remoteFile = "/no such folder/x.mdb";
  EXPECT_FALSE(client_.upload());
  EXPECT_EQ(client_.lastErrorNumber(), 550) << client_.lastErrorText();
  client_.remoteFile = "/site/";
  EXPECT_FALSE(client_.upload());
  EXPECT_NE(client_.lastErrorNumber(), 0);
  EXPECT_EQ(namesIn(server_->root() / "site"), std::vector<std::string>{"db file.mdb"});
}

INSTANTIATE_TEST_SUITE_P(DirectAndSafe, FtpUploadTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "SafeReplace" : "Direct"; });

TEST_F(FtpClientTest, SafeReplaceKeepsTheOldFileWhenTheConnectionDrops) {
  start({"--drop-after", "262144"});
  prepareSafeReplace(pseudoRandomBytes(2 * 1024 * 1024));

  EXPECT_FALSE(client_.upload());
  EXPECT_NE(client_.lastErrorNumber(), 0);
  EXPECT_TRUE(server_->readFile("mervod_webU.mdb") == "the old database");
  // The temporary file is gone: the client removed it over a new connection.
  EXPECT_EQ(namesIn(server_->root()), std::vector<std::string>{"mervod_webU.mdb"});

  // The session carries on once the server lets transfers through.
  writeLocal(local_ / "small.mdb", "small");
  client_.localFile = (local_ / "small.mdb").string();
  ASSERT_TRUE(client_.upload()) << errorOf(client_);
  EXPECT_EQ(server_->readFile("mervod_webU.mdb"), "small");
}

TEST_F(FtpClientTest, SafeReplaceKeepsTheOldFileWhenTheServerHoldsLessThanSent) {
  start({"--lose-last-byte"});
  prepareSafeReplace("the new database");

  EXPECT_FALSE(client_.upload());
  EXPECT_EQ(client_.lastErrorNumber(), 18);
  EXPECT_NE(client_.lastErrorText().find("15 of 16 bytes"), std::string::npos) << client_.lastErrorText();
  EXPECT_EQ(server_->readFile("mervod_webU.mdb"), "the old database");
  EXPECT_EQ(namesIn(server_->root()), std::vector<std::string>{"mervod_webU.mdb"});
}

// A safe replace against servers that refuse one of its commands or lose the
// connection between its steps. Whatever happens, the target holds either the
// old file or the whole new one, and the new one only when upload() says so.
struct RefusingServerCase {
  const char* name;
  std::vector<std::string> launcherOptions;
  bool succeeds;
  // Files left beside the target where the server refuses to delete them.
  std::vector<std::string> leftOver;
};

void PrintTo(const RefusingServerCase& c, std::ostream* os) { *os << c.name; }

class SafeReplaceRefusalTest : public FtpClientTest,
                               public ::testing::WithParamInterface<RefusingServerCase> {};

TEST_P(SafeReplaceRefusalTest, NeverLosesTheLiveFile) {
  const RefusingServerCase& c = GetParam();
  start(c.launcherOptions);
  prepareSafeReplace("the new database");

  EXPECT_EQ(client_.upload(), c.succeeds) << errorOf(client_);
  EXPECT_EQ(server_->readFile("mervod_webU.mdb"), c.succeeds ? "the new database" : "the old database");
  EXPECT_EQ(client_.lastErrorNumber() == 0, c.succeeds) << errorOf(client_);
  std::vector<std::string> expected = c.leftOver;
  expected.push_back("mervod_webU.mdb");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(namesIn(server_->root()), expected);
}

// pyftpdlib counts commands over the server's whole run: the safe replace
// sends SIZE for "name.previous" first, then for "name.part"; its first
// RNTO moves "name.part" onto the target, the second the target aside, the
// third "name.part" onto the target again, the fourth the target back.
const RefusingServerCase kRefusingServers[] = {
    {"RenameOntoExistingRefused", {"--refuse-rename-onto-existing"}, true, {}},
    {"RenameRefused", {"--refuse", "RNFR"}, false, {}},
    {"RenameAndDeleteRefused", {"--refuse", "RNFR", "--refuse", "DELE"}, false, {"mervod_webU.mdb.part"}},
    {"RenameOntoExistingAndDeleteRefused",
     {"--refuse-rename-onto-existing", "--refuse", "DELE"}, true, {"mervod_webU.mdb.previous"}},
    {"NoSizeCommand", {"--no-size"}, true, {}},
    {"NoSizeCommandAndShortFile", {"--no-size", "--lose-last-byte"}, false, {}},
    {"DroppedAtStore", {"--drop-at", "STOR:1"}, false, {}},
    {"DroppedAtSizeCheck", {"--drop-at", "SIZE:2"}, false, {}},
    {"DroppedAtRename", {"--drop-at", "RNTO:1"}, true, {}},
    {"DroppedMovingTheTargetAside", {"--refuse-rename-onto-existing", "--drop-at", "RNTO:2"}, false, {}},
    {"DroppedMovingTheUploadIn", {"--refuse-rename-onto-existing", "--drop-at", "RNTO:3"}, false, {}},
    // The stale copy stays until the next safe replace removes it.
    {"DroppedDeletingTheOldFile",
     {"--refuse-rename-onto-existing", "--drop-at", "DELE:1"}, true, {"mervod_webU.mdb.previous"}},
};

INSTANTIATE_TEST_SUITE_P(Servers, SafeReplaceRefusalTest, ::testing::ValuesIn(kRefusingServers),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FtpClientTest, SafeReplaceCutOffForGoodLeavesTheOldFileForTheNextOne) {
  // The server goes away once the live file has stepped aside and before
  // the new one has taken its name.
  start({"--refuse-rename-onto-existing", "--halt-at", "RNTO:3"});
  prepareSafeReplace("the new database");

  EXPECT_FALSE(client_.upload());
  EXPECT_NE(client_.lastErrorNumber(), 0);
  EXPECT_FALSE(server_->exists("mervod_webU.mdb"));
  EXPECT_EQ(server_->readFile("mervod_webU.mdb.previous"), "the old database");

  // Back with a server that refuses every delete: the old file is put back
  // before anything else, so it is in place even though this upload fails.
  server_->restart({"--refuse", "DELE", "--lose-last-byte"});
  EXPECT_FALSE(client_.upload());
  EXPECT_EQ(server_->readFile("mervod_webU.mdb"), "the old database");
  EXPECT_FALSE(server_->exists("mervod_webU.mdb.previous"));

  server_->restart({});
  ASSERT_TRUE(client_.upload()) << errorOf(client_);
  EXPECT_EQ(server_->readFile("mervod_webU.mdb"), "the new database");
  EXPECT_EQ(namesIn(server_->root()), std::vector<std::string>{"mervod_webU.mdb"});
}

TEST_F(FtpClientTest, ErrorTextsHideThePasswordOnlyWhereTheServerQuotesItAsAWord) {
  // The server quotes each refused path back. With the password "p", the
  // path "/ship/p" in its reply is masked; the same path in our own text,
  // and "p" inside "ship" or "upload", are not.
  FtpTestServer::Options options;
  options.password = "p";
  options.launcherOptions = {"--refuse", "DELE", "--refuse", "STOR"};
  server_.emplace(options);
  client_.host = server_->host();
  client_.user = server_->user();
  client_.password = "p";
  connect();

  EXPECT_FALSE(client_.deleteFile("/ship/p"));
  EXPECT_EQ(client_.lastErrorText(), "could not delete /ship/p: /ship/***: Permission denied.");

  writeLocal(local_ / "upload.txt", "u");
  client_.localFile = (local_ / "upload.txt").string();
  client_.remoteFile = "/ship/upload.txt";
  EXPECT_FALSE(client_.upload());
  EXPECT_EQ(client_.lastErrorText(),
            "could not upload /ship/upload.txt: /ship/upload.txt: Permission denied.");
}

TEST_F(FtpClientTest, DownloadsWholeFilesOnly) {
  start();
  const std::string content = pseudoRandomBytes(2 * 1024 * 1024 + 5);
  server_->writeFile("in/C000123 x.WEB", content);
  connect();
  recordProgress();

  client_.remoteFile = "/in/C000123 x.WEB";
  client_.localFile = (local_ / "C000123 x.rmt").string();
  ASSERT_TRUE(client_.download()) << errorOf(client_);
  EXPECT_TRUE(readLocal(local_ / "C000123 x.rmt") == content);
  expectProgressTo(static_cast<double>(content.size()));

  // A failed download leaves an existing local file as it was and no
  // partial file beside it.
  writeLocal(local_ / "keep.rmt", "keep me");
  client_.remoteFile = "/in/missing.WEB";
  client_.localFile = (local_ / "keep.rmt").string();
  EXPECT_FALSE(client_.download());
  EXPECT_EQ(client_.lastErrorNumber(), 550) << client_.lastErrorText();
  EXPECT_EQ(readLocal(local_ / "keep.rmt"), "keep me");
  EXPECT_EQ(namesIn(local_), (std::vector<std::string>{"C000123 x.rmt", "keep.rmt"}));

  client_.remoteFile = "/in/C000123 x.WEB";
  client_.localFile = (local_ / "no such folder" / "x.rmt").string();
  EXPECT_FALSE(client_.download());
  EXPECT_EQ(client_.lastErrorNumber(), 23);
}

TEST_F(FtpClientTest, DroppedDownloadLeavesNoPartialFile) {
  start({"--drop-after", "262144"});
  server_->writeFile("order.WEB", pseudoRandomBytes(2 * 1024 * 1024));
  connect();
  writeLocal(local_ / "order.rmt", "earlier copy");
  client_.remoteFile = "order.WEB";
  client_.localFile = (local_ / "order.rmt").string();

  EXPECT_FALSE(client_.download());
  EXPECT_NE(client_.lastErrorNumber(), 0);
  EXPECT_EQ(readLocal(local_ / "order.rmt"), "earlier copy");
  EXPECT_EQ(namesIn(local_), std::vector<std::string>{"order.rmt"});
}

TEST_F(FtpClientTest, StalledTransferTimesOut) {
  start({"--stall-after", "65536"});
  server_->writeFile("slow.bin", pseudoRandomBytes(1024 * 1024));
  client_.stallTimeoutSeconds = 1;
  connect();
  client_.remoteFile = "slow.bin";
  client_.localFile = (local_ / "slow.bin").string();

  EXPECT_FALSE(client_.download());
  EXPECT_EQ(client_.lastErrorNumber(), 28) << client_.lastErrorText();
  EXPECT_TRUE(namesIn(local_).empty());
}

TEST_F(FtpClientTest, DeletesPresentFilesAndReportsMissingOnes) {
  start();
  server_->writeFile("updates/customer/custUpdate7.mdb", "x");
  server_->writeFile("order one.WEB", "y");
  connect();

  client_.remoteFile = "/updates/customer/custUpdate7.mdb";
  EXPECT_TRUE(client_.deleteFile(client_.remoteFile)) << errorOf(client_);
  EXPECT_FALSE(server_->exists("updates/customer/custUpdate7.mdb"));
  EXPECT_TRUE(client_.deleteFile("order one.WEB")) << errorOf(client_);
  EXPECT_FALSE(server_->exists("order one.WEB"));

  EXPECT_FALSE(client_.deleteFile("order one.WEB"));
  EXPECT_EQ(client_.lastErrorNumber(), 550);
  EXPECT_NE(client_.lastErrorText().find("order one.WEB"), std::string::npos);

  // A line break cannot smuggle a second command into the session.
  server_->writeFile("victim.txt", "v");
  EXPECT_FALSE(client_.deleteFile("x\r\nDELE /victim.txt"));
  EXPECT_TRUE(server_->exists("victim.txt"));
}

}  // namespace
}  // namespace platform
