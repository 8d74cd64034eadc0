#pragma once

#include <optional>
#include <string_view>

namespace convertimg {

enum class ProgressDisplay { Window, Terminal, None };

// What decides how a run is shown, as the program finds it at start.
struct ProgressSurroundings {
    // A standard stream is a terminal, or the process has a controlling
    // terminal: someone typed the command, whatever it redirects.
    bool terminalNear = false;
    bool stderrIsTerminal = false;
    bool displayAnswers = false;
};

// CONVERTIMG_PROGRESS's value, in any capitals: "window", "terminal" or
// "none"; nothing for any other value (an unset or empty variable included).
std::optional<ProgressDisplay> askedProgress(std::string_view value);

// The window only where a person is looking and nobody waits on the program:
// asked for (the main window asks through the environment), or no terminal
// near and a display answers. A window asked for where no display answers
// gives what the terminal, if any, would show. The progress line where
// standard error is a terminal, else no progress at all (the failure lines and
// the summary are printed in every case).
ProgressDisplay chooseProgress(const ProgressSurroundings& around,
                               std::optional<ProgressDisplay> asked);

}  // namespace convertimg
