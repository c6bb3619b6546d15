// A real FTP server for tests: tests/ftp_server.py (pyftpdlib) started on
// 127.0.0.1 with a free port, a fresh root folder and one user, and stopped
// when the object goes away.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "support/temp_folder.h"

namespace testsupport {

class FtpTestServer {
 public:
  struct Options {
    std::string user = "tester";
    std::string password = "s3cret pass";
    // The root folder; empty makes a fresh temporary one, removed at the end.
    std::filesystem::path root;
    // Further launcher options, e.g. {"--no-mlsd"}, {"--drop-after", "65536"}.
    std::vector<std::string> launcherOptions;
  };

  FtpTestServer() : FtpTestServer(Options()) {}
  // Starts the server and waits for it to listen; throws std::runtime_error
  // when it does not come up within 20 seconds.
  explicit FtpTestServer(Options options);
  ~FtpTestServer();
  FtpTestServer(const FtpTestServer&) = delete;
  FtpTestServer& operator=(const FtpTestServer&) = delete;

  // Stops the server (SIGTERM, then SIGKILL after 10 seconds); the root stays
  // until destruction. Safe to call twice.
  void stop();
  // Stops the server and starts it again on the same port and root, which
  // closes every session it had; with launcher options, those replace the
  // ones it ran with.
  void restart();
  void restart(std::vector<std::string> launcherOptions);

  int port() const { return port_; }
  // "127.0.0.1:<port>", for FtpClient::host.
  std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
  const std::string& user() const { return options_.user; }
  const std::string& password() const { return options_.password; }
  const std::filesystem::path& root() const { return options_.root; }

  // Files under the root, by path relative to it; writing makes folders.
  void writeFile(const std::string& relativePath, const std::string& content) const;
  std::string readFile(const std::string& relativePath) const;
  bool exists(const std::string& relativePath) const;

 private:
  // Starts the launcher on port (0: a free one) and waits for it to listen.
  void launch(int port);

  Options options_;
  // The root when the options named none.
  std::optional<TempFolder> ownRoot_;
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace testsupport
