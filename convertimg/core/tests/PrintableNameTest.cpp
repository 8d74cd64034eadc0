// Names reach terminals and windows: nothing in them may act as a control
// sequence, and what is shown is always valid UTF-8.
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "convertimg/core/PrintableName.h"

namespace convertimg {
namespace {

// The label has spaces and commas, so it serves only for printing, not as a test name; name holds
// raw bytes that need not be valid UTF-8.
struct NameCase {
    const char* what;
    std::string name;
    std::string shown;
};

// GoogleTest finds this by argument-dependent lookup and prints the label for a failing case;
// without it the struct would be dumped as raw bytes.
void PrintTo(const NameCase& c, std::ostream* os) {
    *os << c.what;
}

class PrintableNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(PrintableNameTest, ShowsTheNameSafely) {
    EXPECT_EQ(printableName(GetParam().name), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Names, PrintableNameTest,
    ::testing::Values(
        NameCase{"plain ASCII", "photo 1.jpg", "photo 1.jpg"},
        NameCase{"accents and wide characters", "été 日本.jpg", "été 日本.jpg"},
        NameCase{"four-byte character", "\xF0\x9F\x93\xB7.png", "\xF0\x9F\x93\xB7.png"},
        NameCase{"escape sequence", "a\x1b[2Jb.bmp", "a?[2Jb.bmp"},
        NameCase{"line breaks and tab", "line\nbreak\r\t", "line?break??"},
        NameCase{"NUL-free C0 bounds", "\x01x\x1f", "?x?"}, NameCase{"DEL", "del\x7f", "del?"},
        NameCase{"C1 CSI",
                 "c1\xC2\x9B"
                 "31m",
                 "c1?31m"},
        NameCase{"C1 bounds, then the first printable after them", "\xC2\x80\xC2\x9F\xC2\xA0",
                 "??\xC2\xA0"},
        NameCase{"stray continuation byte", "a\x80z", "a?z"},
        NameCase{"Latin-1 byte", "caf\xE9.jpg", "caf?.jpg"},
        NameCase{"sequence cut by the end", "ab\xE2\x82", "ab??"},
        NameCase{"sequence cut by ASCII", "\xE2\x82x", "??x"},
        NameCase{"overlong slash", "\xC0\xAF", "??"},
        NameCase{"overlong three-byte NUL", "\xE0\x80\x80", "???"},
        NameCase{"surrogate", "\xED\xA0\x80", "???"},
        NameCase{"beyond U+10FFFF", "\xF4\x90\x80\x80", "????"}, NameCase{"empty", "", ""}));

}  // namespace
}  // namespace convertimg
