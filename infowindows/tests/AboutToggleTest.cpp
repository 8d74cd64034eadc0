#include <vector>

#include <gtest/gtest.h>

#include "infowindows/core/AboutToggle.h"

namespace infowindows {
namespace {

using Action = AboutToggle::Action;
constexpr Action P = Action::PrintText;
constexpr Action C = Action::Close;

// Each step is one activation of the About window. "O K" and closing the
// window are not steps: they leave `aig` alone, which is the point.
struct Sequence {
    const char* name;
    std::vector<Action> expected;
    std::int16_t aigAfter;
};

class AboutToggleSequence : public testing::TestWithParam<Sequence> {};

TEST_P(AboutToggleSequence, ActivationsFollowTheToggle) {
    AboutToggle toggle;
    std::vector<Action> got;
    for (std::size_t i = 0; i < GetParam().expected.size(); ++i) {
        got.push_back(toggle.activate());
    }
    EXPECT_EQ(got, GetParam().expected);
    EXPECT_EQ(toggle.aig(), GetParam().aigAfter);
}

INSTANTIATE_TEST_SUITE_P(AboutWindow, AboutToggleSequence,
                         testing::Values(
                             // First "A Propos": the text is shown.
                             Sequence{"FirstShowingPrints", {P}, 1},
                             // Re-activation of the open window (main window and back, or
                             // "A Propos" again) closes it and clears aig.
                             Sequence{"ReactivationCloses", {P, C}, 0},
                             // After "O K": the second "A Propos" opens and closes at once, the
                             // third shows the text again.
                             Sequence{"ThreePressesAfterOk", {P, C, P}, 1},
                             Sequence{"KeepsAlternating", {P, C, P, C, P, C}, 0}),
                         [](const testing::TestParamInfo<Sequence>& info) {
                             return info.param.name;
                         });

TEST(AboutToggle, StartsAtZero) {
    EXPECT_EQ(AboutToggle().aig(), 0);
}

}  // namespace
}  // namespace infowindows
