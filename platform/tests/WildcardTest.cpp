/*
 * Checks matchesWildcard against a table of patterns and names, each of which must match as a
 * whole and without regard to case.
 */
#include <gtest/gtest.h>

#include "platform/Wildcard.h"

namespace {

struct Match {
    const char* pattern;
    const char* name;
    bool matches;
};

TEST(Wildcard, MatchesWithoutRegardToCase) {
    // A final ".*" also accepts a name without a dot, so "photo.*" matches PHOTO but not photos. A
    // question mark takes exactly one character, and brackets are ordinary characters rather than
    // a set. Case is ignored for accented letters too.
    const Match cases[] = {
        {"*.bmp", "B.BMP", true},
        {"*.bmp", "a.bmp", true},
        {"*.bmp", "a.bmp.jpg", false},
        {"*.bmp", "bmp", false},
        {"*.*", "readme", true},
        {"*.*", ".hidden", true},
        {"*", "", true},
        {"photo.*", "PHOTO", true},
        {"photo.*", "photos", false},
        {"?.bmp", "a.bmp", true},
        {"?.bmp", "ab.bmp", false},
        {"?.bmp", ".bmp", false},
        {"a*b*c", "aXbYbZc", true},
        {"a*b*c", "aXbYcZ", false},
        {"[ab].bmp", "[AB].BMP", true},
        {"[ab].bmp", "a.bmp", false},
        {"é*.png", "ÉTÉ.PNG", true},
        {"a.bmp", "A.BMP", true},
        {"", "a", false},
    };
    for (const Match& c : cases) {
        EXPECT_EQ(
            platform::matchesWildcard(QString::fromUtf8(c.pattern), QString::fromUtf8(c.name)),
            c.matches)
            << c.pattern << " / " << c.name;
    }
}

}  // namespace
