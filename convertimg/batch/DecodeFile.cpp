#include "convertimg/batch/DecodeFile.h"

#include <array>
#include <cerrno>

#include "convertimg/batch/FormatRegistry.h"
#include "convertimg/batch/OpenedFile.h"

namespace convertimg {

Result<Image> decodeFileAt(const std::string& path, const DecodeLimits& limits,
                           RunContext& context) {
    auto opened = OpenedFile::open(path);
    if (!opened) {
        return opened.error();
    }
    return decodeOpenedFile(*opened.value(), path, limits, context);
}

Result<Image> decodeOpenedFile(const InputFile& file, const std::string& path,
                               const DecodeLimits& limits, RunContext& context) {
    std::array<std::uint8_t, 32> head{};
    const std::size_t headBytes = file.readAt(0, head);
    if (auto failed = file.readError()) {
        return *failed;
    }
    const ReadFormat* format = findReadFormat({head.data(), headBytes}, path);
    if (!format) {
        return fail(ErrorCode::NotThisFormat);
    }
    // A C library that fails an allocation often says only that its data is
    // bad (giflib's missing screen, libtiff's unreadable header): the errno
    // that malloc left tells it apart.
    errno = 0;
    Result<Image> image = format->decode(file, limits, context);
    if (auto failed = file.readError()) {
        return *failed;
    }
    if (!image && image.error().code == ErrorCode::Corrupt && errno == ENOMEM) {
        return fail(ErrorCode::OutOfMemory);
    }
    return image;
}

}  // namespace convertimg
