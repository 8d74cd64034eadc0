/*
 * Holds two constant tables, of write variants and of read formats, and looks entries up in them.
 * A write variant is found by its token, compared after case folding. A read format is found by
 * asking each entry in turn, so the order of that table decides when several would accept a file.
 * Both lookups return pointers into the tables, valid for the whole run.
 */
#include "convertimg/batch/FormatRegistry.h"

#include <array>
#include <cstring>

#include "convertimg/batch/PathNames.h"
#include "convertimg/codecs/Codecs.h"

namespace convertimg {

namespace {

// Several variants share an extension, so only the token identifies one: tiff, tifPck and tifLZW
// all give .tif.
constexpr std::array<WriteFormat, 10> kWriteFormats{{
    {"bmp", ".bmp", &encodeBmp},
    {"pcx", ".pcx", &encodePcx},
    {"tga", ".tga", &encodeTga},
    {"tgaRle", ".tga", &encodeTgaRle},
    {"gif", ".gif", &encodeGif},
    {"jpg", ".jpg", &encodeJpeg},
    {"tiff", ".tif", &encodeTiff},
    {"tifPck", ".tif", &encodeTiffPackBits},
    {"tifLZW", ".tif", &encodeTiffLzw},
    {"png", ".png", &encodePng},
}};

// The size is passed because some signatures hold a zero byte, where a string length would stop
// short; a file shorter than the signature never matches.
bool startsWith(std::span<const std::uint8_t> file, const char* signature, std::size_t size) {
    return file.size() >= size && std::memcmp(file.data(), signature, size) == 0;
}

bool isBmp(std::span<const std::uint8_t> f, std::string_view) {
    return startsWith(f, "BM", 2);
}
bool isGif(std::span<const std::uint8_t> f, std::string_view) {
    return startsWith(f, "GIF8", 4);
}
bool isPng(std::span<const std::uint8_t> f, std::string_view) {
    return startsWith(f, "\x89PNG\r\n\x1a\n", 8);
}
bool isJpeg(std::span<const std::uint8_t> f, std::string_view) {
    return startsWith(f, "\xFF\xD8", 2);
}
bool isTiff(std::span<const std::uint8_t> f, std::string_view) {
    // Classic TIFF (42), or BigTIFF (43), which libtiff reads too.
    return startsWith(f, "II*\0", 4) || startsWith(f, "MM\0*", 4) || startsWith(f, "II+\0", 4) ||
           startsWith(f, "MM\0+", 4);
}
bool isTga(std::span<const std::uint8_t>, std::string_view extension) {
    // The content is not looked at: a .tga file starting with "BM" has already been taken as BMP.
    return extension == ".tga";
}
// A single 0x0A byte is a weak signature (a TGA may start with it): the version
// and encoding bytes must also be plausible.
bool isPcx(std::span<const std::uint8_t> f, std::string_view) {
    if (f.size() < 3 || f[0] != 0x0A) {
        return false;
    }
    const std::uint8_t version = f[1];
    // 0A 05 01 passes; 0A 01 01 fails on the version and 0A 05 02 on the encoding.
    return (version == 0 || (version >= 2 && version <= 5)) && f[2] <= 1;
}

// Signatures first, then TGA by its extension, then the weak PCX signature.
constexpr std::array<ReadFormat, 7> kReadFormats{{
    {"BMP", &isBmp, &decodeBmp},
    {"GIF", &isGif, &decodeGif},
    {"PNG", &isPng, &decodePng},
    {"JPEG", &isJpeg, &decodeJpeg},
    {"TIFF", &isTiff, &decodeTiff},
    {"TGA", &isTga, &decodeTga},
    {"PCX", &isPcx, &decodePcx},
}};

}  // namespace

std::span<const WriteFormat> writeFormats() {
    return kWriteFormats;
}
std::span<const ReadFormat> readFormats() {
    return kReadFormats;
}

const WriteFormat* findWriteFormat(std::string_view token) {
    const std::string folded = foldCase(token);
    for (const WriteFormat& format : kWriteFormats) {
        if (foldCase(format.token) == folded) {
            return &format;
        }
    }
    return nullptr;
}

const ReadFormat* findReadFormat(std::span<const std::uint8_t> file, std::string_view path) {
    // Folded once here, as isTga compares with lower case: "A.TGA" gives ".tga".
    const std::string extension = foldCase(extensionOf(path));
    for (const ReadFormat& format : kReadFormats) {
        if (format.recognises(file, extension)) {
            return &format;
        }
    }
    return nullptr;
}

}  // namespace convertimg
