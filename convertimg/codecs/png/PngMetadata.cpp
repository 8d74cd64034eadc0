/*
 * Carries EXIF, XMP and IPTC blocks between PNG chunks and the program's metadata. On reading,
 * blocks arrive either as raw chunks or through a libspng context, and both ways end in the same
 * two methods, which keep the first non-empty block of each kind and ignore those over the size
 * limit. On writing, each block present becomes one chunk, laid out so that the reading half
 * recognises it again.
 */
#include "convertimg/codecs/png/PngMetadata.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

#include <libdeflate.h>

#include "convertimg/codecs/ExifOrientation.h"
#include "convertimg/codecs/png/Deflater.h"
#include "convertimg/metadata/Blocks.h"
#include "convertimg/metadata/Exif.h"

namespace convertimg::detail {
namespace {

// The trailing space belongs to the prefix: cutting it from "Raw profile type exif" leaves exactly
// "exif" to compare.
constexpr std::string_view kRawProfile = "Raw profile type ";

std::span<const std::uint8_t> bytesOf(const char* data, std::size_t size) {
    return {reinterpret_cast<const std::uint8_t*>(data), size};
}

void appendText(std::vector<std::uint8_t>& out, std::string_view text) {
    const std::span<const std::uint8_t> bytes = bytesOf(text.data(), text.size());
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// Raw-profile texts are hexadecimal with line ends: twice the block and more.
constexpr std::size_t kMaxProfileText = 3 * metadata::kMaxBlockBytes;

// A zlib stream of unknown length inflated into a buffer grown up to `max`
// bytes; nullopt when it is damaged or longer, or no decompressor can be had
// (the chunk is then left to libspng).
std::optional<std::vector<std::uint8_t>> inflated(std::span<const std::uint8_t> zlib,
                                                  std::size_t max) {
    const auto inflater = makeInflater();
    if (!inflater) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> out;
    // The first guess is four times the input plus 1024 bytes, then four times more at each retry:
    // 1000 bytes of input try 5024, then 20096, and so on up to `max`. Each retry inflates from
    // the start, as libdeflate works on whole buffers.
    for (std::size_t room = std::min(max, 4 * zlib.size() + 1024);;
         room = std::min(max, 4 * room)) {
        out.resize(room);
        std::size_t produced = 0;
        const auto r = libdeflate_zlib_decompress(inflater.value().get(), zlib.data(), zlib.size(),
                                                  out.data(), out.size(), &produced);
        if (r == LIBDEFLATE_SUCCESS) {
            out.resize(produced);
            return out;
        }
        // Only a lack of room is worth a retry, and once the buffer has reached `max` not even
        // that, which is also what ends the loop.
        if (r != LIBDEFLATE_INSUFFICIENT_SPACE || room == max) {
            return std::nullopt;
        }
    }
}

}  // namespace

// Sorts one text entry into its block. XMP under its own keyword counts only from an iTXt chunk;
// the raw profiles are accepted from any text chunk. Everything else is dropped silently.
void PngMetadataReader::text(std::string_view keyword, std::string_view text, bool international) {
    using namespace metadata;
    if (keyword == kPngXmpKeyword && international) {
        if (found_.xmp.empty() && text.size() <= kMaxBlockBytes) {
            const auto bytes = bytesOf(text.data(), text.size());
            found_.xmp.assign(bytes.begin(), bytes.end());
        }
        return;
    }
    if (!keyword.starts_with(kRawProfile)) {
        return;
    }
    const std::string_view kind = keyword.substr(kRawProfile.size());
    std::vector<std::uint8_t>* block = kind == "exif" || kind == "APP1"   ? &found_.exif
                                       : kind == "xmp"                    ? &found_.xmp
                                       : kind == "iptc" || kind == "8bim" ? &found_.iptc
                                                                          : nullptr;
    // An unknown kind, or a block already filled by an earlier chunk: the first one wins, and the
    // hexadecimal is not even parsed.
    if (!block || !block->empty()) {
        return;
    }
    auto bytes = rawProfileBytes(text, kMaxBlockBytes);
    if (!bytes) {
        return;
    }
    // Some writers keep the JPEG prefix, or Photoshop's resources around IPTC.
    if (block == &found_.exif && startsWith(*bytes, kJpegExifPrefix)) {
        bytes->erase(bytes->begin(), bytes->begin() + kJpegExifPrefix.size());
    }
    if (block == &found_.iptc && !bytes->empty() && (*bytes)[0] != 0x1C) {
        *bytes = iptcFromPhotoshop(*bytes);
    }
    *block = std::move(*bytes);
}

void PngMetadataReader::exif(std::span<const std::uint8_t> block) {
    if (found_.exif.empty() && block.size() <= metadata::kMaxBlockBytes) {
        found_.exif.assign(block.begin(), block.end());
    }
}

// Takes one whole chunk by its four type bytes. True means the chunk is dealt with, even if
// nothing in it was worth keeping; false means it could not be read here.
bool PngMetadataReader::chunk(const char* type, std::span<const std::uint8_t> data) {
    const auto zero = std::find(data.begin(), data.end(), 0);
    if (std::memcmp(type, "eXIf", 4) == 0) {
        exif(data);
        return true;
    }
    // The keyword must be ended by a zero and be 1 to 79 bytes long, the range PNG allows.
    if (zero == data.end() || zero == data.begin() || zero - data.begin() > 79) {
        return false;
    }
    const std::string_view keyword(reinterpret_cast<const char*>(data.data()),
                                   static_cast<std::size_t>(zero - data.begin()));
    auto rest = data.subspan(keyword.size() + 1);
    const auto chars = [](std::span<const std::uint8_t> b) {
        return std::string_view(reinterpret_cast<const char*>(b.data()), b.size());
    };
    if (std::memcmp(type, "tEXt", 4) == 0) {
        text(keyword, chars(rest), false);
        return true;
    }
    if (std::memcmp(type, "zTXt", 4) == 0) {
        if (rest.empty() || rest[0] != 0) {
            return false;  // deflate, the only method
        }
        // Only raw profiles are of use from zTXt, so other texts are passed over without being
        // inflated.
        if (!keyword.starts_with(kRawProfile)) {
            return true;
        }
        // Skips the method byte; the zlib stream starts right after it.
        const auto whole = inflated(rest.subspan(1), kMaxProfileText);
        if (!whole) {
            return false;
        }
        text(keyword, chars(*whole), false);
        return true;
    }
    if (std::memcmp(type, "iTXt", 4) == 0) {
        // Compression flag and method, language tag, translated keyword.
        if (rest.size() < 2 || rest[0] > 1 || rest[1] != 0) {
            return false;
        }
        const bool compressed = rest[0] == 1;
        rest = rest.subspan(2);
        // Steps over the language tag and the translated keyword, each ended by a zero. When both
        // are empty, each pass consumes just that one zero byte.
        for (int field = 0; field < 2; ++field) {
            const auto end = std::find(rest.begin(), rest.end(), 0);
            if (end == rest.end()) {
                return false;
            }
            rest = rest.subspan(static_cast<std::size_t>(end - rest.begin()) + 1);
        }
        if (!compressed) {
            text(keyword, chars(rest), true);
            return true;
        }
        // A compressed text over the limit makes the chunk fail, whereas an uncompressed one is
        // accepted above and its block then ignored by text().
        const auto whole = inflated(rest, metadata::kMaxBlockBytes);
        if (!whole) {
            return false;
        }
        text(keyword, chars(*whole), true);
        return true;
    }
    return false;
}

bool PngMetadataReader::isMetadataChunk(const char* type) {
    for (const char* t : {"eXIf", "tEXt", "zTXt", "iTXt"}) {
        if (std::memcmp(type, t, 4) == 0) {
            return true;
        }
    }
    return false;
}

// Hands over the eXIf block before the texts, so it wins over an EXIF raw profile wherever the two
// stand in the file.
Metadata pngMetadata(spng_ctx* ctx) {
    PngMetadataReader reader;
    spng_exif exif{};
    if (spng_get_exif(ctx, &exif) == 0 && exif.data) {
        reader.exif(bytesOf(exif.data, exif.length));
    }
    std::uint32_t count = 0;
    // libspng is asked twice: with a null array it only gives the count, then it fills an array of
    // that size.
    if (spng_get_text(ctx, nullptr, &count) == 0 && count > 0) {
        std::vector<spng_text> texts(count);
        if (spng_get_text(ctx, texts.data(), &count) == 0) {
            for (const spng_text& t : texts) {
                if (!t.text) {
                    continue;
                }
                // The keyword sits in a fixed-size array, so the search for its end is bounded by
                // that size.
                reader.text(std::string_view(t.keyword, strnlen(t.keyword, sizeof t.keyword)),
                            std::string_view(t.text, t.length), t.type == SPNG_ITXT);
            }
        }
    }
    return reader.take();
}

// Builds the chunks in a fixed order, EXIF, XMP, IPTC, leaving out empty blocks; without metadata
// the list is empty. Only the IPTC step can return an error, and the chunks built before it are
// then dropped.
Result<std::vector<PngChunk>> pngMetadataChunks(const Metadata& metadata, int level) {
    std::vector<PngChunk> chunks;
    if (!metadata.exif.empty()) {
        chunks.push_back({"eXIf", metadata.exif});
    }
    if (!metadata.xmp.empty()) {
        // The reference holds only until the next chunk is added, as the vector may then move its
        // elements; it is last used before that.
        PngChunk& c = chunks.emplace_back(PngChunk{"iTXt", {}});
        appendText(c.data, metadata::kPngXmpKeyword);
        // Keyword end, not compressed, method 0, empty language and translated keyword.
        c.data.insert(c.data.end(), {0, 0, 0, 0, 0});
        c.data.insert(c.data.end(), metadata.xmp.begin(), metadata.xmp.end());
    }
    if (!metadata.iptc.empty()) {
        // IPTC travels as a raw-profile text under the keyword ending in "iptc", which text() maps
        // back to the same block.
        const std::string text = metadata::rawProfileText("IPTC profile", metadata.iptc);
        std::vector<std::uint8_t> data;
        appendText(data, kRawProfile);
        appendText(data, "iptc");
        data.insert(data.end(), {0, 0});  // keyword end, deflate
        // Appends the zlib stream after the method byte, where chunk() expects to find it.
        if (Status deflated =
                appendZlib(data, bytesOf(text.data(), text.size()), level, "profil IPTC");
            !deflated) {
            return deflated.error();
        }
        chunks.push_back({"zTXt", std::move(data)});
    }
    return chunks;
}

}  // namespace convertimg::detail
