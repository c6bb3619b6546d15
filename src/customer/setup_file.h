// Customer setup files: "C" + six-digit customer number + ".txt" in the
// server folder, one line of single-byte Windows-1252 text ended by CR LF:
// name~address~city~state~zip, each field as stored and an empty or missing
// one as a single space.
#pragma once

#include <QString>
#include <QStringList>
#include <stdexcept>
#include <string>

#include "jet/value.h"

namespace customer {

// The setup-file fields of one customer, in file order.
struct SetupCustomer {
  jet::Value number;
  jet::Value name;
  jet::Value address;
  jet::Value city;
  jet::Value state;
  jet::Value zip;
};

// A failed write, with the number and text of the error the user is shown.
class SetupFileError : public std::runtime_error {
 public:
  SetupFileError(int number, const std::string& description)
      : std::runtime_error(description), number_(number) {}
  int number() const { return number_; }

 private:
  int number_;
};

struct WrittenSetupFile {
  std::string path;
  // The fields (by their grid caption, "City") that held a character
  // Windows-1252 has no byte for; it was written as "?".
  QStringList replacedFields;
};

// serverFolder + "C" + zeroPad(number, 6) + ".txt".
// Raises SetupFileError 5 when the number is not a whole number.
std::string setupFilePath(const std::string& serverFolder, const jet::Value& number);

// Writes the customer's setup file, replacing one of that name. The text
// goes to a temporary file beside it that takes the name only once complete
// and on the disk, so a failure leaves neither a partial file nor a damaged
// earlier one. Raises SetupFileError: 76 "Path not found", 75
// "Path/File access error", 61 "Disk full", 57 "Device I/O error".
WrittenSetupFile writeSetupFile(const std::string& serverFolder, const SetupCustomer& customer);

// UTF-8 text as Windows-1252 bytes; each character without a byte there
// becomes "?" and sets `replaced`.
std::string toWindows1252(const std::string& utf8, bool& replaced);

}  // namespace customer
