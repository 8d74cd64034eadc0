#include "convertimg/testsupport/Formats.h"

#include "convertimg/testsupport/TestFiles.h"

namespace convertimg::test {

namespace {

std::size_t none(int) {
    return 0;
}
// giflib stops after the first frame.
std::size_t gifTrailer(int) {
    return 1;
}
std::size_t pngEndChunk(int) {
    return 12;
}
std::size_t tgaFooter(int) {
    return 26;
}
// The last row's padding to 4 bytes, which the BMP reader does without.
std::size_t bmpLastPadding(int width) {
    return static_cast<std::size_t>((4 - 3 * width % 4) % 4);
}

// BMP holds 4 GiB of pixels, PNG and TIFF 2^31 - 1 and 2^32 - 1 pixels a side:
// a picture at those limits does not fit a test's memory. JPEG's 65500 is
// libjpeg's; a GIF's screen and a TGA's sides are 16 bits; a PCX line holds
// an even number of bytes in 16 bits.
constexpr WriterFacts kFacts[] = {
    // token, fidelity, keepsAlpha, keepsGray, maxWidth, maxHeight, unreadTail
    {"bmp", Fidelity::Exact, false, false, 0, 0, bmpLastPadding},
    {"pcx", Fidelity::Exact, false, false, 65534, 65535, none},
    {"tga", Fidelity::Exact, true, false, 65535, 65535, tgaFooter},
    {"tgaRle", Fidelity::Exact, true, false, 65535, 65535, tgaFooter},
    {"gif", Fidelity::Palette, true, false, 65535, 65535, gifTrailer},
    {"jpg", Fidelity::Jpeg, false, true, 65500, 65500, none},
    {"tiff", Fidelity::Exact, true, true, 0, 0, none},
    {"tifPck", Fidelity::Exact, true, true, 0, 0, none},
    {"tifLZW", Fidelity::Exact, true, true, 0, 0, none},
    {"png", Fidelity::Exact, true, true, 0, 0, pngEndChunk},
};

const WriterFacts* factsOf(std::string_view token) {
    for (const WriterFacts& facts : kFacts) {
        if (facts.token == token) {
            return &facts;
        }
    }
    return nullptr;
}

}  // namespace

void PrintTo(const Writer& writer, std::ostream* out) {
    *out << writer.name;
}

std::vector<Writer> writers() {
    std::vector<Writer> all;
    for (const WriteFormat& format : writeFormats()) {
        all.push_back(
            {std::string(format.token), format.extension, format.encode, factsOf(format.token)});
    }
    return all;
}

std::vector<Writer> writersWhere(bool (*keep)(const WriterFacts&)) {
    std::vector<Writer> kept;
    for (const Writer& writer : writers()) {
        if (!writer.facts || keep(*writer.facts)) {
            kept.push_back(writer);
        }
    }
    return kept;
}

const ReadFormat* readerOf(const std::filesystem::path& file) {
    return findReadFormat(readFile(file), file.string());
}

Result<Image> writtenAndRead(const Writer& writer, const Image& image,
                             const EncodeOptions& options) {
    const TempDir dir;
    const auto path = dir.file("out" + std::string(writer.extension));
    if (const Status written =
            writer.encode(image, options, path.string(), RunContext::inlineOnly());
        !written) {
        return written.error();
    }
    const ReadFormat* reader = readerOf(path);
    if (!reader) {
        return Error{ErrorCode::NotThisFormat, "no reader picks " + path.string()};
    }
    return reader->decode(MemoryFile(readFile(path)), DecodeLimits{}, RunContext::inlineOnly());
}

}  // namespace convertimg::test
