#include <gtest/gtest.h>

#include "viewkit/core/Contrast.h"

namespace viewkit {
namespace {

TEST(Contrast, RatiosOfKnownPairs) {
    EXPECT_NEAR(contrastRatio(0x000000, 0xFFFFFF), 21.0, 1e-9);
    EXPECT_NEAR(contrastRatio(0xFFFFFF, 0x000000), 21.0, 1e-9);
    EXPECT_NEAR(contrastRatio(0x777777, 0x777777), 1.0, 1e-9);
    // #767676 is the lightest grey that passes 4.5:1 on white.
    EXPECT_NEAR(contrastRatio(0x767676, 0xFFFFFF), 4.54, 0.01);
    // The old dotted focus line of " Multiconversion": its fore colour on teal.
    EXPECT_NEAR(contrastRatio(0xFF7F7F, 0x008080), 1.95, 0.01);
}

struct FaceCase {
    int face;
    int ring;
};

class FocusRing : public testing::TestWithParam<FaceCase> {};

TEST_P(FocusRing, StandsOutFromTheFace) {
    EXPECT_EQ(focusRingColour(GetParam().face), GetParam().ring);
    EXPECT_GE(contrastRatio(focusRingColour(GetParam().face), GetParam().face), 4.5);
}

INSTANTIATE_TEST_SUITE_P(Faces, FocusRing,
                         testing::Values(FaceCase{0x008080, 0xFFFFFF},  // " Multiconversion"
                                         FaceCase{0x80FFFF, 0x000000},  // " Monoconversion"
                                         FaceCase{0xFFFF00, 0x000000},  // the status box
                                         FaceCase{0x8080FF, 0x000000},  // write " Gif"
                                         FaceCase{0x000080, 0xFFFFFF}, FaceCase{0x777777, 0x000000},
                                         FaceCase{0x767676,
                                                  0x000000},  // where black and white cross
                                         FaceCase{0x757575, 0xFFFFFF}));

// Whatever the face, black or white gives at least 4.5:1.
TEST(FocusRing, EveryGreyAndPrimaryGetsEnough) {
    for (int level = 0; level <= 0xFF; ++level) {
        for (const int mask : {0x010101, 0x010000, 0x000100, 0x000001, 0x010100}) {
            const int face = level * mask;
            EXPECT_GE(contrastRatio(focusRingColour(face), face), 4.5) << std::hex << face;
        }
    }
}

}  // namespace
}  // namespace viewkit
