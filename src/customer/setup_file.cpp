/*
 * Builds and writes the one-line customer setup file. setupFilePath checks the customer number and
 * forms the file name, and toWindows1252 turns each field into single bytes. writeSetupFile joins
 * the fields with '~', writes the line to a temporary file, forces it to disk, then renames it
 * over the final name. Every system-call failure goes through fail, which maps errno to the
 * numbered SetupFileError the user sees; a half-written temporary file is unlinked before the
 * error leaves.
 */
#include "customer/setup_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>

#include "core/field_format.h"
#include "jet/disk_io.h"
#include "jet/error.h"
#include "jet/text_codec.h"

namespace customer {

namespace {

// The numbers and texts the user knows from file errors of the original
// program.
[[noreturn]] void fail(int err, const std::string& path) {
  // An errno value that no case below matches keeps this default number and text, and the strerror
  // text appended at the end still carries the system's own reason.
  int number = 57;
  const char* text = "Device I/O error";
  switch (err) {
    case ENOENT:
    case ENOTDIR:
      number = 76;
      text = "Path not found";
      break;
    case EACCES:
    case EPERM:
    case EROFS:
    case EEXIST:
      number = 75;
      text = "Path/File access error";
      break;
    case ENOSPC:
    case EDQUOT:
      number = 61;
      text = "Disk full";
      break;
    default:
      break;
  }
  throw SetupFileError(number, std::string(text) + ": '" + path + "' (" + std::strerror(err) + ")");
}

// Loops because write may store fewer bytes than asked, and each pass resumes at `done`. EINTR
// retries the same chunk. Any other failure throws through fail, so the caller's catch closes and
// unlinks the temporary file.
void writeAll(int fd, const std::string& bytes, const std::string& path) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(errno, path);
    }
    done += static_cast<size_t>(n);
  }
}

}  // namespace

// Works one code point at a time. ASCII is copied without calling the codec, and each other
// character is encoded alone, so an unmappable character costs only itself a '?'. `replaced` is
// only ever set, never cleared, so the caller resets it for each field.
std::string toWindows1252(const std::string& utf8, bool& replaced) {
  std::string out;
  for (const char32_t c : QString::fromStdString(utf8).toUcs4()) {
    if (c < 0x80) {
      out += static_cast<char>(c);
      continue;
    }
    try {
      const auto bytes = jet::encodeCp1252(QString::fromUcs4(&c, 1).toStdString());
      out.append(bytes.begin(), bytes.end());
    } catch (const jet::Error&) {
      out += '?';
      replaced = true;
    }
  }
  return out;
}

// zeroPad runs before the checks. The value must be numeric, have no fraction and be below 1e15 in
// magnitude, where a double still holds every whole number exactly, and the padded text must hold
// only digits and '-'. Example: 42 gives "C000042.txt", while 4.5 or a non-numeric value raises
// error 5.
std::string setupFilePath(const std::string& serverFolder, const jet::Value& number) {
  const std::string digits = core::zeroPad(number, 6);
  const bool whole = number.isNumeric() && std::floor(number.toDouble()) == number.toDouble() &&
                     std::fabs(number.toDouble()) < 1e15;
  if (!whole || digits.find_first_not_of("-0123456789") != std::string::npos) {
    throw SetupFileError(5, "Invalid procedure call or argument: the customer number '" +
                                core::valueText(number) + "' is not a whole number.");
  }
  return serverFolder + "C" + digits + ".txt";
}

WrittenSetupFile writeSetupFile(const std::string& serverFolder, const SetupCustomer& customer) {
  WrittenSetupFile written;
  written.path = setupFilePath(serverFolder, customer.number);
  // Pairs each caption with a pointer to its field. This order fixes the field order in the line,
  // and the caption is what names a field in replacedFields.
  const std::pair<const char*, const jet::Value*> fields[] = {{"Name", &customer.name},
                                                              {"Address", &customer.address},
                                                              {"City", &customer.city},
                                                              {"State", &customer.state},
                                                              {"Zip", &customer.zip}};
  std::string line;
  for (const auto& [caption, value] : fields) {
    // The separator goes before every field but the first, so five fields give four '~'.
    if (!line.empty()) line += '~';
    bool replaced = false;
    line += toWindows1252(core::valueText(core::blankIfNull(*value)), replaced);
    if (replaced) written.replacedFields << QLatin1String(caption);
  }
  line += "\r\n";

  // Not matched by "C??????.txt", so an upload never picks it up.
  const std::string temporary = written.path + ".writing";
  // O_TRUNC empties a temporary file left by an interrupted earlier run. Errors here report the
  // final path, not the temporary one.
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) fail(errno, written.path);
  try {
    writeAll(fd, line, written.path);
    // fsync comes before the rename, so the final name never points at data that has not yet
    // reached the disk.
    if (::fsync(fd) != 0) fail(errno, written.path);
  } catch (...) {
    ::close(fd);
    ::unlink(temporary.c_str());
    throw;
  }
  // errno is saved at once because unlink can change it. If close fails, short-circuit skips the
  // rename, and an earlier file of that name stays as it was.
  if (::close(fd) != 0 || ::rename(temporary.c_str(), written.path.c_str()) != 0) {
    const int err = errno;
    ::unlink(temporary.c_str());
    fail(err, written.path);
  }
  jet::disk::syncDirectoryOf(written.path);
  return written;
}

}  // namespace customer
