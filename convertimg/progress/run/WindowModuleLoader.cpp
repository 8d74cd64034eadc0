#include "convertimg/progress/run/WindowModuleLoader.h"

#include <cerrno>
#include <filesystem>

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include "convertimg/core/PrintableName.h"
#include "convertimg/core/StopRequest.h"
#include "convertimg/progress/core/WindowModule.h"

namespace convertimg {

namespace {

void sayUnusable(std::FILE* err, const std::string& path, const char* why) {
    std::fprintf(err, "ConvertImg : pas de fenêtre de progression, le module %s %s\n",
                 printableName(path).c_str(), why);
}

}  // namespace

std::string windowModulePath(std::string_view fromBin) {
    char self[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof self) {
        return {};
    }
    const std::filesystem::path program(std::string(self, static_cast<std::size_t>(length)));
    if (!program.is_absolute()) {
        return {};
    }
    // The kernel names the program's real file, links resolved, so ".." in
    // fromBin climbs from where the program really is.
    return (program.parent_path() / fromBin).lexically_normal().string();
}

WindowModuleOutcome runInWindowModule(const std::string& path, ProgressSink& inner,
                                      const BatchRun& batch, std::FILE* err) {
    const WindowModuleOutcome unusable{};
    if (path.empty()) {
        return unusable;
    }
    // Bound now, so that a missing symbol fails here and not in the middle of
    // the run; local, so that its copies of our code never stand in for ours.
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        if (::access(path.c_str(), F_OK) != 0 && (errno == ENOENT || errno == ENOTDIR)) {
            return unusable;
        }
        sayUnusable(err, path, "ne se charge pas");
        return unusable;
    }
    // Never unloaded: Qt's libraries, once started, are not made to be.
    auto* entry = reinterpret_cast<WindowModuleEntry*>(::dlsym(module, kWindowModuleEntry));
    if (entry == nullptr) {
        sayUnusable(err, path, "n'a pas le point d'entrée attendu");
        return unusable;
    }
    WindowModuleRun run;
    run.inner = &inner;
    run.batch = &batch;
    run.stop = requestStop;
    run.signalled = stopSignal;
    switch (entry(&run)) {
        case kWindowRan:
            return {run.status, false};
        case kWindowNoDisplay:
            return {std::nullopt, true};
        default:
            sayUnusable(err, path, "est d'une autre version du programme");
            return unusable;
    }
}

}  // namespace convertimg
