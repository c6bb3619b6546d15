#include "jet/bytes.h"

namespace jet {

void throwCorrupt(const std::string& what) { throw Error(err::kDatabaseCorrupt, what); }

}  // namespace jet
