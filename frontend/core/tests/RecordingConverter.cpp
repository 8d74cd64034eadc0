// Stands in for the converter in the window's tests. Writes, beside itself,
// seen.txt (the names in the source's folder, one a line, sorted) and then
// args.txt (its arguments, one a line); each file appears complete or not at all.
// While a file named hold lies beside it, it waits before exiting.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

void writeLines(const fs::path& target, const std::vector<std::string>& lines) {
    const fs::path partial = target.string() + ".part";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        for (const std::string& line : lines) {
            out << line << '\n';
        }
    }
    fs::rename(partial, target);
}

std::vector<std::string> namesBeside(const fs::path& source) {
    std::vector<std::string> names;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(source.parent_path(), error)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path self = fs::read_symlink("/proc/self/exe");
    const fs::path folder = self.parent_path();
    std::vector<std::string> args(argv + 1, argv + argc);
    writeLines(folder / "seen.txt",
               args.size() >= 2 ? namesBeside(args[args.size() - 2]) : std::vector<std::string>{});
    writeLines(folder / "args.txt", args);
    while (fs::exists(folder / "hold")) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return 0;
}
