// JPEG written through libjpeg-turbo into the file writer's buffer, with
// Huffman tables made for the image: the same pixels as with the standard
// tables, in files 3 to 10 % smaller for photographs, up to a third for large
// smooth images.
#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdio>  // jpeglib.h needs FILE and size_t
#include <optional>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "convertimg/codecs/Codecs.h"
#include "convertimg/codecs/jpeg/JpegErrors.h"
#include "convertimg/codecs/jpeg/JpegHuffman.h"
#include "convertimg/core/FileWriter.h"
#include "convertimg/core/PixelRows.h"
#include "convertimg/metadata/Blocks.h"
#include "convertimg/metadata/ExtendedXmp.h"

namespace convertimg {
namespace {

using detail::guarded;
using detail::jpegError;

// libjpeg's destination manager writing into the file writer's own buffer, a
// piece at a time, so that no encoded file is held whole.
struct FileDestination {
    static constexpr std::size_t kPieceBytes = std::size_t{16} << 10;
    jpeg_destination_mgr pub{};
    FileWriter* out = nullptr;
};

FileDestination* destinationOf(j_compress_ptr cinfo) {
    return reinterpret_cast<FileDestination*>(cinfo->dest);
}

void initDestination(j_compress_ptr cinfo) {
    FileDestination* d = destinationOf(cinfo);
    d->pub.next_output_byte = d->out->reserve(FileDestination::kPieceBytes);
    d->pub.free_in_buffer = FileDestination::kPieceBytes;
}

boolean emptyOutput(j_compress_ptr cinfo) {
    destinationOf(cinfo)->out->commit(FileDestination::kPieceBytes);  // errors kept by the writer
    initDestination(cinfo);
    return TRUE;
}

void termDestination(j_compress_ptr cinfo) {
    FileDestination* d = destinationOf(cinfo);
    d->out->commit(FileDestination::kPieceBytes - d->pub.free_in_buffer);
}

void attachDestination(j_compress_ptr cinfo, FileDestination& d, FileWriter& out) {
    d.out = &out;
    d.pub.init_destination = initDestination;
    d.pub.empty_output_buffer = emptyOutput;
    d.pub.term_destination = termDestination;
    cinfo->dest = &d.pub;
}

// Where the sample's encoding goes: nowhere, a piece at a time. Once the
// sample's statistics are gathered, libjpeg makes the tables, then would code
// the sample again with them only to have it thrown away: its first byte of
// that pass ends the encoding instead (`tablesMade`).
struct NullDestination {
    jpeg_destination_mgr pub{};
    std::array<JOCTET, 4096> piece{};
    std::jmp_buf* done = nullptr;  // set once every row is in
    bool tablesMade = false;
};

void restartNull(j_compress_ptr cinfo) {
    auto* d = reinterpret_cast<NullDestination*>(cinfo->dest);
    d->pub.next_output_byte = d->piece.data();
    d->pub.free_in_buffer = d->piece.size();
}

boolean emptyNull(j_compress_ptr cinfo) {
    auto* d = reinterpret_cast<NullDestination*>(cinfo->dest);
    if (d->done) {
        d->tablesMade = true;
        std::longjmp(*d->done, 1);
    }
    restartNull(cinfo);
    return TRUE;
}

// From here on the first byte libjpeg writes calls emptyNull: libjpeg stores
// a byte, then calls it when no room is left.
void endAtNextByte(j_compress_ptr cinfo, std::jmp_buf& done) {
    auto* d = reinterpret_cast<NullDestination*>(cinfo->dest);
    d->pub.next_output_byte = d->piece.data();
    d->pub.free_in_buffer = 1;
    d->done = &done;
}

void endNull(j_compress_ptr) {}

struct Compressor {
    jpeg_compress_struct cinfo{};
    detail::ErrorBridge bridge{};
    FileDestination destination;
    Compressor() {
        detail::initBridge(bridge);
        cinfo.err = &bridge.pub;
    }
    ~Compressor() { jpeg_destroy_compress(&cinfo); }
    Compressor(const Compressor&) = delete;
    Compressor& operator=(const Compressor&) = delete;
};

// The APP1 and APP13 payloads that carry the image's metadata, made before
// the guarded steps, which must hold no object with a destructor. A block is
// written only where its marker can hold it whole.
struct Marker {
    int code;
    std::vector<JOCTET> payload;
};

std::vector<Marker> metadataMarkers(const Metadata& meta) {
    std::vector<Marker> markers;
    const auto add = [&](int code, std::string_view prefix, std::span<const std::uint8_t> block) {
        if (block.empty() || block.size() > metadata::kMaxJpegSegmentBytes - prefix.size()) {
            return;
        }
        Marker& m = markers.emplace_back(Marker{code, {prefix.begin(), prefix.end()}});
        m.payload.insert(m.payload.end(), block.begin(), block.end());
    };
    add(JPEG_APP0 + 1, metadata::kJpegExifPrefix, meta.exif);
    // XMP too large for one segment is split as the XMP standard says.
    for (const auto& payload : metadata::jpegXmpPayloads(meta.xmp)) {
        add(JPEG_APP0 + 1, {}, payload);
    }
    if (!meta.iptc.empty()) {
        add(JPEG_APP0 + 13, {}, metadata::photoshopWithIptc(meta.iptc));
    }
    return markers;
}

// What both passes set alike: the rows libjpeg takes and the quality.
struct Settings {
    int components;
    J_COLOR_SPACE space;
    int quality;
};

void setUp(j_compress_ptr cinfo, const Settings& settings, int width, int height) {
    cinfo->image_width = static_cast<JDIMENSION>(width);
    cinfo->image_height = static_cast<JDIMENSION>(height);
    cinfo->input_components = settings.components;
    cinfo->in_color_space = settings.space;
    jpeg_set_defaults(cinfo);
    jpeg_set_quality(cinfo, settings.quality, TRUE);
}

// The image's rows in the layout libjpeg takes.
class EncoderRows {
  public:
    EncoderRows(const Image& image, PixelFormat rowFormat)
        : image_(image),
          rowFormat_(rowFormat),
          scratch_(rowFormat != image.format
                       ? static_cast<std::size_t>(image.width) * channelsOf(rowFormat)
                       : 0) {}
    JSAMPROW operator()(int y) {
        if (scratch_.empty()) {
            return const_cast<JSAMPROW>(image_.row(y));
        }
        convertRow(image_.row(y), image_.format, scratch_.data(), rowFormat_, image_.width);
        return scratch_.data();
    }

  private:
    const Image& image_;
    const PixelFormat rowFormat_;
    std::vector<std::uint8_t> scratch_;
};

// The Huffman tables that libjpeg finds best for the sampled rows, with a
// code for every other symbol too, since the rest of the image may use it:
// [0] luma, [1] chroma (unused in gray). The sample is encoded into nothing
// first, before the file's one pass.
struct SampledTables {
    std::array<detail::HuffmanTable, 2> dc;
    std::array<detail::HuffmanTable, 2> ac;
};

Result<SampledTables> sampledTables(const Image& image, const std::vector<detail::RowSpan>& sample,
                                    const Settings& settings, EncoderRows& rows) {
    Compressor c;
    NullDestination nowhere;
    nowhere.pub.init_destination = restartNull;
    nowhere.pub.empty_output_buffer = emptyNull;
    nowhere.pub.term_destination = endNull;
    bool stopped = false;
    const int sampledRows = detail::rowsOf(sample);
    j_compress_ptr cinfo = &c.cinfo;
    const bool ok = guarded(c.bridge, [&] {
        jpeg_create_compress(cinfo);
        cinfo->dest = &nowhere.pub;
        setUp(cinfo, settings, image.width, sampledRows);
        cinfo->optimize_coding = TRUE;
        jpeg_start_compress(cinfo, TRUE);
        for (const detail::RowSpan& span : sample) {
            for (int y = span.first; y < span.first + span.count; ++y) {
                if (stopRequested() || image.abandoned()) {
                    stopped = true;
                    return;
                }
                JSAMPROW row = rows(y);
                jpeg_write_scanlines(cinfo, &row, 1);
            }
        }
        endAtNextByte(cinfo, c.bridge.jump);
        jpeg_finish_compress(cinfo);
    });
    if (!ok && !nowhere.tablesMade) {
        return jpegError(c.bridge, ErrorCode::WriteFailed, "codage JPEG impossible");
    }
    if (stopped) {
        return stoppedError();
    }
    SampledTables tables;
    for (std::size_t i = 0; i < 2; ++i) {
        if (const JHUFF_TBL* t = cinfo->dc_huff_tbl_ptrs[i]) {
            tables.dc[i] = detail::coveringTable(*t, detail::symbolsOf(true));
        }
        if (const JHUFF_TBL* t = cinfo->ac_huff_tbl_ptrs[i]) {
            tables.ac[i] = detail::coveringTable(*t, detail::symbolsOf(false));
        }
    }
    return tables;
}

void install(j_compress_ptr cinfo, JHUFF_TBL*& slot, const detail::HuffmanTable& table) {
    if (table.values.empty()) {
        return;
    }
    if (!slot) {
        slot = jpeg_alloc_huff_table(reinterpret_cast<j_common_ptr>(cinfo));
    }
    std::copy(table.bits.begin(), table.bits.end(), slot->bits);
    std::copy(table.values.begin(), table.values.end(), slot->huffval);
    slot->sent_table = FALSE;
}

}  // namespace

Status encodeJpeg(const Image& image, const EncodeOptions& options, const std::string& path,
                  RunContext& /*context*/) {
    if (image.width <= 0 || image.height <= 0) {
        return fail(ErrorCode::Unsupported, "dimensions impossibles en JPEG (" +
                                                std::to_string(image.width) + " x " +
                                                std::to_string(image.height) + ")");
    }
    if (image.width > JPEG_MAX_DIMENSION || image.height > JPEG_MAX_DIMENSION) {
        return fail(ErrorCode::TooLarge, "un fichier JPEG est limité à " +
                                             std::to_string(JPEG_MAX_DIMENSION) +
                                             " pixels de côté");
    }
    // Libjpeg-turbo takes gray, RGB and BGR rows as they are; alpha is flattened onto white.
    J_COLOR_SPACE space = JCS_RGB;
    PixelFormat rowFormat = image.format;
    switch (image.format) {
        case PixelFormat::Gray8:
            space = JCS_GRAYSCALE;
            break;
        case PixelFormat::GrayAlpha8:
            space = JCS_GRAYSCALE;
            rowFormat = PixelFormat::Gray8;
            break;
        case PixelFormat::RGB8:
            space = JCS_RGB;
            break;
        case PixelFormat::BGR8:
            space = JCS_EXT_BGR;
            break;
        case PixelFormat::RGBA8:
        case PixelFormat::BGRA8:
            rowFormat = PixelFormat::RGB8;
            break;
    }
    const Settings settings{channelsOf(rowFormat), space, std::clamp(options.jpegQuality, 1, 100)};
    EncoderRows rows(image, rowFormat);
    // A sample that is the whole image is not encoded twice: libjpeg makes the
    // best tables itself in the file's own pass, keeping the coefficients of
    // so small an image.
    const std::vector<detail::RowSpan> sample = detail::huffmanSample(image.width, image.height);
    std::optional<SampledTables> tables;
    if (detail::rowsOf(sample) < image.height) {
        Result<SampledTables> made = sampledTables(image, sample, settings, rows);
        if (!made) {
            return made.error();
        }
        tables = std::move(made.value());
    }

    FileWriter out(path);
    Compressor c;
    j_compress_ptr cinfo = &c.cinfo;
    const Image* in = &image;
    const std::vector<Marker> metadataBlocks = metadataMarkers(image.metadata);
    const std::vector<Marker>* markers = &metadataBlocks;
    const bool ok = guarded(c.bridge, [&] {
        jpeg_create_compress(cinfo);
        attachDestination(cinfo, c.destination, out);
        setUp(cinfo, settings, in->width, in->height);
        cinfo->optimize_coding = tables ? FALSE : TRUE;
        for (std::size_t i = 0; tables && i < 2; ++i) {
            install(cinfo, cinfo->dc_huff_tbl_ptrs[i], tables->dc[i]);
            install(cinfo, cinfo->ac_huff_tbl_ptrs[i], tables->ac[i]);
        }
        jpeg_start_compress(cinfo, TRUE);
        for (const Marker& m : *markers) {
            jpeg_write_marker(cinfo, m.code, m.payload.data(),
                              static_cast<unsigned>(m.payload.size()));
        }
        if (!in->icc.empty()) {
            jpeg_write_icc_profile(cinfo, in->icc.data(), static_cast<unsigned>(in->icc.size()));
        }
        while (cinfo->next_scanline < cinfo->image_height) {
            // No end of image: the file is dropped.
            if (stopRequested() || in->abandoned()) {
                return;
            }
            JSAMPROW row = rows(static_cast<int>(cinfo->next_scanline));
            jpeg_write_scanlines(cinfo, &row, 1);
        }
        jpeg_finish_compress(cinfo);
    });
    if (!ok) {
        // The coding error is the one to tell, not what closing says.
        static_cast<void>(out.finish());
        return jpegError(c.bridge, ErrorCode::WriteFailed, "codage JPEG impossible");
    }
    if (cinfo->next_scanline < cinfo->image_height) {
        return stoppedError();
    }
    return out.finish();
}

}  // namespace convertimg
