// Fuzzes table definitions: the first byte picks the format, the rest is a
// TDEF page chain whose first page becomes page 1 of an in-memory store
// (page 0, the header, never holds a TDEF).
#include "jet/error.h"
#include "jet/tdef.h"
#include "memory_page_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const jet::Format format = (data[0] & 1) ? jet::Format::Jet4 : jet::Format::Jet3;
  std::vector<uint8_t> pages(jet::layoutFor(format).pageSize, 0);
  pages.insert(pages.end(), data + 1, data + size);
  MemoryPageStore store(format, pages.data(), pages.size());
  try {
    std::vector<uint32_t> chain;
    std::vector<uint8_t> joined = jet::joinTableDefinitionPages(store, 1, chain);
    jet::parseTableDefinition(format, joined);
  } catch (const jet::Error&) {
  }
  return 0;
}
