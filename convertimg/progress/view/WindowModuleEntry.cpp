// The progress window module's one exported symbol: looks for a display, and
// where one answers runs the program's batch under the window.
#include <string_view>
#include <type_traits>

#include "convertimg/progress/core/WindowModule.h"
#include "convertimg/progress/view/WindowSession.h"
#include "viewkit/view/DisplayProbe.h"

using convertimg::WindowModuleRun;

extern "C" __attribute__((visibility("default"))) int convertimg_progress_window_run(
    WindowModuleRun* run) {
    using namespace convertimg;
    if (run->version != kWindowModuleVersion || run->size != sizeof(WindowModuleRun)) {
        return kWindowMismatch;
    }
    const auto platform = viewkit::windowPlatform();
    if (!platform) {
        return kWindowNoDisplay;
    }
    run->status = runInWindow(*run->inner, *run->batch, *platform, run->stop, run->signalled);
    return kWindowRan;
}

// The name the program looks up, and the type it calls it by.
static_assert(std::string_view(convertimg::kWindowModuleEntry) == "convertimg_progress_window_run");
static_assert(
    std::is_same_v<decltype(convertimg_progress_window_run), convertimg::WindowModuleEntry>);
