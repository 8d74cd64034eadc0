// Which display a run gets, for every way the program can be started: typed in
// a terminal (redirected or not), started by the main window or a desktop
// launcher, from cron or a script, and with CONVERTIMG_PROGRESS.
#include <optional>

#include <gtest/gtest.h>

#include "convertimg/progress/core/ProgressChoice.h"

namespace convertimg {
namespace {

using D = ProgressDisplay;

struct ChoiceCase {
    const char* name;
    bool terminalNear, stderrIsTerminal, displayAnswers;
    const char* asked;  // CONVERTIMG_PROGRESS, nullptr when unset
    D shown;
};

constexpr ChoiceCase kCases[] = {
    // Typed in a terminal: never a window, whatever is redirected.
    {"Terminal", true, true, true, nullptr, D::Terminal},
    {"TerminalStderrToAFile", true, false, true, nullptr, D::None},
    {"TerminalNoDisplay", true, true, false, nullptr, D::Terminal},
    // No terminal anywhere: a window where a display answers.
    {"DesktopLauncher", false, false, true, nullptr, D::Window},
    {"CronNoDisplay", false, false, false, nullptr, D::None},
    // Asked for: the main window asks for a window.
    {"WindowAsked", false, false, true, "window", D::Window},
    {"WindowAskedFromATerminal", true, true, true, "window", D::Window},
    {"WindowAskedNoDisplayTerminal", true, true, false, "window", D::Terminal},
    {"WindowAskedNoDisplay", false, false, false, "window", D::None},
    {"WindowAskedInCapitals", true, false, true, "WINDOW", D::Window},
    {"TerminalAskedWithoutOne", false, false, true, "terminal", D::Terminal},
    {"NoneAskedOnATerminal", true, true, true, "none", D::None},
    {"NoneAskedOnADesktop", false, false, true, "None", D::None},
    // Anything else is as if unset.
    {"Empty", false, false, true, "", D::Window},
    {"Unknown", true, true, true, "fenetre", D::Terminal},
    {"UnknownOnADesktop", false, false, true, "1", D::Window},
};

class ProgressChoice : public testing::TestWithParam<ChoiceCase> {};

TEST_P(ProgressChoice, ShowsWhereAPersonLooksAndNeverHoldsACaller) {
    const ChoiceCase& c = GetParam();
    const std::optional<D> asked = c.asked ? askedProgress(c.asked) : std::nullopt;
    EXPECT_EQ(chooseProgress({c.terminalNear, c.stderrIsTerminal, c.displayAnswers}, asked),
              c.shown);
}

INSTANTIATE_TEST_SUITE_P(Cases, ProgressChoice, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace convertimg
