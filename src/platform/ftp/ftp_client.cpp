#include "platform/ftp/ftp_client.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <iterator>
#include <vector>

#include "platform/ftp/ftp_address.h"
#include "platform/ftp/listing_line.h"
#include "platform/ftp/name_pattern.h"

namespace platform {
namespace {

// libcurl's process-wide set-up, done by the first client.
CURLcode curlGlobalStatus() {
  static const CURLcode status = curl_global_init(CURL_GLOBAL_DEFAULT);
  return status;
}

// Failures decided by a server reply, whose code and text describe them
// better than libcurl's own code.
bool isReplyFailure(CURLcode code) {
  switch (code) {
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_REMOTE_ACCESS_DENIED:
    case CURLE_FTP_WEIRD_PASV_REPLY:
    case CURLE_FTP_COULDNT_SET_TYPE:
    case CURLE_FTP_COULDNT_RETR_FILE:
    case CURLE_QUOTE_ERROR:
    case CURLE_UPLOAD_FAILED:
    case CURLE_FTP_PORT_FAILED:
    case CURLE_FTP_COULDNT_USE_REST:
    case CURLE_LOGIN_DENIED:
    case CURLE_REMOTE_DISK_FULL:
    case CURLE_REMOTE_FILE_EXISTS:
    case CURLE_REMOTE_FILE_NOT_FOUND:
    case CURLE_FTP_PRET_FAILED:
      return true;
    default:
      return false;
  }
}

// A byte that can continue a word: a letter, a digit, "_", or any byte of a
// multibyte UTF-8 character.
bool isWordByte(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return std::isalnum(byte) || c == '_' || byte >= 0x80;
}

std::string lowerFirst(std::string text) {
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

std::string folderOf(const std::string& absolutePath) {
  auto slash = absolutePath.rfind('/');
  return slash == 0 ? "/" : absolutePath.substr(0, slash);
}

std::string nameOf(const std::string& absolutePath) {
  return absolutePath.substr(absolutePath.rfind('/') + 1);
}

CalendarDate localToday() {
  std::time_t now = std::time(nullptr);
  std::tm parts{};
  localtime_r(&now, &parts);
  return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday};
}

// Owns a curl string list.
class CommandList {
 public:
  explicit CommandList(const std::vector<std::string>& commands) {
    for (const std::string& command : commands) list_ = curl_slist_append(list_, command.c_str());
  }
  ~CommandList() { curl_slist_free_all(list_); }
  CommandList(const CommandList&) = delete;
  CommandList& operator=(const CommandList&) = delete;
  curl_slist* get() const { return list_; }

 private:
  curl_slist* list_ = nullptr;
};

constexpr long kTransferBufferSize = 512 * 1024;

// A local file opened with fopen, closed on scope exit.
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using LocalFile = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace

// One libcurl handle per session: libcurl keeps the logged-in control
// connection in the handle between requests and reuses it, logging in again
// by itself if the server has closed it meanwhile.
class FtpClient::Session {
 public:
  Session(FtpAddress address, std::string user, std::string password, long connectTimeout,
          long stallTimeout)
      : address(std::move(address)),
        user_(std::move(user)),
        password_(std::move(password)),
        connectTimeout_(connectTimeout),
        stallTimeout_(stallTimeout),
        curl_(curl_easy_init()) {}
  ~Session() { curl_easy_cleanup(curl_); }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Starts a request on the shared handle: every option back to its
  // default, then the ones every request needs.
  CURL* begin(const std::string& url) {
    replies.clear();
    errorBuffer_[0] = '\0';
    curl_easy_reset(curl_);
    curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl_, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(curl_, CURLOPT_USERNAME, user_.c_str());
    curl_easy_setopt(curl_, CURLOPT_PASSWORD, password_.c_str());
    curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl_, CURLOPT_CONNECTTIMEOUT, connectTimeout_);
    // The control connection may sit idle for minutes between calls;
    // keep-alive probes stop routers from forgetting it meanwhile.
    curl_easy_setopt(curl_, CURLOPT_TCP_KEEPALIVE, 1L);
    // A transfer below one byte per second for the stall time, or a reply
    // that takes longer, ends the request.
    curl_easy_setopt(curl_, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl_, CURLOPT_LOW_SPEED_TIME, stallTimeout_);
    curl_easy_setopt(curl_, CURLOPT_SERVER_RESPONSE_TIMEOUT, stallTimeout_);
    // Paths go in the commands whole, so the session's current folder
    // never matters.
    curl_easy_setopt(curl_, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
    curl_easy_setopt(curl_, CURLOPT_ERRORBUFFER, errorBuffer_);
    // Larger buffers than libcurl's defaults (16 KB and 64 KB) cut the
    // calls per megabyte; large files are what this client moves.
    curl_easy_setopt(curl_, CURLOPT_BUFFERSIZE, kTransferBufferSize);
    curl_easy_setopt(curl_, CURLOPT_UPLOAD_BUFFERSIZE, kTransferBufferSize);
    curl_easy_setopt(curl_, CURLOPT_HEADERFUNCTION, &Session::onReplyLine);
    curl_easy_setopt(curl_, CURLOPT_HEADERDATA, this);
    return curl_;
  }

  // Runs quote commands alone, with no transfer. A command starting with
  // "*" may fail without failing the request.
  CURLcode runCommands(const std::vector<std::string>& commands) {
    CommandList list(commands);
    CURL* curl = begin(address.baseUrl() + "/");
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(curl, CURLOPT_QUOTE, list.get());
    return curl_easy_perform(curl);
  }

  std::string fileUrl(const std::string& absolutePath) const {
    return address.baseUrl() + urlPath(absolutePath, false);
  }
  std::string folderUrl(const std::string& absolutePath) const {
    return address.baseUrl() + urlPath(absolutePath, true);
  }

  // The last complete reply of the request ("550 No such file."), or empty.
  std::string lastReply() const {
    for (auto line = replies.rbegin(); line != replies.rend(); ++line) {
      if (line->size() >= 4 && std::isdigit(static_cast<unsigned char>((*line)[0])) && (*line)[3] == ' ') {
        return *line;
      }
    }
    return {};
  }

  const char* curlErrorText(CURLcode code) const {
    return errorBuffer_[0] != '\0' ? errorBuffer_ : curl_easy_strerror(code);
  }

  long osErrno() const {
    long value = 0;
    curl_easy_getinfo(curl_, CURLINFO_OS_ERRNO, &value);
    return value;
  }

  CURL* handle() const { return curl_; }

  const FtpAddress address;
  std::string homeFolder = "/";
  bool offersMlsd = false;
  // Reply lines of the current request, line ends removed.
  std::vector<std::string> replies;

 private:
  static size_t onReplyLine(char* data, size_t size, size_t count, void* self) {
    std::string line(data, size * count);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    static_cast<Session*>(self)->replies.push_back(std::move(line));
    return size * count;
  }

  const std::string user_;
  const std::string password_;
  const long connectTimeout_;
  const long stallTimeout_;
  CURL* const curl_;
  char errorBuffer_[CURL_ERROR_SIZE] = {};
};

// Feeds libcurl's progress callback into OnTransfer, and writes the final
// 100% event a successful transfer ends with.
class FtpClient::TransferProgress {
 public:
  TransferProgress(FtpClient& client, bool isUpload, double knownTotal)
      : client_(client), isUpload_(isUpload) {
    client_.percentDone_ = 0;
    client_.bytesDone_ = 0;
    client_.bytesTotal_ = knownTotal;
  }

  void attach(CURL* curl) {
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &TransferProgress::onProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
  }

  // After a successful transfer of `size` bytes: the last event says 100%.
  void finish(double size) {
    client_.bytesDone_ = client_.bytesTotal_ = size;
    client_.percentDone_ = 100;
    fire();
  }

  // The handler's exception, stopped at libcurl's C frames, goes on here.
  void rethrowHandlerFailure() const {
    if (handlerFailure_) std::rethrow_exception(handlerFailure_);
  }

 private:
  static int onProgress(void* self, curl_off_t downloadTotal, curl_off_t downloaded,
                        curl_off_t, curl_off_t uploaded) {
    return static_cast<TransferProgress*>(self)->update(downloadTotal, downloaded, uploaded);
  }

  int update(curl_off_t downloadTotal, curl_off_t downloaded, curl_off_t uploaded) {
    wait();
    if (client_.abortRequested_) return 1;
    double done = static_cast<double>(isUpload_ ? uploaded : downloaded);
    if (!isUpload_ && downloadTotal > 0) client_.bytesTotal_ = static_cast<double>(downloadTotal);
    const double total = client_.bytesTotal_;
    // Only progress is news. The event for the last byte is left to
    // finish(), which knows the transfer really ended.
    if (done <= client_.bytesDone_ || (total > 0 && done >= total)) {
      return handlerFailure_ ? 1 : 0;
    }
    client_.bytesDone_ = done;
    client_.percentDone_ = total > 0 ? static_cast<int16_t>(std::floor(done * 100 / total)) : 0;
    fire();
    return handlerFailure_ ? 1 : 0;
  }

  void fire() { call(client_.OnTransfer); }
  void wait() { call(client_.OnWait); }

  void call(const std::function<void()>& handler) {
    if (!handler || handlerFailure_) return;
    try {
      handler();
    } catch (...) {
      handlerFailure_ = std::current_exception();
    }
  }

  FtpClient& client_;
  const bool isUpload_;
  std::exception_ptr handlerFailure_;
};

FtpClient::FtpClient() = default;

FtpClient::~FtpClient() = default;

bool FtpClient::isConnected() const { return session_ != nullptr; }

void FtpClient::succeed() {
  lastErrorText_.clear();
  lastErrorNumber_ = 0;
}

bool FtpClient::fail(int number, std::string text) {
  lastErrorText_ = std::move(text);
  lastErrorNumber_ = number;
  return false;
}

std::string FtpClient::masked(std::string text) const {
  if (password.empty()) return text;
  // A password edge that is part of a word must meet the end of a word in
  // the text too, so "p" stays in "upload"; an edge such as ";" needs no
  // boundary.
  const bool wordStart = isWordByte(password.front());
  const bool wordEnd = isWordByte(password.back());
  std::size_t at = text.find(password);
  while (at != std::string::npos) {
    const std::size_t end = at + password.size();
    const bool whole = (at == 0 || !wordStart || !isWordByte(text[at - 1])) &&
                       (end == text.size() || !wordEnd || !isWordByte(text[end]));
    if (whole) {
      text.replace(at, password.size(), "***");
      at = text.find(password, at + 3);
    } else {
      at = text.find(password, at + 1);
    }
  }
  return text;
}

bool FtpClient::failRequest(int failure, const std::string& action) {
  const auto code = static_cast<CURLcode>(failure);
  if (isReplyFailure(code)) {
    std::string reply = session_->lastReply();
    if (!reply.empty() && reply[0] >= '4') {
      return fail(std::atoi(reply.substr(0, 3).c_str()), action + ": " + masked(reply.substr(4)));
    }
  }
  if (code == CURLE_COULDNT_CONNECT && session_->osErrno() != 0) {
    return fail(code, "could not connect to " + session_->address.hostPort() + ": " +
                          lowerFirst(std::strerror(static_cast<int>(session_->osErrno()))));
  }
  return fail(code, action + ": " + masked(lowerFirst(session_->curlErrorText(code))));
}

bool FtpClient::connect() {
  disconnect();
  abortRequested_ = false;
  std::optional<FtpAddress> address = parseFtpAddress(host);
  if (!address) return fail(CURLE_URL_MALFORMAT, "not a valid FTP host: \"" + masked(host) + "\"");

  if (CURLcode status = curlGlobalStatus(); status != CURLE_OK) {
    return fail(status, std::string("could not start libcurl: ") + curl_easy_strerror(status));
  }
  session_ = std::make_unique<Session>(std::move(*address), user, password,
                                       connectTimeoutSeconds, stallTimeoutSeconds);
  if (session_->handle() == nullptr) {
    session_.reset();
    return fail(CURLE_FAILED_INIT, "could not start libcurl");
  }
  // Logging in alone; FEAT tells whether the server lists with MLSD. A
  // server without FEAT is fine ("*": its refusal does not fail the login).
  CURLcode code = session_->runCommands({"*FEAT"});
  if (code != CURLE_OK) {
    if (code == CURLE_LOGIN_DENIED) {
      std::string reply = session_->lastReply();
      fail(reply.empty() ? code : std::atoi(reply.substr(0, 3).c_str()),
           "login incorrect" + (reply.size() > 4 ? ": " + masked(reply.substr(4)) : std::string()));
    } else {
      failRequest(code, "could not connect to " + session_->address.hostPort());
    }
    session_.reset();
    return false;
  }
  for (const std::string& line : session_->replies) {
    // Feature lines of the 211 reply start with a blank: " MLST type*;size*;".
    if (line.rfind(" MLST", 0) == 0) session_->offersMlsd = true;
  }
  const char* entryPath = nullptr;
  if (curl_easy_getinfo(session_->handle(), CURLINFO_FTP_ENTRY_PATH, &entryPath) == CURLE_OK &&
      entryPath != nullptr && entryPath[0] == '/') {
    session_->homeFolder = entryPath;
  }
  succeed();
  return true;
}

bool FtpClient::disconnect() {
  // Cleaning up the handle sends QUIT and closes the connection.
  session_.reset();
  succeed();
  return true;
}

std::optional<std::string> FtpClient::resolveRemote(const std::string& path) {
  if (!session_) {
    fail(kNotConnected, "not connected");
    return std::nullopt;
  }
  if (!isSafeRemotePath(path)) {
    fail(CURLE_URL_MALFORMAT, "remote path holds a line break or NUL");
    return std::nullopt;
  }
  return absoluteRemotePath(path, session_->homeFolder);
}

std::optional<std::string> FtpClient::resolveRemoteFile(const std::string& path) {
  if (session_ && (path.empty() || path.back() == '/')) {
    fail(CURLE_URL_MALFORMAT, "no remote file name in \"" + path + "\"");
    return std::nullopt;
  }
  return resolveRemote(path);
}

bool FtpClient::upload() {
  std::optional<std::string> target = resolveRemoteFile(remoteFile);
  if (!target) return false;
  LocalFile file(std::fopen(localFile.c_str(), "rb"));
  struct stat status {};
  if (!file || fstat(fileno(file.get()), &status) != 0 || !S_ISREG(status.st_mode)) {
    return fail(CURLE_READ_ERROR, "could not open local file " + localFile + ": " +
                                      lowerFirst(std::strerror(file ? EISDIR : errno)));
  }
  const auto size = static_cast<std::int64_t>(status.st_size);

  if (!transferFlag) return store(file.get(), size, *target, "could not upload " + *target);
  return safeReplace(file.get(), size, *target);
}

bool FtpClient::safeReplace(std::FILE* file, std::int64_t size, const std::string& target) {
  // Both helper names sit in the target's folder, so every rename stays
  // within one folder, which every server supports. They do not start with a
  // dot, which some servers leave out of their listings.
  const std::string temporary = target + ".part";
  const std::string previous = target + ".previous";
  bool replaced = false;
  try {
    replaced = settlePrevious(target, previous) &&
               store(file, size, temporary, "could not upload " + target) &&
               checkRemoteSize(temporary, size, target);
  } catch (...) {
    // An OnTransfer handler failed; the temporary file still goes.
    removeQuietly(temporary);
    throw;
  }
  if (!replaced) {
    removeQuietly(temporary);
    return false;
  }
  const std::string action = "could not rename the upload onto " + target;
  if (rename(temporary, target, action)) return succeedTrue();

  // The server refused to rename onto the existing name (or the connection
  // broke). The live file steps aside under a name of its own, never
  // deleted, and comes back if the new file cannot take its place.
  const std::string refusal = lastErrorText_;
  const int refusalNumber = lastErrorNumber_;
  if (rename(target, previous, action)) {
    if (rename(temporary, target, action)) {
      removeQuietly(previous);
      return succeedTrue();
    }
  } else {
    fail(refusalNumber, refusal);
  }
  // Whatever state the failed step left, "previous" beside no target goes
  // back; beside a target (the failed reply of a rename that was carried
  // out) it is a stale copy.
  const std::string text = lastErrorText_;
  const int number = lastErrorNumber_;
  settlePrevious(target, previous);
  removeQuietly(temporary);
  return fail(number, text);
}

bool FtpClient::settlePrevious(const std::string& target, const std::string& previous) {
  const std::string action = "could not check for an interrupted upload of " + target;
  std::optional<std::int64_t> previousSize;
  if (!remoteSize(previous, previousSize, action)) return false;
  if (!previousSize) return true;
  std::optional<std::int64_t> targetSize;
  if (!remoteSize(target, targetSize, action)) return false;
  if (targetSize) {
    removeQuietly(previous);
    return true;
  }
  return rename(previous, target, "could not put back the earlier " + target);
}

bool FtpClient::succeedTrue() {
  succeed();
  return true;
}

bool FtpClient::store(std::FILE* file, std::int64_t size, const std::string& remotePath,
                      const std::string& action) {
  TransferProgress progress(*this, true, static_cast<double>(size));
  CURL* curl = session_->begin(session_->fileUrl(remotePath));
  curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(curl, CURLOPT_READDATA, file);
  curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(size));
  progress.attach(curl);
  CURLcode code = curl_easy_perform(curl);
  progress.rethrowHandlerFailure();
  if (code != CURLE_OK) return failRequest(code, action);
  curl_off_t sent = 0;
  curl_easy_getinfo(curl, CURLINFO_SIZE_UPLOAD_T, &sent);
  if (sent != size) {
    return fail(CURLE_PARTIAL_FILE, action + ": sent " + std::to_string(sent) + " of " +
                                        std::to_string(size) + " bytes");
  }
  progress.finish(static_cast<double>(size));
  progress.rethrowHandlerFailure();
  return succeedTrue();
}

bool FtpClient::checkRemoteSize(const std::string& remotePath, std::int64_t expected,
                                const std::string& target) {
  std::optional<std::int64_t> held;
  if (!remoteSize(remotePath, held, "could not check the upload of " + target)) return false;
  if (!held) return fail(550, "upload of " + target + " lost: the server does not hold it");
  if (*held != expected) {
    return fail(CURLE_PARTIAL_FILE, "upload of " + target + " incomplete: the server holds " +
                                        std::to_string(*held) + " of " + std::to_string(expected) +
                                        " bytes");
  }
  return true;
}

bool FtpClient::remoteSize(const std::string& remotePath, std::optional<std::int64_t>& size,
                           const std::string& action) {
  size.reset();
  // SIZE counts bytes only in binary mode; 550 means no such file. A server
  // without SIZE (another refusal) is asked through the folder listing.
  CURLcode code = session_->runCommands({"TYPE I", "*SIZE " + remotePath});
  if (code != CURLE_OK) return failRequest(code, action);
  const std::string reply = session_->lastReply();
  if (reply.rfind("213 ", 0) == 0) {
    size = std::strtoll(reply.c_str() + 4, nullptr, 10);
    return true;
  }
  if (reply.rfind("550 ", 0) == 0) return true;
  std::optional<std::vector<FtpEntry>> entries = listFolder(folderOf(remotePath));
  if (!entries) return fail(lastErrorNumber_, action + ": " + lastErrorText_);
  const std::string name = nameOf(remotePath);
  for (const FtpEntry& entry : *entries) {
    if (!entry.isFolder && entry.name == name) size = static_cast<std::int64_t>(entry.size);
  }
  return true;
}

bool FtpClient::rename(const std::string& from, const std::string& to, const std::string& action) {
  CURLcode code = session_->runCommands({"RNFR " + from, "RNTO " + to});
  return code == CURLE_OK || failRequest(code, action);
}

void FtpClient::removeQuietly(const std::string& remotePath) {
  const std::string text = lastErrorText_;
  const int number = lastErrorNumber_;
  session_->runCommands({"*DELE " + remotePath});
  lastErrorText_ = text;
  lastErrorNumber_ = number;
}

bool FtpClient::download() {
  std::optional<std::string> source = resolveRemoteFile(remoteFile);
  if (!source) return false;
  const std::string action = "could not download " + *source;

  // The data lands in a temporary file beside localFile, renamed into
  // place once complete.
  std::string temporary = localFile + ".partXXXXXX";
  int descriptor = mkstemp(temporary.data());
  if (descriptor < 0) {
    return fail(CURLE_WRITE_ERROR, "could not create " + localFile + ": " + lowerFirst(std::strerror(errno)));
  }
  // mkstemp makes the file private; give it the mode a new file would get,
  // or the mode of the file it replaces.
  struct stat existing {};
  mode_t mode;
  if (stat(localFile.c_str(), &existing) == 0) {
    mode = existing.st_mode & 07777;
  } else {
    mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  fchmod(descriptor, mode);
  LocalFile file(fdopen(descriptor, "wb"));
  if (!file) {
    close(descriptor);
    std::remove(temporary.c_str());
    return fail(CURLE_WRITE_ERROR, "could not create " + localFile + ": " + lowerFirst(std::strerror(errno)));
  }

  TransferProgress progress(*this, false, 0);
  CURL* curl = session_->begin(session_->fileUrl(*source));
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, file.get());
  progress.attach(curl);
  CURLcode code = curl_easy_perform(curl);
  bool written = std::fflush(file.get()) == 0 && std::ferror(file.get()) == 0;
  int writeErrno = errno;
  bool closed = std::fclose(file.release()) == 0;
  if (code != CURLE_OK || !written || !closed ||
      std::rename(temporary.c_str(), localFile.c_str()) != 0) {
    writeErrno = errno;
    std::remove(temporary.c_str());
    progress.rethrowHandlerFailure();
    if (code != CURLE_OK) return failRequest(code, action);
    return fail(CURLE_WRITE_ERROR, "could not write " + localFile + ": " + lowerFirst(std::strerror(writeErrno)));
  }
  curl_off_t received = 0;
  curl_easy_getinfo(curl, CURLINFO_SIZE_DOWNLOAD_T, &received);
  progress.finish(static_cast<double>(received));
  progress.rethrowHandlerFailure();
  return succeedTrue();
}

bool FtpClient::deleteFile(const std::string& path) {
  std::optional<std::string> target = resolveRemoteFile(path);
  if (!target) return false;
  CURLcode code = session_->runCommands({"DELE " + *target});
  if (code != CURLE_OK) return failRequest(code, "could not delete " + *target);
  return succeedTrue();
}

std::optional<FtpListing> FtpClient::listFiles(const std::string& path) {
  std::string folder = path;
  std::string pattern;
  auto slash = path.rfind('/');
  std::string lastSegment = slash == std::string::npos ? path : path.substr(slash + 1);
  if (isNamePattern(lastSegment)) {
    pattern = lastSegment;
    folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  }
  std::optional<std::string> absoluteFolder = resolveRemote(folder);
  if (!absoluteFolder) return std::nullopt;

  std::optional<std::vector<FtpEntry>> all = listFolder(*absoluteFolder);
  if (!all) return std::nullopt;
  std::vector<FtpEntry> entries;
  for (FtpEntry& entry : *all) {
    if (pattern.empty() || matchesNamePattern(entry.name, pattern)) entries.push_back(std::move(entry));
  }
  succeed();
  if (entries.empty()) return std::nullopt;
  if (entries.size() > FtpListing::kMaxCount) {
    fail(CURLE_FILESIZE_EXCEEDED, "listing of " + *absoluteFolder + " has " +
                                      std::to_string(entries.size()) + " entries, more than " +
                                      std::to_string(FtpListing::kMaxCount));
    return std::nullopt;
  }
  return FtpListing(std::move(entries));
}

std::optional<std::vector<FtpEntry>> FtpClient::listFolder(const std::string& absoluteFolder) {
  std::string text;
  CURL* curl = session_->begin(session_->folderUrl(absoluteFolder));
  // Changing into the folder first makes a missing folder an error on
  // every server; some answer a listing of a missing path with no lines.
  curl_easy_setopt(curl, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_SINGLECWD));
  if (session_->offersMlsd) curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "MLSD");
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION,
                   +[](char* data, size_t size, size_t count, void* out) {
                     static_cast<std::string*>(out)->append(data, size * count);
                     return size * count;
                   });
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &text);
  CURLcode code = curl_easy_perform(curl);
  if (code != CURLE_OK) {
    failRequest(code, "could not list " + absoluteFolder);
    return std::nullopt;
  }

  const CalendarDate today = localToday();
  std::vector<FtpEntry> entries;
  std::string_view rest = text;
  while (!rest.empty()) {
    auto end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    std::optional<FtpEntry> entry =
        session_->offersMlsd ? parseMlsdLine(line) : parseListLine(line, today);
    if (entry) entries.push_back(std::move(*entry));
  }
  return entries;
}

std::string FtpClient::formatSize(double size) {
  if (!(size >= 0)) size = 0;
  if (size < 1024) {
    const auto bytes = static_cast<long long>(size);
    return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
  }
  static constexpr const char* kUnits[] = {"KB", "MB", "GB", "TB"};
  std::size_t unit = 0;
  size /= 1024;
  while (size >= 1024 && unit + 1 < std::size(kUnits)) {
    size /= 1024;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %s", size, kUnits[unit]);
  return text;
}

}  // namespace platform
