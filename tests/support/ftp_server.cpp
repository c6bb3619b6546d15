/*
 * Starts the Python FTP launcher as a child process, finds out which port it listens on, and stops
 * it again by signal. The constructor fills an empty root with a TempFolder the object owns, then
 * calls launch(0). launch spawns the launcher with its stdout on a pipe and blocks until the
 * launcher writes its READY line. restart() calls stop() and then launch() on the remembered port.
 * The file helpers read and write the root folder directly, not through FTP, so a test can set up
 * or check what the server sees.
 */
#include "support/ftp_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

// The process environment, handed to posix_spawn so the launcher runs with the test's own
// variables, TMPDIR included.
extern char** environ;

namespace testsupport {
namespace {

constexpr const char* kPython = "/usr/bin/python3";

// Reads the launcher's "READY <port>" line from fd, waiting at most
// timeoutMs in all.
int readReadyPort(int fd, int timeoutMs) {
  std::string line;
  // One deadline for the whole line, so several short reads together still wait at most timeoutMs.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (line.find('\n') == std::string::npos) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd waiting{fd, POLLIN, 0};
    // The left <= 0 test comes first because poll treats a negative timeout as "wait forever".
    if (left.count() <= 0 || poll(&waiting, 1, static_cast<int>(left.count())) <= 0) {
      throw std::runtime_error("FTP test server did not report ready; got \"" + line + "\"");
    }
    char buffer[256];
    ssize_t count = read(fd, buffer, sizeof buffer);
    // A read of 0 is end of file: the launcher closed its stdout, which here means it exited.
    if (count <= 0) throw std::runtime_error("FTP test server exited before ready; got \"" + line + "\"");
    // A read may bring more than one line; atoi below stops at the first non-digit, so text after
    // the number is ignored.
    line.append(buffer, static_cast<std::size_t>(count));
  }
  if (line.rfind("READY ", 0) != 0) throw std::runtime_error("unexpected FTP test server line: " + line);
  // Skips the six characters of "READY ": "READY 2121\n" gives 2121.
  return std::atoi(line.c_str() + 6);
}

}  // namespace

FtpTestServer::FtpTestServer(Options options) : options_(std::move(options)) {
  // ownRoot_ keeps the temporary root alive exactly as long as the server object.
  if (options_.root.empty()) options_.root = ownRoot_.emplace().path();
  launch(0);
}

void FtpTestServer::restart() {
  stop();
  // port_ still holds the old port because stop() does not reset it, so host() stays valid across
  // a restart.
  launch(port_);
}

void FtpTestServer::restart(std::vector<std::string> launcherOptions) {
  // Replaces the earlier launcher options outright; nothing is appended to them.
  options_.launcherOptions = std::move(launcherOptions);
  restart();
}

void FtpTestServer::launch(int port) {
  std::vector<std::string> arguments = {kPython, BRAMLO_SOURCE_DIR "/tests/ftp_server.py",
                                        "--root", options_.root.string(),
                                        "--user", options_.user,
                                        "--password", options_.password,
                                        "--port", std::to_string(port)};
  arguments.insert(arguments.end(), options_.launcherOptions.begin(), options_.launcherOptions.end());
  std::vector<char*> argv;
  // argv points into the strings of arguments, so arguments must outlive the posix_spawn call
  // below.
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  int pipeFds[2];
  // With O_CLOEXEC neither pipe end leaks into the child; dup2 gives the child a stdout copy
  // without that flag, so the child holds the write end only as its stdout.
  if (pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  int spawned = posix_spawn(&pid_, kPython, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent drops its write end; otherwise read would never see end of file when the launcher
  // dies, and only the timeout would end the wait.
  close(pipeFds[1]);
  if (spawned != 0) {
    close(pipeFds[0]);
    // pid_ is reset so the destructor's stop() does not signal a process that never started.
    pid_ = -1;
    throw std::runtime_error(std::string("could not start ") + kPython);
  }
  try {
    port_ = readReadyPort(pipeFds[0], 20000);
  } catch (...) {
    close(pipeFds[0]);
    // Kills a launcher that did not report in time or said something else, so no server is left
    // behind.
    stop();
    throw;
  }
  close(pipeFds[0]);
}

FtpTestServer::~FtpTestServer() { stop(); }

void FtpTestServer::stop() {
  if (pid_ < 0) return;
  kill(pid_, SIGTERM);
  // Up to 1000 polls of 10 ms, about 10 seconds, before falling back to SIGKILL.
  for (int waited = 0; waited < 1000; ++waited) {
    // With WNOHANG waitpid returns 0 while the child still runs.
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

void FtpTestServer::writeFile(const std::string& relativePath, const std::string& content) const {
  // An absolute relativePath would replace the root in operator/, so only relative paths stay
  // under it.
  std::filesystem::path path = options_.root / relativePath;
  std::filesystem::create_directories(path.parent_path());
  // The temporary stream is flushed and closed at the end of this statement, before the function
  // returns.
  std::ofstream(path, std::ios::binary) << content;
}

std::string FtpTestServer::readFile(const std::string& relativePath) const {
  // A missing file leaves the stream unopened; nothing is copied and the result is an empty
  // string.
  std::ifstream in(options_.root / relativePath, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

bool FtpTestServer::exists(const std::string& relativePath) const {
  return std::filesystem::exists(options_.root / relativePath);
}

}  // namespace testsupport
