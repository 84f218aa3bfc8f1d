// Numbers as text: the one conversion every stored value, list cell, report field, export cell
// and SQL literal goes through, so an amount reads back as exactly the double it was.
#pragma once
#include <string>

namespace zade {

// The shortest plain decimal text that reads back (strtod, atof) as the same double: "0.1",
// "123456789012.34", "1500" (whole numbers without a point), never an exponent, never "-0".
// Infinities and NaN come out as "inf", "-inf" and "nan" (or "-nan"); callers that must refuse
// them check first.
std::string numberText(double v);

}  // namespace zade
