// An FTP session over libcurl: log in once, then upload, download, delete
// and list over the same control connection until disconnect().
//
// Every call blocks until it is done and returns false (or no listing) on
// failure; lastErrorText() and lastErrorNumber() then say why. Progress of
// upload() and download() arrives through OnTransfer on the calling thread.
//
// Remote paths are absolute ("/updates/a.mdb") or relative to the folder the
// server puts the user in at login (the bare name of an entry that
// listFiles("/") returned, when that folder is "/").
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ftp/ftp_listing.h"

namespace platform {

class FtpClient {
 public:
  // Error number of a call made while no session is open; 530 is the FTP
  // reply "not logged in", which is what a server answers in that state.
  static constexpr int kNotConnected = 530;

  FtpClient();
  ~FtpClient();
  FtpClient(const FtpClient&) = delete;
  FtpClient& operator=(const FtpClient&) = delete;

  // Set before connect(). host is "name", "name:port" or "ftp://name[:port]/";
  // the port defaults to 21. The login goes to libcurl's user and password
  // options, never into a URL or a text this client builds; where a server's
  // reply quotes the password as a word of its own, error texts show "***".
  std::string host;
  std::string user;
  std::string password;

  // Used by the next upload() or download(): a full local path, and a remote
  // path as described above.
  std::string localFile;
  std::string remoteFile;

  // True makes upload() a safe replace, so a reader of the target never sees
  // half a file and a failed upload never costs the file already there. For
  // a target "name" it uses "name.part" and "name.previous" in the same
  // folder:
  //  1. the file goes up as "name.part" and its size on the server is checked
  //     (SIZE, or the folder listing where the server has no SIZE);
  //  2. "name.part" is renamed onto "name". Where the server refuses that
  //     (many refuse to rename onto an existing name), "name" is first renamed
  //     to "name.previous", then "name.part" to "name", and "name.previous"
  //     is deleted; if the second rename fails the first is undone.
  // The target itself is never deleted, and "name.previous" only while a
  // complete "name" is there. After a failure "name.part" is deleted where
  // the server allows it. A connection lost for good in the middle of step 2
  // can leave the old file as "name.previous" alone; the next safe replace of
  // the same target renames it back before it starts. False: upload() writes
  // the target directly.
  bool transferFlag = false;

  // Seconds to wait for the server to accept the connection and greet, and
  // for a transfer or a reply that makes no progress, before the call fails
  // with number 28. libcurl judges a transfer's speed over its last few
  // seconds, so a stall is noticed about five seconds after the stall time.
  // Set before connect(); later changes apply from the next connect().
  long connectTimeoutSeconds = 30;
  long stallTimeoutSeconds = 60;

  // Fired repeatedly during upload() and download(), on the calling thread,
  // with percentDone(), bytesDone() and bytesTotal() describing the transfer;
  // bytesDone only grows, and a successful transfer ends with an event at
  // 100%. The handler must not call this client's operations.
  std::function<void()> OnTransfer;
  // Fired at each of libcurl's progress checks during upload() and
  // download(), whether or not data moved: several times a second while it
  // moves, about once a second while it does not. For a caller that must
  // keep handling its own events during the call. Same rules as OnTransfer.
  std::function<void()> OnWait;

  // Stops the running upload() or download() at libcurl's next progress
  // check (several times a second): it fails with number 42 and leaves what
  // a failure leaves (no partial local file; on the server nothing but its
  // own temporary file is removed). The request holds, stopping every later
  // transfer at its first progress check, until the next connect(). May be
  // called from OnTransfer or from another thread.
  void requestAbort() { abortRequested_ = true; }
  bool abortRequested() const { return abortRequested_; }

  // Opens the control connection and logs in. False with the server's reply
  // when the login is refused, or with what failed ("could not connect to
  // host:port: connection refused"). An open session is closed first.
  bool connect();
  // Logs out and closes the control connection. True when it is closed,
  // including when no session was open.
  bool disconnect();
  bool isConnected() const;

  // Stores localFile as remoteFile, replacing a remote file of that name
  // (see transferFlag).
  bool upload();
  // Stores remoteFile as localFile. The data goes to a temporary file beside
  // localFile that is renamed into place only once complete, so a failed
  // download leaves no partial file and an existing localFile untouched.
  bool download();
  // Deletes the remote file at path.
  bool deleteFile(const std::string& path);

  // Lists a folder ("/updates/") or the entries of a folder whose names match
  // a pattern in the last path segment ("/updates/customer/*.mdb"; "*" any
  // run of characters, "?" one character, letters match without regard to
  // case). "." and ".." are left out, and lines the server sends that are not
  // entries are skipped. No listing with lastErrorNumber() 0 when nothing is
  // there or nothing matches; no listing with a non-zero number on failure
  // (missing folder, lost connection, more than FtpListing::kMaxCount entries).
  std::optional<FtpListing> listFiles(const std::string& path);

  // A size for display: "0 bytes", "1 byte", "999 bytes", "1.0 KB",
  // "12.3 MB", "1.5 GB" (units of 1024).
  static std::string formatSize(double size);

  // Of the last call: empty and 0 after a success. The number is the
  // server's reply code when the server refused (550, 530...), otherwise
  // libcurl's error code (7 could not connect, 28 timed out...).
  const std::string& lastErrorText() const { return lastErrorText_; }
  int lastErrorNumber() const { return lastErrorNumber_; }

  // The running transfer, for OnTransfer; the last one after it ends.
  // bytesTotal() is 0 and percentDone() 0 while the size is unknown.
  int16_t percentDone() const { return percentDone_; }
  double bytesDone() const { return bytesDone_; }
  double bytesTotal() const { return bytesTotal_; }

 private:
  class Session;
  class TransferProgress;

  void succeed();
  bool succeedTrue();
  // Records a failure; returns false for the caller to return.
  bool fail(int number, std::string text);
  // Records a failed libcurl request (code is a CURLcode) doing `action`.
  bool failRequest(int code, const std::string& action);
  // The absolute remote path, or nothing (and a failure) when there is no
  // session or the path cannot be sent.
  std::optional<std::string> resolveRemote(const std::string& path);
  // The same for a path that must name a file (not empty, no trailing "/").
  std::optional<std::string> resolveRemoteFile(const std::string& path);
  bool store(std::FILE* file, std::int64_t size, const std::string& remotePath,
             const std::string& action);
  bool safeReplace(std::FILE* file, std::int64_t size, const std::string& target);
  // After an interrupted replace: "previous" alone goes back to "target"'s
  // name; beside a "target" it is a stale copy and is deleted.
  bool settlePrevious(const std::string& target, const std::string& previous);
  bool checkRemoteSize(const std::string& remotePath, std::int64_t expected,
                       const std::string& target);
  // Sets `size` to the size of a remote file, or to nothing when there is no
  // such file. False (a failure recorded) when the server could not tell.
  bool remoteSize(const std::string& remotePath, std::optional<std::int64_t>& size,
                  const std::string& action);
  bool rename(const std::string& from, const std::string& to, const std::string& action);
  // Deletes a remote file, ignoring failure and keeping the last error.
  void removeQuietly(const std::string& remotePath);
  // The entries of a folder, or nothing (a failure recorded).
  std::optional<std::vector<FtpEntry>> listFolder(const std::string& absoluteFolder);
  // Hides the password where a server's reply or libcurl's text may repeat it.
  std::string masked(std::string text) const;

  std::unique_ptr<Session> session_;
  std::atomic<bool> abortRequested_ = false;
  std::string lastErrorText_;
  int lastErrorNumber_ = 0;
  int16_t percentDone_ = 0;
  double bytesDone_ = 0;
  double bytesTotal_ = 0;
};

}  // namespace platform
