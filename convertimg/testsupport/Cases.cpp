/*
 * Makes test names out of free text and prints a shape by its name alone.
 */
#include "convertimg/testsupport/Cases.h"

namespace convertimg::test {

// Works byte by byte, so "é" in UTF-8 becomes two underscores, and different texts can give the
// same name.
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

void PrintTo(const Shape& shape, std::ostream* out) {
    *out << shape.name;
}

}  // namespace convertimg::test
