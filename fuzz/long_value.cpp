// Fuzzes long-value reading: the first byte picks the format, the next 64
// bytes are the field (header and inline data), the rest are pages.
#include "jet/error.h"
#include "jet/long_value.h"
#include "memory_page_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr size_t kField = 64;
  if (size < 1 + kField) return 0;
  const jet::Format format = (data[0] & 1) ? jet::Format::Jet4 : jet::Format::Jet3;
  MemoryPageStore store(format, data + 1 + kField, size - 1 - kField);
  try {
    jet::readLongValue(store, {data + 1, kField});
  } catch (const jet::Error&) {
  }
  return 0;
}
