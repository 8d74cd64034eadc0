/*
 * Prints error codes and damaged-file cases for test messages, a case as its name, its quoted code
 * and any detail in parentheses.
 */
#include "convertimg/testsupport/BadFile.h"

namespace convertimg {

void PrintTo(ErrorCode code, std::ostream* out) {
    *out << '"' << describe(code) << '"';
}

namespace test {

void PrintTo(const BadFile& bad, std::ostream* out) {
    *out << bad.name << " refusé : ";
    convertimg::PrintTo(bad.code, out);
    if (*bad.detail) {
        *out << " (" << bad.detail << ")";
    }
}

}  // namespace test
}  // namespace convertimg
