/*
 * Checks the twip conversion and the centring arithmetic with tables of worked cases. Each table
 * row becomes a test of its own through a parameterised fixture, and one plain test covers the
 * rectangle overload. The expected values pin down the rounding: conversion goes to the nearest
 * pixel, while centring drops the half pixel.
 */
#include <gtest/gtest.h>

#include "viewkit/core/Twips.h"

namespace viewkit {
namespace {

struct TwipsCase {
    int twips;
    double dpi;
    int pixels;
};

class TwipsToPixels : public testing::TestWithParam<TwipsCase> {};

TEST_P(TwipsToPixels, RoundsToTheNearestPixel) {
    EXPECT_EQ(twipsToPixels(GetParam().twips, GetParam().dpi), GetParam().pixels);
}

// At 96 dpi a pixel is 15 twips, so 2385 / 15 = 159; at 120 dpi it is 12, so 2385 / 12 = 198.75.
INSTANTIATE_TEST_SUITE_P(Sizes, TwipsToPixels,
                         testing::Values(TwipsCase{1440, 96, 96}, TwipsCase{0, 96, 0},
                                         TwipsCase{2385, 96, 159},   // About window width
                                         TwipsCase{1995, 96, 133},   // About window height
                                         TwipsCase{6375, 96, 425},   // Help window width
                                         TwipsCase{7440, 96, 496},   // Help window height
                                         TwipsCase{2385, 120, 199},  // 198.75 rounds up
                                         TwipsCase{495, 96, 33}, TwipsCase{1455, 96, 97},
                                         TwipsCase{7, 96, 0},   // 0.47 rounds down
                                         TwipsCase{8, 96, 1},   // 0.53 rounds up
                                         TwipsCase{15, 96, 1},  // exactly 1
                                         TwipsCase{1995, 144,
                                                   200}));  // 199.5 rounds away from zero

TEST(TwipsToPixels, RectangleConvertsEachEdge) {
    // Position and size are converted, not the right and bottom edges: 480 / 15 = 32 and 1455 / 15
    // = 97.
    EXPECT_EQ(twipsToPixels(QRect(480, 1320, 1455, 495), 96), QRect(32, 88, 97, 33));
}

struct CentreCase {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits or
    // underscores.
    const char* name;
    QRect screen;
    QSize window;
    QPoint topLeft;
};

class CentredTopLeft : public testing::TestWithParam<CentreCase> {};

TEST_P(CentredTopLeft, HalvesTheFreeSpace) {
    EXPECT_EQ(centredTopLeft(GetParam().screen, GetParam().window), GetParam().topLeft);
}

// The odd case leaves 1024 - 159 = 865 pixels, halved to 432; the second screen adds its origin,
// 1920 + 855 / 2 = 2347.
INSTANTIATE_TEST_SUITE_P(
    Screens, CentredTopLeft,
    testing::Values(CentreCase{"Even", QRect(0, 0, 1920, 1080), QSize(160, 140), QPoint(880, 470)},
                    CentreCase{"OddSpaceTruncates", QRect(0, 0, 1024, 768), QSize(159, 133),
                               QPoint(432, 317)},
                    CentreCase{"SecondScreenOrigin", QRect(1920, 0, 1280, 1024), QSize(425, 496),
                               QPoint(2347, 264)},
                    CentreCase{"WindowTallerThanScreen", QRect(0, 0, 800, 400), QSize(425, 496),
                               QPoint(187, -48)}),
    [](const testing::TestParamInfo<CentreCase>& info) { return info.param.name; });

}  // namespace
}  // namespace viewkit
