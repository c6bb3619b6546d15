// The property blob a table's MSysObjects row keeps in LvProp: the column
// properties DAO and Access show (DefaultValue, Required, AllowZeroLength).
//
// Layout: a 4-byte magic ("KKD\0" in Jet3, "MR2\0" in Jet4), then chunks,
// each led by its length (4 bytes, itself included) and type (2 bytes):
//   0x0080  the property names, each a 2-byte length and the name;
//   0x0000  the table's own properties; 0x0001 one column's properties.
// A value chunk continues with a block length (4 bytes: itself, the name
// length and the name), the 2-byte name length and the object's name, then
// the properties: length (2, itself included), flags (1), DAO type (1),
// name number (2), value length (2) and the value. Names and text values
// are code-page bytes in Jet3 and UCS-2 in Jet4.
#pragma once

#include <span>
#include <vector>

#include "jet/database.h"

namespace jet {

// The blob for new columns, or empty when none carries a property.
Bytes encodeTableProperties(Format format, const std::vector<ColumnDef>& columns);

// Sets DefaultValue, Required and AllowZeroLength of the named columns from a
// table's blob. A blob that does not parse is ignored: the properties are
// descriptive, and the table's rows stay readable without them.
void applyTableProperties(Format format, std::span<const uint8_t> blob, std::vector<ColumnDef>& columns);

}  // namespace jet
