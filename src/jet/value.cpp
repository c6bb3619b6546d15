/*
 * Converts any numeric Value to a double, undoing the scaling that each kind stores.
 */
#include "jet/value.h"

namespace jet {

double Value::toDouble() const {
  switch (kind()) {
    case Kind::Boolean: return asBool() ? -1.0 : 0.0;
    case Kind::Byte: return asByte();
    case Kind::Integer: return asInteger();
    case Kind::Long: return asLong();
    // The stored integer is in ten-thousandths, so 12345 gives 1.2345.
    case Kind::Currency: return static_cast<double>(asCurrency().scaled) / 10000.0;
    case Kind::Single: return asSingle();
    case Kind::Double: return asDouble();
    case Kind::DateTime: return asDateTime().days;
    case Kind::Decimal: {
      const Decimal& d = asDecimal();
      double v = static_cast<double>(d.magnitude);
      // This divides by ten once per digit of scale, so magnitude 12345 with scale 2 gives 123.45.
      for (int i = 0; i < d.scale; ++i) v /= 10.0;
      return d.negative ? -v : v;
    }
    // Non-numeric kinds give 0.
    default: return 0.0;
  }
}

}  // namespace jet
