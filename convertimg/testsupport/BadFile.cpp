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

std::string testNameOf(std::string text) {
    for (char& c : text) {
        const bool alnum =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alnum) {
            c = '_';
        }
    }
    return text;
}

}  // namespace test
}  // namespace convertimg
