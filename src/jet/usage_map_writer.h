// Changing a stored usage map: adding or removing pages.
//
// An inline map that can no longer cover its pages is turned into a
// reference map in the same row: the row keeps its size and lists usage map
// pages (type 0x05), page n covering pages n*bits .. (n+1)*bits-1.
#pragma once

#include <cstdint>
#include <span>

#include "jet/format.h"
#include "jet/page_store.h"

namespace jet {

// Sets (inMap) or clears the bit of `page` in the map row `mapPointer`
// refers to. Bitmap pages a reference map needs are written before the row
// that lists them. Raises 3049 when the pointer does not lead to a map row,
// and when the page lies beyond what a reference map can cover.
void setPageInUsageMap(PageStore& store, const Layout& layout, uint32_t mapPointer, uint32_t page,
                       bool inMap);
// The same for many pages at once, each bitmap page and the map row
// rewritten once. REQUIRES: `pages` ascending.
void setPagesInUsageMap(PageStore& store, const Layout& layout, uint32_t mapPointer,
                        std::span<const uint32_t> pages, bool inMap);

// The global usage map (page 1, row 0) marks free pages with a set bit,
// including pages past the end of the file. Clears the bit of a page the
// file has just taken into use, so that Access never hands it out again.
// Pages the map does not cover are left alone.
void markPageTakenInGlobalMap(PageStore& store, const Layout& layout, uint32_t page);
// Sets the bit again for a page given back to the file. Pages the map does
// not cover are left alone.
void markPageFreeInGlobalMap(PageStore& store, const Layout& layout, uint32_t page);
// The same for many pages, the map's pages rewritten once each.
// REQUIRES: `pages` ascending.
void markPagesFreeInGlobalMap(PageStore& store, const Layout& layout, std::span<const uint32_t> pages);

}  // namespace jet
