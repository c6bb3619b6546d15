// The database's text sort order ("General", locale 1033): the one collation
// behind text index keys, ORDER BY on text and text comparisons.
//
// General order is case-insensitive: a key records no case, so "abc" and
// "ABC" give the same key bytes and compare equal. A text key is built from
// per-character sort weights: the primary weights of every character in turn
// (one or two bytes each; "ß" and "æ" expand to two letters), then an end
// mark and the secondary (accent) weights, so "resume" sorts just before
// "résumé" and both before "resumes". Jet3 and Jet4 share the primary order
// but write different bytes.
//
// The weights were learned from Access-written index pages. A character
// whose weights are not known cannot be placed in a key: textIndexKey()
// refuses it rather than write a key Access would order differently.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "jet/database.h"

namespace jet {

// The key bytes of a text value in ascending order, as a text column's part
// of an index key after its flag byte, including the end byte. Trailing
// spaces are dropped and at most 255 characters are keyed, as Jet does.
// Raises Error(3421) naming the character when one has no known weight in
// this format.
std::vector<uint8_t> textIndexKey(Format format, std::string_view utf8);

// True when every character of `utf8` has known weights in `format`, so
// textIndexKey() would succeed.
bool canIndexText(Format format, std::string_view utf8);

// Compares two texts in General order with `format`'s weights: negative
// when a sorts first, zero when equal, positive when a sorts after b. Case
// is ignored. Never fails: a character without known weights sorts after
// all known ones, by code point among themselves. Usable without a
// database.
int compareText(std::string_view a, std::string_view b, Format format = Format::Jet4);

}  // namespace jet
