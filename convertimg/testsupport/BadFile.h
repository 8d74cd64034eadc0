#pragma once

#include <ostream>
#include <string>

#include "convertimg/core/Codec.h"
#include "convertimg/core/Error.h"
#include "convertimg/testsupport/Cases.h"

namespace convertimg {

// Error codes print as their French text in failure messages, not as numbers
// (here, beside the code's namespace, for GoogleTest to find it).
void PrintTo(ErrorCode code, std::ostream* out);

namespace test {

// A damaged file of testdata and how its decoder must refuse it.
struct BadFile {
    const char* name;  // under testdata, its folder included
    DecodeFn decode;
    ErrorCode code;
    const char* detail = "";  // part of the French detail, when one is asked
};

void PrintTo(const BadFile& bad, std::ostream* out);

}  // namespace test
}  // namespace convertimg
