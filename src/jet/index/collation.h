// The database's text sort order ("General", locale 1033): the one collation
// behind text index keys, ORDER BY on text and text comparisons.
//
// General order is case-insensitive: a key records no case, so "abc" and
// "ABC" give the same key bytes and compare equal. A text key is built from
// each character's code in the order (sort_table/general_sort_table.h): the
// main weights of every character in turn, then the accents, so "resume"
// sorts just before "résumé" and both before "resumes". Jet3 and Jet4 share
// the idea but not the bytes; Jet4 also keeps apart the characters that only
// break ties (apostrophe, hyphen, controls) and the kana flags.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "jet/database.h"

namespace jet {

// The key bytes of a text value in ascending order, as a text column's part
// of an index key after its flag byte, including the end byte. Trailing
// spaces are dropped and at most 255 characters are keyed, as Jet does.
// Raises Error(3421) naming the character when a Jet3 file could not hold
// it (it is not in code page 1252); every character a Jet4 file holds has a
// key.
std::vector<uint8_t> textIndexKey(Format format, std::string_view utf8);
// The same key appended to `key`, for a caller building many keys in one
// buffer.
void appendTextIndexKey(Format format, std::string_view utf8, std::vector<uint8_t>& key);

// Compares two texts in General order with `format`'s codes: negative when
// a sorts first, zero when equal, positive when a sorts after b. Equal to
// comparing their index keys. Never fails: a character a Jet3 file cannot
// hold sorts after all others, by code point among themselves.
int compareText(std::string_view a, std::string_view b, Format format = Format::Jet4);

// The bytes compareText compares, for sorting many texts with one key each:
// compareSortKeys of two keys is compareText of their texts.
std::vector<uint8_t> textSortKey(std::string_view utf8, Format format);
// The same key appended to `key`.
void appendTextSortKey(std::string_view utf8, Format format, std::vector<uint8_t>& key);
int compareSortKeys(std::span<const uint8_t> a, std::span<const uint8_t> b);

}  // namespace jet
