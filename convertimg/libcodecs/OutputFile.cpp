#include "OutputFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace convertimg::detail {
namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

Error systemError(const std::string& what, const std::string& path) {
    return fail(ErrorCode::WriteFailed, what + " " + path + " (" + std::strerror(errno) + ")");
}

}  // namespace

Error discardOutput(const std::string& path, Error error) {
    std::remove(path.c_str());
    return error;
}

Status writeWholeFile(const std::string& path, std::span<const std::uint8_t> bytes) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file) return systemError("impossible de créer", path);
    if (std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) {
        Error error = systemError("impossible d'écrire", path);
        file.reset();
        return discardOutput(path, std::move(error));
    }
    if (std::fclose(file.release()) != 0) {
        return discardOutput(path, systemError("impossible de terminer", path));
    }
    return Ok{};
}

}  // namespace convertimg::detail
