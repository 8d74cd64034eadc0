// A tiny program for the process starter's tests: it writes its arguments,
// one per line, to the file named by RECORD_ARGS_FILE (or args.txt in the
// folder of its last argument), and where its standard input, output and error
// lead to <args file>.streams, and the progress display the converter is asked
// for (CONVERTIMG_PROGRESS, "unset" when it is not) to <args file>.progress. With RECORD_ARGS_HOLD
// set it then waits until that file exists, and finally writes <args file>.done.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    std::string target;
    if (const char* named = std::getenv("RECORD_ARGS_FILE")) {
        target = named;
    } else if (argc > 1) {
        target = (fs::path(argv[argc - 1]).parent_path() / "args.txt").string();
    } else {
        return 2;
    }
    {
        std::ofstream streams(target + ".streams");
        for (int fd = 0; fd <= 2; ++fd) {
            std::error_code unreadable;
            const fs::path link =
                fs::read_symlink("/proc/self/fd/" + std::to_string(fd), unreadable);
            streams << (unreadable ? std::string("closed") : link.string()) << '\n';
        }
    }
    {
        const char* progress = std::getenv("CONVERTIMG_PROGRESS");
        std::ofstream(target + ".progress") << (progress ? progress : "unset") << '\n';
    }
    const std::string partial = target + ".part";
    {
        std::ofstream out(partial, std::ios::binary);
        for (int i = 1; i < argc; ++i) {
            out << argv[i] << '\n';
        }
        if (!out) {
            return 1;
        }
    }
    std::error_code error;
    fs::rename(partial, target, error);  // whole or not at all, for the reader
    if (error) {
        return 1;
    }
    if (const char* hold = std::getenv("RECORD_ARGS_HOLD")) {
        // Bounded, so that a failed test leaves no process behind for long.
        for (int i = 0; i < 6000 && !fs::exists(hold); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    std::ofstream(target + ".done") << "done\n";
    return 0;
}
