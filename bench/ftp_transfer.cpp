// Upload and download throughput of FtpClient against the curl command-line
// tool, over loopback, in the same run against the same server.
//
// Usage: bench_ftp_transfer HOST:PORT USER PASSWORD [MEGABYTES] [ROUNDS]
// (bench/ftp_transfer.sh starts a server and runs this.) The password is
// read from the BENCH_FTP_PASSWORD environment variable when the argument
// is "-". Each transfer is timed ROUNDS times, alternating our client and
// curl, and the best time of each counts. Prints seconds, MB/s and the
// ratio ours/curl per direction (below 1.0 means ours is faster). The safe
// replace upload (temporary name, size check, rename) is timed too and
// compared with curl's plain upload.
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/ftp/ftp_client.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

double secondsFor(const std::function<void()>& run) {
  auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void writeTestFile(const fs::path& path, std::size_t megabytes) {
  std::ofstream out(path, std::ios::binary);
  std::vector<char> block(1 << 20);
  uint32_t state = 2463534242u;
  for (std::size_t mb = 0; mb < megabytes; ++mb) {
    for (char& byte : block) {
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      byte = static_cast<char>(state);
    }
    out.write(block.data(), static_cast<std::streamsize>(block.size()));
  }
  if (!out) throw std::runtime_error("could not write " + path.string());
}

// Runs curl with its login in a config file (never on the command line).
void runCurl(const fs::path& config, const std::vector<std::string>& arguments) {
  std::vector<std::string> all = {"curl", "--silent", "--show-error", "--config", config.string()};
  all.insert(all.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& argument : all) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, "curl", nullptr, nullptr, argv.data(), environ) != 0) {
    throw std::runtime_error("could not start curl");
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("curl failed");
}

void require(bool ok, const platform::FtpClient& client, const char* what) {
  if (!ok) {
    throw std::runtime_error(std::string(what) + " failed: " + client.lastErrorText() + "(" +
                             std::to_string(client.lastErrorNumber()) + ")");
  }
}

void report(const char* what, double ours, double curl, double megabytes) {
  std::printf("%-22s ours %7.3f s (%7.1f MB/s)   curl %7.3f s (%7.1f MB/s)   ratio %.2f\n", what,
              ours, megabytes / ours, curl, megabytes / curl, ours / curl);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s HOST:PORT USER PASSWORD|- [MEGABYTES] [ROUNDS]\n", argv[0]);
    return 2;
  }
  const std::string host = argv[1];
  const std::string user = argv[2];
  std::string password = argv[3];
  if (password == "-") {
    const char* fromEnvironment = std::getenv("BENCH_FTP_PASSWORD");
    password = fromEnvironment ? fromEnvironment : "";
  }
  const std::size_t megabytes = argc > 4 ? std::stoul(argv[4]) : 200;
  const int rounds = argc > 5 ? std::stoi(argv[5]) : 3;

  std::string pattern = (fs::temp_directory_path() / "bramlo-ftp-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return 1;
  const fs::path work = pattern;
  try {
    const fs::path source = work / "source.bin";
    const fs::path config = work / "curl.config";
    writeTestFile(source, megabytes);
    {
      std::ofstream out(config);
      out << "user = \"" << user << ":" << password << "\"\n";
    }
    fs::permissions(config, fs::perms::owner_read | fs::perms::owner_write);
    const std::string url = "ftp://" + host + "/";

    platform::FtpClient client;
    client.host = host;
    client.user = user;
    client.password = password;
    require(client.connect(), client, "connect");

    double oursUp = 1e9, curlUp = 1e9, oursSafe = 1e9, oursDown = 1e9, curlDown = 1e9;
    auto oursUpload = [&] {
      client.localFile = source.string();
      client.remoteFile = "/ours.bin";
      client.transferFlag = false;
      oursUp = std::min(oursUp, secondsFor([&] { require(client.upload(), client, "upload"); }));
    };
    auto curlUpload = [&] {
      curlUp = std::min(curlUp, secondsFor([&] {
        runCurl(config, {"--upload-file", source.string(), url + "curl.bin"});
      }));
    };
    auto oursDownload = [&] {
      client.remoteFile = "/ours.bin";
      client.localFile = (work / "ours.down").string();
      oursDown = std::min(oursDown, secondsFor([&] { require(client.download(), client, "download"); }));
    };
    auto curlDownload = [&] {
      curlDown = std::min(curlDown, secondsFor([&] {
        runCurl(config, {"--output", (work / "curl.down").string(), url + "curl.bin"});
      }));
    };
    for (int round = 0; round < rounds; ++round) {
      // Who goes first alternates, so neither side always meets a page
      // cache the other has just filled.
      bool oursFirst = round % 2 == 0;
      if (oursFirst) oursUpload();
      curlUpload();
      if (!oursFirst) oursUpload();
      client.localFile = source.string();
      client.remoteFile = "/safe.bin";
      client.transferFlag = true;
      oursSafe = std::min(oursSafe, secondsFor([&] { require(client.upload(), client, "safe upload"); }));
      if (oursFirst) oursDownload();
      curlDownload();
      if (!oursFirst) oursDownload();
      if (fs::file_size(work / "ours.down") != fs::file_size(source) ||
          fs::file_size(work / "curl.down") != fs::file_size(source)) {
        throw std::runtime_error("a download came back with the wrong size");
      }
    }
    require(client.disconnect(), client, "disconnect");

    const auto mb = static_cast<double>(megabytes);
    std::printf("FTP transfer of %zu MB over loopback, best of %d rounds\n", megabytes, rounds);
    report("upload", oursUp, curlUp, mb);
    report("upload (safe replace)", oursSafe, curlUp, mb);
    report("download", oursDown, curlDown, mb);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "bench_ftp_transfer: %s\n", failure.what());
    fs::remove_all(work);
    return 1;
  }
  fs::remove_all(work);
  return 0;
}
