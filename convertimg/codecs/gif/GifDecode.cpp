// GIF reading through giflib: the first frame, drawn on its logical screen as
// a viewer shows it (the rest of the screen transparent). A frame that is the
// screen has its LZW data read by our own decoder (GifLzw), twice as fast.
#include "convertimg/codecs/gif/GifDecode.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <gif_lib.h>

#include "convertimg/codecs/Codecs.h"
#include "convertimg/codecs/LibraryReasons.h"
#include "convertimg/codecs/gif/GifHandle.h"
#include "convertimg/codecs/gif/GifLzw.h"
#include "convertimg/core/ByteOrder.h"
#include "convertimg/core/HeaderCheck.h"
#include "convertimg/core/PieceScheduler.h"
#include "convertimg/core/PixelRows.h"
#include "convertimg/core/RowBands.h"
#include "convertimg/core/StreamReader.h"
#include "convertimg/core/WholePages.h"

namespace convertimg {
namespace {

// LZW codes are at most 12 bits and stand for at most 4096 pixels.
constexpr std::uint64_t kMaxPixelsPerByte = 4096;

int readFromFile(GifFileType* gif, GifByteType* buf, int size) {
    auto* in = static_cast<StreamReader*>(gif->UserData);
    return static_cast<int>(in->read(buf, static_cast<std::size_t>(std::max(size, 0))));
}

// giflib's codes, translated at this one place.
Error gifError(int code, const char* doing) {
    ErrorCode kind = ErrorCode::Corrupt;
    switch (code) {
        case D_GIF_ERR_NOT_GIF_FILE:
        case D_GIF_ERR_WRONG_RECORD:
            kind = ErrorCode::NotThisFormat;
            break;
        case D_GIF_ERR_READ_FAILED:
            kind = ErrorCode::Truncated;
            break;
        case D_GIF_ERR_NOT_ENOUGH_MEM:
            kind = ErrorCode::OutOfMemory;
            break;
        default:
            break;
    }
    return fail(kind, detail::withReason(doing, detail::gifReason(code)));
}

Error indexPastPalette(int index) {
    return fail(ErrorCode::Corrupt,
                "indice de couleur " + std::to_string(index) + " hors de la palette");
}

// Rows of an interlaced frame come in four passes.
std::vector<int> rowOrder(int height, bool interlaced) {
    std::vector<int> order;
    order.reserve(static_cast<std::size_t>(height));
    if (!interlaced) {
        for (int y = 0; y < height; ++y) {
            order.push_back(y);
        }
        return order;
    }
    constexpr int start[] = {0, 4, 2, 1};
    constexpr int step[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
        for (int y = start[pass]; y < height; y += step[pass]) {
            order.push_back(y);
        }
    }
    return order;
}

struct FirstFrame {
    int transparent = NO_TRANSPARENT_COLOR;
    bool none = false;  // no image, or an empty one: the screen alone
    int width = 0;
    int height = 0;
    const ColorMapObject* colours = nullptr;
};

// Reads records up to the first image descriptor, keeping the graphic control
// extension that applies to it.
Status seekFirstImage(GifFileType* gif, FirstFrame& frame) {
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR) {
            return gifError(gif->Error, "bloc GIF");
        }
        if (type == IMAGE_DESC_RECORD_TYPE) {
            return Ok{};
        }
        if (type == TERMINATE_RECORD_TYPE) {
            frame.none = true;  // a GIF may hold no image: the screen alone
            return Ok{};
        }
        if (type != EXTENSION_RECORD_TYPE) {
            return fail(ErrorCode::Corrupt, "bloc GIF inconnu");
        }
        int code = 0;
        GifByteType* ext = nullptr;
        if (DGifGetExtension(gif, &code, &ext) == GIF_ERROR) {
            return gifError(gif->Error, "extension GIF");
        }
        if (code == GRAPHICS_EXT_FUNC_CODE && ext) {
            GraphicsControlBlock gcb{};
            if (DGifExtensionToGCB(ext[0], ext + 1, &gcb) == GIF_OK) {
                frame.transparent = gcb.TransparentColor;
            }
        }
        while (ext) {
            if (DGifGetExtensionNext(gif, &ext) == GIF_ERROR) {
                return gifError(gif->Error, "extension GIF");
            }
        }
    }
}

// The first frame's descriptor and colours, up to its pixel data.
Status readFirstFrame(GifFileType* gif, const InputFile& file, const StreamReader& input,
                      FirstFrame& frame) {
    if (auto ok = seekFirstImage(gif, frame); !ok || frame.none) {
        return ok;
    }
    // The descriptor's width and height, read before giflib: an empty frame has
    // no data for giflib to set up, and leaves the screen as it is.
    std::uint8_t descriptor[9] = {};  // just after the ',' separator
    if (!file.readExactly(input.position(), descriptor)) {
        return fail(ErrorCode::Truncated, "descripteur d'image GIF incomplet");
    }
    const int declaredWidth = loadLittle16(descriptor + 4);
    const int declaredHeight = loadLittle16(descriptor + 6);
    if (declaredWidth == 0 || declaredHeight == 0) {
        frame.none = true;
        return Ok{};
    }
    if (DGifGetImageDesc(gif) == GIF_ERROR) {
        return gifError(gif->Error, "image GIF");
    }
    const GifImageDesc& desc = gif->Image;
    frame.colours = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
    if (!frame.colours) {
        return fail(ErrorCode::Corrupt, "GIF sans palette");
    }
    frame.width = std::max(desc.Width, 0);
    frame.height = std::max(desc.Height, 0);
    return Ok{};
}

// True when the frame covers the whole screen.
bool coversScreen(const GifFileType* gif, const FirstFrame& frame) {
    return gif->Image.Left == 0 && gif->Image.Top == 0 && frame.width >= gif->SWidth &&
           frame.height >= gif->SHeight;
}

// True when the frame is the screen exactly: its rows are the image's.
bool fillsScreen(const GifFileType* gif, const FirstFrame& frame) {
    return gif->Image.Left == 0 && gif->Image.Top == 0 && frame.width == gif->SWidth &&
           frame.height == gif->SHeight;
}

// The frame drawn where it overlaps the screen, leaving the rest as it is.
// Sets usedTransparency when a pixel had the transparent index.
Status drawFrame(GifFileType* gif, const FirstFrame& frame, Image& image, bool& usedTransparency) {
    const GifImageDesc& desc = gif->Image;
    const bool opaque = image.format == PixelFormat::RGB8;
    const std::size_t channels = static_cast<std::size_t>(image.channels());
    const int fw = frame.width;
    std::vector<GifPixelType> line(static_cast<std::size_t>(fw));
    for (int y : rowOrder(fw > 0 ? frame.height : 0, desc.Interlace)) {
        if (stopRequested()) {
            return stoppedError();
        }
        if (DGifGetLine(gif, line.data(), fw) == GIF_ERROR) {
            return gifError(gif->Error, "données GIF");
        }
        const int sy = desc.Top + y;
        if (sy < 0 || sy >= image.height) {
            continue;
        }
        std::uint8_t* row = image.row(sy);
        for (int x = 0; x < fw; ++x) {
            const int sx = desc.Left + x;
            if (sx < 0 || sx >= image.width) {
                continue;
            }
            const int index = line[static_cast<std::size_t>(x)];
            if (index == frame.transparent) {
                usedTransparency = true;
                continue;
            }
            if (index >= frame.colours->ColorCount) {
                return indexPastPalette(index);
            }
            const GifColorType& c = frame.colours->Colors[index];
            std::uint8_t* p = row + channels * static_cast<std::size_t>(sx);
            p[0] = c.Red, p[1] = c.Green, p[2] = c.Blue;
            if (!opaque) {
                p[3] = 255;
            }
        }
    }
    return Ok{};
}

// Bands of about this many pixels are turned into colours by one worker.
constexpr std::size_t kBandPixels = std::size_t{1} << 18;

// The frame's colours by index as R, G, B, A bytes, the transparent index
// clear; valid: within the palette, or the transparent index.
struct Palette {
    std::array<std::array<std::uint8_t, 4>, 256> rgba{};
    std::array<bool, 256> valid{};
    int transparent = NO_TRANSPARENT_COLOR;
};

Palette paletteOf(const FirstFrame& frame) {
    Palette palette;
    palette.transparent = frame.transparent;
    const int count = std::clamp(frame.colours->ColorCount, 0, 256);
    for (int i = 0; i < count; ++i) {
        const GifColorType& c = frame.colours->Colors[i];
        palette.rgba[static_cast<std::size_t>(i)] = {c.Red, c.Green, c.Blue, 255};
        palette.valid[static_cast<std::size_t>(i)] = true;
    }
    if (frame.transparent >= 0 && frame.transparent < 256) {
        palette.rgba[static_cast<std::size_t>(frame.transparent)] = {0, 0, 0, 0};
        palette.valid[static_cast<std::size_t>(frame.transparent)] = true;
    }
    return palette;
}

Result<Image> withoutAlpha(const Image& image, RunContext& context) {
    Image rgb = context.uninitialisedImage(image.width, image.height, PixelFormat::RGB8);
    const RowBands bands(image.height, static_cast<std::size_t>(image.width), kBandPixels);
    const bool complete = runPieces(context.pieces(), bands.count(), [&](std::size_t k) {
        for (int y = bands.first(k); y < bands.last(k); ++y) {
            convertRow(image.row(y), image.format, rgb.row(y), rgb.format, image.width);
        }
    });
    if (!complete) {
        return stoppedError();
    }
    return rgb;
}

// Maps the pages of fresh memory on the run's workers before one thread
// fills it: faulting in 100 MB of indices cost the LZW decoder's thread
// 0.05-0.07 s in the kernel, a sixth of its time (bench/results.md).
void mapPages(std::span<std::uint8_t> bytes, PieceScheduler* scheduler) {
    if (!scheduler) {
        return;
    }
    const std::size_t page = hostPageBytes();
    constexpr std::size_t kPiece = std::size_t{1} << 20;
    runPieces(scheduler, (bytes.size() + kPiece - 1) / kPiece, [&](std::size_t k) {
        const std::size_t end = std::min(bytes.size(), (k + 1) * kPiece);
        for (std::size_t at = k * kPiece; at < end; at += page) {
            bytes[at] = 0;
        }
    });
}

// Rows [first, end) of the image from the frame's indices, row y's at
// indices + storedRow(y) * width.
template <int Channels, class StoredRow>
void colourRows(Image& image, int first, int end, const std::uint8_t* indices, StoredRow storedRow,
                const Palette& palette) {
    const auto width = static_cast<std::size_t>(image.width);
    for (int y = first; y < end; ++y) {
        std::uint8_t* pixel = image.row(y);
        const std::uint8_t* index = indices + static_cast<std::size_t>(storedRow(y)) * width;
        for (std::size_t x = 0; x < width; ++x, pixel += Channels) {
            std::memcpy(pixel, palette.rgba[index[x]].data(), Channels);
        }
    }
}

// Rows [first, end) in bands on the run's workers. False after a stop.
template <class StoredRow>
bool colourBands(Image& image, int first, int end, const std::uint8_t* indices, StoredRow storedRow,
                 const Palette& palette, PieceScheduler* scheduler) {
    const RowBands bands(end - first, static_cast<std::size_t>(image.width), kBandPixels);
    return runPieces(scheduler, bands.count(), [&](std::size_t k) {
        const int from = first + bands.first(k);
        const int to = first + bands.last(k);
        if (image.format == PixelFormat::RGB8) {
            colourRows<3>(image, from, to, indices, storedRow, palette);
        } else {
            colourRows<4>(image, from, to, indices, storedRow, palette);
        }
    });
}

// The indices of a frame stored top to bottom lie at the end of the image's
// own block, under the pixels of its last rows (see inPlaceRuns); the last
// row is coloured from a copy of its indices.
bool colourInPlace(Image& image, const std::uint8_t* indices, const Palette& palette,
                   PieceScheduler* scheduler) {
    const std::vector<int> ends = detail::inPlaceRuns(image.height, image.channels());
    const auto sameRow = [](int y) { return y; };
    int done = 0;
    for (std::size_t k = 0; k + 1 < ends.size(); ++k) {
        if (!colourBands(image, done, ends[k], indices, sameRow, palette, scheduler)) {
            return false;
        }
        done = ends[k];
    }
    const auto width = static_cast<std::size_t>(image.width);
    const auto row = static_cast<std::size_t>(done);
    const std::vector<std::uint8_t> last(indices + row * width, indices + (row + 1) * width);
    return colourBands(
        image, done, image.height, last.data(), [](int) { return 0; }, palette, nullptr);
}

// A frame that is the screen, its indices read by our LZW decoder, then
// coloured in bands by the run's workers. Empty when giflib must read it.
std::optional<Result<Image>> readPlainFrame(const InputFile& file, StreamReader& input,
                                            const GifFileType* gif, const FirstFrame& frame,
                                            RunContext& context) {
    PieceScheduler* const scheduler = context.pieces();
    // giflib has taken the LZW code size, the byte before the data blocks.
    std::uint8_t codeSize = 0;
    if (input.position() == 0 || !file.readExactly(input.position() - 1, {&codeSize, 1})) {
        return std::nullopt;
    }
    const bool opaque = frame.transparent == NO_TRANSPARENT_COLOR;
    Image image = context.uninitialisedImage(frame.width, frame.height,
                                             opaque ? PixelFormat::RGB8 : PixelFormat::RGBA8);
    const std::size_t pixels =
        static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height);
    // An interlaced frame's rows come in another order: its indices get a
    // block of their own.
    const bool interlaced = gif->Image.Interlace;
    PixelBuffer apart;
    if (interlaced) {
        context.allocatePixels(apart, pixels);
    }
    const std::span<std::uint8_t> indices =
        interlaced ? std::span(apart.data(), pixels)
                   : std::span(image.pixels.data() + image.pixels.size() - pixels, pixels);
    mapPages(indices, scheduler);
    std::array<bool, 256> used{};
    switch (detail::decodeGifLzw(input, codeSize, indices, used)) {
        case detail::LzwEnd::Complete:
            break;
        case detail::LzwEnd::Unusual:
            return std::nullopt;
        case detail::LzwEnd::Stopped:
            return Result<Image>(stoppedError());
    }
    const Palette palette = paletteOf(frame);
    for (std::size_t i = 0; i < used.size(); ++i) {
        if (!used[i] || palette.valid[i]) {
            continue;
        }
        // Named as giflib's reading names it: the first in the file's order.
        return Result<Image>(indexPastPalette(*std::find_if(
            indices.begin(), indices.end(), [&](std::uint8_t v) { return !palette.valid[v]; })));
    }
    bool complete = false;
    if (interlaced) {
        std::vector<int> storedRow(static_cast<std::size_t>(frame.height));
        const std::vector<int> order = rowOrder(frame.height, true);
        for (std::size_t i = 0; i < order.size(); ++i) {
            storedRow[static_cast<std::size_t>(order[i])] = static_cast<int>(i);
        }
        complete = colourBands(
            image, 0, image.height, indices.data(),
            [&](int y) { return storedRow[static_cast<std::size_t>(y)]; }, palette, scheduler);
    } else {
        complete = colourInPlace(image, indices.data(), palette, scheduler);
    }
    if (!complete) {
        return Result<Image>(stoppedError());
    }
    apart = PixelBuffer();
    const bool usedTransparency =
        frame.transparent >= 0 && used[static_cast<std::size_t>(frame.transparent)];
    if (!opaque && !usedTransparency) {
        return withoutAlpha(image, context);
    }
    return Result<Image>(std::move(image));
}

// ownLzw: a frame that is the screen is read by our LZW decoder, unless it
// finds the stream unusual; giflib reads the rest.
Result<Image> readGif(const InputFile& file, const DecodeLimits& limits, RunContext& context,
                      bool ownLzw) {
    std::uint8_t signature[6] = {};
    if (!file.readExactly(0, signature) || std::memcmp(signature, "GIF", 3) != 0) {
        return fail(ErrorCode::NotThisFormat, "signature GIF absente");
    }
    StreamReader input(file, 0);
    int openError = 0;
    detail::GifReadPtr gif(DGifOpen(&input, readFromFile, &openError));
    if (!gif) {
        return gifError(openError, "en-tête GIF");
    }
    // The screen, then the first frame, against the limits and the file's size.
    const int sw = gif->SWidth;
    const int sh = gif->SHeight;
    if (auto ok = checkCompressedSize(sw, sh, file.size(), kMaxPixelsPerByte, limits); !ok) {
        return ok.error();
    }
    FirstFrame frame;
    if (auto ok = readFirstFrame(gif.get(), file, input, frame); !ok) {
        return ok.error();
    }
    if (frame.none) {
        return context.blankImage(sw, sh, PixelFormat::RGBA8);
    }
    if (frame.width > 0 && frame.height > 0) {
        if (auto ok = checkCompressedSize(frame.width, frame.height, file.size(), kMaxPixelsPerByte,
                                          limits);
            !ok) {
            return ok.error();
        }
    }
    if (ownLzw && fillsScreen(gif.get(), frame)) {
        if (auto read = readPlainFrame(file, input, gif.get(), frame, context)) {
            return std::move(*read);
        }
        return readGif(file, limits, context, false);
    }

    // A frame that covers the screen with no transparent index is drawn as RGB
    // straight away, every pixel drawn: no RGBA copy to hold beside it.
    // Otherwise the screen starts transparent.
    const bool covers = coversScreen(gif.get(), frame);
    const bool opaque = covers && frame.transparent == NO_TRANSPARENT_COLOR;
    Image image = opaque ? context.uninitialisedImage(sw, sh, PixelFormat::RGB8)
                         : context.blankImage(sw, sh, PixelFormat::RGBA8);
    bool usedTransparency = false;
    if (auto ok = drawFrame(gif.get(), frame, image, usedTransparency); !ok) {
        return ok.error();
    }
    if (!opaque && covers && !usedTransparency) {
        return withoutAlpha(image, context);
    }
    return image;
}

}  // namespace

Result<Image> decodeGif(const InputFile& file, const DecodeLimits& limits, RunContext& context) {
    return readGif(file, limits, context, true);
}

std::vector<int> detail::inPlaceRuns(int height, int channels) {
    std::vector<int> ends;
    const auto h = static_cast<std::size_t>(std::max(height, 0));
    const auto c = static_cast<std::size_t>(channels);
    // Rows [done, next) write below the indices of rows from `done` on.
    for (std::size_t done = 0; done + 1 < h;) {
        done = std::min(h - 1, ((c - 1) * h + done) / c);
        ends.push_back(static_cast<int>(done));
    }
    if (height > 0) {
        ends.push_back(height);
    }
    return ends;
}

Result<Image> detail::decodeGifWithGiflib(const InputFile& file, const DecodeLimits& limits,
                                          RunContext& context) {
    return readGif(file, limits, context, false);
}

}  // namespace convertimg
