// Fuzzes decoding of the database header page.
#include "jet/database_header.h"
#include "jet/error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    jet::decodeDatabaseHeader({data, size});
  } catch (const jet::Error&) {
  }
  return 0;
}
