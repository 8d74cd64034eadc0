/*
 * Carries EXIF, XMP and IPTC between a PNG's chunks and a Metadata value. Reading takes the eXIf
 * chunk first, then walks the text chunks in order, and a block already filled is not replaced, so
 * the first usable source of each kind wins. Writing goes the other way and builds chunk bodies in
 * memory, leaving out empty blocks.
 */
#include "PngMetadata.h"

#include "metadata/Blocks.h"
#include "metadata/Exif.h"

#include <libdeflate.h>

#include <cstring>
#include <memory>
#include <string_view>

namespace convertimg::detail {
namespace {

// The trailing space belongs to the prefix, so that cutting it off leaves the bare kind, such as
// "exif".
constexpr std::string_view kRawProfile = "Raw profile type ";

std::span<const std::uint8_t> bytesOf(const char* data, std::size_t size) {
    return {reinterpret_cast<const std::uint8_t*>(data), size};
}

void appendText(std::vector<std::uint8_t>& out, std::string_view text) {
    out.insert(out.end(), text.begin(), text.end());
}

}  // namespace

Metadata pngMetadata(spng_ctx* ctx) {
    using namespace metadata;
    Metadata m;
    spng_exif exif{};
    // A nonzero result also covers a PNG without this chunk; m.exif then stays empty and a raw
    // profile may fill it below.
    if (spng_get_exif(ctx, &exif) == 0 && exif.data && exif.length <= kMaxBlockBytes) {
        const auto bytes = bytesOf(exif.data, exif.length);
        m.exif.assign(bytes.begin(), bytes.end());
    }
    std::uint32_t count = 0;
    // With a null array the call only reports the count, which sizes the array for the second
    // call.
    if (spng_get_text(ctx, nullptr, &count) != 0 || count == 0) return m;
    std::vector<spng_text> texts(count);
    if (spng_get_text(ctx, texts.data(), &count) != 0) return m;
    for (const spng_text& t : texts) {
        if (!t.text) continue;
        // The keyword sits in a fixed array, so the search for its end is bounded by the array's
        // size.
        const std::string_view keyword(t.keyword, strnlen(t.keyword, sizeof t.keyword));
        const std::string_view text(t.text, t.length);
        if (keyword == kPngXmpKeyword && t.type == SPNG_ITXT) {
            if (m.xmp.empty() && text.size() <= kMaxBlockBytes) {
                const auto bytes = bytesOf(t.text, t.length);
                m.xmp.assign(bytes.begin(), bytes.end());
            }
            continue;
        }
        if (!keyword.starts_with(kRawProfile)) continue;
        const std::string_view kind = keyword.substr(kRawProfile.size());
        // "Raw profile type APP1" leaves "APP1" and selects m.exif; an unlisted kind gives null
        // and is skipped.
        std::vector<std::uint8_t>* block = kind == "exif" || kind == "APP1"   ? &m.exif
                                           : kind == "xmp"                    ? &m.xmp
                                           : kind == "iptc" || kind == "8bim" ? &m.iptc
                                                                              : nullptr;
        if (!block || !block->empty()) continue;
        auto bytes = rawProfileBytes(text, kMaxBlockBytes);
        // The block stays empty here, so a later chunk of the same kind can still fill it.
        if (!bytes) continue;
        // Some writers keep the JPEG prefix, or Photoshop's resources around IPTC.
        if (block == &m.exif && startsWith(*bytes, kJpegExifPrefix))
            bytes->erase(bytes->begin(), bytes->begin() + kJpegExifPrefix.size());
        // IPTC records start with the marker 0x1C; data starting otherwise is taken as Photoshop
        // resources and the IPTC is pulled out of it.
        if (block == &m.iptc && !bytes->empty() && (*bytes)[0] != 0x1C)
            *bytes = iptcFromPhotoshop(*bytes);
        *block = std::move(*bytes);
    }
    return m;
}

std::vector<PngChunk> pngMetadataChunks(const Metadata& metadata, int level) {
    std::vector<PngChunk> chunks;
    if (!metadata.exif.empty()) chunks.push_back({"eXIf", metadata.exif});
    if (!metadata.xmp.empty()) {
        // The reference holds only until the next chunk is added, which may move the vector's
        // elements.
        PngChunk& c = chunks.emplace_back(PngChunk{"iTXt", {}});
        appendText(c.data, metadata::kPngXmpKeyword);
        // Keyword end, not compressed, method 0, empty language and translated keyword.
        c.data.insert(c.data.end(), {0, 0, 0, 0, 0});
        c.data.insert(c.data.end(), metadata.xmp.begin(), metadata.xmp.end());
    }
    if (!metadata.iptc.empty()) {
        const std::string text = metadata::rawProfileText("IPTC profile", metadata.iptc);
        std::vector<std::uint8_t> data;
        appendText(data, kRawProfile);
        appendText(data, "iptc");
        data.insert(data.end(), {0, 0});  // keyword end, deflate
        // The compressed stream starts after the 21-character keyword and two zero bytes, at
        // offset 23.
        const std::size_t start = data.size();
        const std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor*)> compressor(
            libdeflate_alloc_compressor(level), libdeflate_free_compressor);
        std::size_t n = 0;
        if (compressor) {
            // Room for the worst case, cut down to the n bytes really written once compression is
            // done.
            data.resize(start + libdeflate_zlib_compress_bound(compressor.get(), text.size()));
            n = libdeflate_zlib_compress(compressor.get(), text.data(), text.size(),
                                         data.data() + start, data.size() - start);
        }
        // n is 0 when the compressor could not be allocated or compression failed: the IPTC chunk
        // is then left out and the others are still returned.
        if (n != 0) {
            data.resize(start + n);
            chunks.push_back({"zTXt", std::move(data)});
        }
    }
    return chunks;
}

}  // namespace convertimg::detail
