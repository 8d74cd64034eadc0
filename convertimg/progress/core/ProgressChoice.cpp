/*
 * Settles how a run's progress is shown, in two steps: a setting's text becomes a choice or
 * nothing, then that choice is weighed against the surroundings found at start. Both steps depend
 * on their arguments alone.
 */
#include "convertimg/progress/core/ProgressChoice.h"

#include <cctype>

namespace convertimg {

namespace {

struct AskedName {
    std::string_view name;
    ProgressDisplay display;
};
constexpr AskedName kAskedNames[] = {
    {"window", ProgressDisplay::Window},
    {"terminal", ProgressDisplay::Terminal},
    {"none", ProgressDisplay::None},
};

bool sameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Only a is lowered, so b must be in lower case already, as the names in kAskedNames are.
        if (std::tolower(static_cast<unsigned char>(a[i])) != b[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::optional<ProgressDisplay> askedProgress(std::string_view value) {
    for (const AskedName& asked : kAskedNames) {
        if (sameIgnoringCase(value, asked.name)) {
            return asked.display;
        }
    }
    return std::nullopt;
}

ProgressDisplay chooseProgress(const ProgressSurroundings& around,
                               std::optional<ProgressDisplay> asked) {
    const ProgressDisplay withoutWindow =
        around.stderrIsTerminal ? ProgressDisplay::Terminal : ProgressDisplay::None;
    if (asked == ProgressDisplay::Window || (!asked && !around.terminalNear)) {
        return around.displayAnswers ? ProgressDisplay::Window : withoutWindow;
    }
    // An asked-for terminal line is given even where standard error is not a terminal.
    return asked ? *asked : withoutWindow;
}

}  // namespace convertimg
