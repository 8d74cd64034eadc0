// GIF reading through giflib: the first frame, drawn on its logical screen as
// a viewer shows it (the rest of the screen transparent).
#include "convertimg/libcodecs/LibCodecs.h"

#include "convertimg/libcodecs/LibraryReasons.h"

#include "convertimg/core/HeaderCheck.h"
#include "convertimg/core/PieceScheduler.h"
#include "convertimg/core/PixelRows.h"
#include "convertimg/core/StreamReader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gif_lib.h>

namespace convertimg {
namespace {

// LZW codes are at most 12 bits and stand for at most 4096 pixels.
constexpr std::uint64_t kMaxPixelsPerByte = 4096;

int readFromFile(GifFileType* gif, GifByteType* buf, int size) {
    auto* in = static_cast<StreamReader*>(gif->UserData);
    return static_cast<int>(in->read(buf, static_cast<std::size_t>(std::max(size, 0))));
}

struct GifCloser {
    void operator()(GifFileType* gif) const {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};
using GifPtr = std::unique_ptr<GifFileType, GifCloser>;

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

// Rows of an interlaced frame come in four passes.
std::vector<int> rowOrder(int height, bool interlaced) {
    std::vector<int> order;
    order.reserve(static_cast<std::size_t>(height));
    if (!interlaced) {
        for (int y = 0; y < height; ++y) order.push_back(y);
        return order;
    }
    constexpr int start[] = {0, 4, 2, 1};
    constexpr int step[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
        for (int y = start[pass]; y < height; y += step[pass]) order.push_back(y);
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
        if (DGifGetRecordType(gif, &type) == GIF_ERROR) return gifError(gif->Error, "bloc GIF");
        if (type == IMAGE_DESC_RECORD_TYPE) return Ok{};
        if (type == TERMINATE_RECORD_TYPE) {
            frame.none = true;  // a GIF may hold no image: the screen alone
            return Ok{};
        }
        if (type != EXTENSION_RECORD_TYPE) return fail(ErrorCode::Corrupt, "bloc GIF inconnu");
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
    if (auto ok = seekFirstImage(gif, frame); !ok || frame.none) return ok;
    // The descriptor's width and height, read before giflib: an empty frame has
    // no data for giflib to set up, and leaves the screen as it is.
    std::uint8_t descriptor[9] = {};  // just after the ',' separator
    if (!file.readExactly(input.position(), descriptor))
        return fail(ErrorCode::Truncated, "descripteur d'image GIF incomplet");
    const int declaredWidth = descriptor[4] | descriptor[5] << 8;
    const int declaredHeight = descriptor[6] | descriptor[7] << 8;
    if (declaredWidth == 0 || declaredHeight == 0) {
        frame.none = true;
        return Ok{};
    }
    if (DGifGetImageDesc(gif) == GIF_ERROR) return gifError(gif->Error, "image GIF");
    const GifImageDesc& desc = gif->Image;
    frame.colours = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
    if (!frame.colours) return fail(ErrorCode::Corrupt, "GIF sans palette");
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
        if (stopRequested()) return stoppedError();
        if (DGifGetLine(gif, line.data(), fw) == GIF_ERROR) {
            return gifError(gif->Error, "données GIF");
        }
        const int sy = desc.Top + y;
        if (sy < 0 || sy >= image.height) continue;
        std::uint8_t* row = image.row(sy);
        for (int x = 0; x < fw; ++x) {
            const int sx = desc.Left + x;
            if (sx < 0 || sx >= image.width) continue;
            const int index = line[static_cast<std::size_t>(x)];
            if (index == frame.transparent) {
                usedTransparency = true;
                continue;
            }
            if (index >= frame.colours->ColorCount) {
                return fail(ErrorCode::Corrupt,
                            "indice de couleur " + std::to_string(index) + " hors de la palette");
            }
            const GifColorType& c = frame.colours->Colors[index];
            std::uint8_t* p = row + channels * static_cast<std::size_t>(sx);
            p[0] = c.Red, p[1] = c.Green, p[2] = c.Blue;
            if (!opaque) p[3] = 255;
        }
    }
    return Ok{};
}

// Bands of about this many pixels are turned into colours by one worker.
constexpr std::size_t kBandPixels = std::size_t{1} << 18;

int rowsPerBand(int width) {
    return static_cast<int>(
        std::max<std::size_t>(1, kBandPixels / static_cast<std::size_t>(width)));
}

std::size_t bandCount(int height, int rows) {
    return static_cast<std::size_t>((height + rows - 1) / rows);
}

// The frame's colours by index as R, G, B, A bytes: the transparent index
// clear, indices past the palette marked as such.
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

// What a band of rows met: an index past the palette (the first one), the
// transparent index.
struct BandOutcome {
    int badIndex = -1;
    bool transparent = false;
};

// The frame's indices sit at the end of each row, where the pixels' other
// channels leave room (see readIndicesInPlace); read left to right, each
// index is taken before its pixel overwrites it.
template <int Channels>
BandOutcome expandRows(Image& image, int first, int end, const Palette& palette) {
    BandOutcome outcome;
    const int width = image.width;
    for (int y = first; y < end; ++y) {
        std::uint8_t* row = image.row(y);
        const std::uint8_t* indices = row + static_cast<std::size_t>(Channels - 1) * width;
        for (int x = 0; x < width; ++x) {
            const std::uint8_t index = indices[x];
            if (!palette.valid[index]) {
                outcome.badIndex = index;
                return outcome;
            }
            if (index == palette.transparent) outcome.transparent = true;
            std::memcpy(row + static_cast<std::size_t>(Channels) * x, palette.rgba[index].data(),
                        Channels);
        }
    }
    return outcome;
}

// LZW decoding, the one step that cannot be shared: each row's indices go to
// the end of the image's own row, left for expandInPlace to turn into pixels.
Status readIndicesInPlace(GifFileType* gif, Image& image) {
    const std::size_t offset =
        static_cast<std::size_t>(image.channels() - 1) * static_cast<std::size_t>(image.width);
    for (int y : rowOrder(image.height, gif->Image.Interlace)) {
        if (stopRequested()) return stoppedError();
        if (DGifGetLine(gif, image.row(y) + offset, image.width) == GIF_ERROR)
            return gifError(gif->Error, "données GIF");
    }
    return Ok{};
}

// The indices read in place turned into colours, band by band on the run's
// workers. Sets usedTransparency when a pixel had the transparent index.
Status expandInPlace(Image& image, const FirstFrame& frame, PieceScheduler* scheduler,
                     bool& usedTransparency) {
    const Palette palette = paletteOf(frame);
    const int rows = rowsPerBand(image.width);
    std::vector<BandOutcome> outcomes(bandCount(image.height, rows));
    const bool complete = runPieces(scheduler, outcomes.size(), [&](std::size_t k) {
        const int first = static_cast<int>(k) * rows;
        const int end = std::min(image.height, first + rows);
        outcomes[k] = image.format == PixelFormat::RGB8 ? expandRows<3>(image, first, end, palette)
                                                        : expandRows<4>(image, first, end, palette);
    });
    if (!complete) return stoppedError();
    for (const BandOutcome& outcome : outcomes) {
        if (outcome.badIndex >= 0)
            return fail(
                ErrorCode::Corrupt,
                "indice de couleur " + std::to_string(outcome.badIndex) + " hors de la palette");
        usedTransparency = usedTransparency || outcome.transparent;
    }
    return Ok{};
}

Result<Image> withoutAlpha(const Image& image, PieceScheduler* scheduler) {
    Image rgb = uninitialisedImage(image.width, image.height, PixelFormat::RGB8);
    const int rows = rowsPerBand(image.width);
    const bool complete = runPieces(scheduler, bandCount(image.height, rows), [&](std::size_t k) {
        const int first = static_cast<int>(k) * rows;
        for (int y = first; y < std::min(image.height, first + rows); ++y)
            convertRow(image.row(y), image.format, rgb.row(y), rgb.format, image.width);
    });
    if (!complete) return stoppedError();
    return rgb;
}

}  // namespace

Result<Image> decodeGif(const InputFile& file, const DecodeLimits& limits) {
    std::uint8_t signature[6] = {};
    if (!file.readExactly(0, signature) || std::memcmp(signature, "GIF", 3) != 0) {
        return fail(ErrorCode::NotThisFormat, "signature GIF absente");
    }
    StreamReader input(file, 0);
    int openError = 0;
    GifPtr gif(DGifOpen(&input, readFromFile, &openError));
    if (!gif) return gifError(openError, "en-tête GIF");
    // The screen, then the first frame, against the limits and the file's size.
    const int sw = gif->SWidth;
    const int sh = gif->SHeight;
    if (auto ok = checkCompressedSize(sw, sh, file.size(), kMaxPixelsPerByte, limits); !ok)
        return ok.error();
    FirstFrame frame;
    if (auto ok = readFirstFrame(gif.get(), file, input, frame); !ok) return ok.error();
    if (frame.none) return blankImage(sw, sh, PixelFormat::RGBA8);
    if (frame.width > 0 && frame.height > 0) {
        if (auto ok = checkCompressedSize(frame.width, frame.height, file.size(), kMaxPixelsPerByte,
                                          limits);
            !ok)
            return ok.error();
    }

    // A frame that covers the screen with no transparent index is drawn as RGB
    // straight away, every pixel drawn: no RGBA copy to hold beside it.
    // Otherwise the screen starts transparent. A frame that is the screen (the
    // usual case) is read as indices into the image's rows, then coloured in
    // bands by every worker.
    const bool covers = coversScreen(gif.get(), frame);
    const bool opaque = covers && frame.transparent == NO_TRANSPARENT_COLOR;
    bool usedTransparency = false;
    if (fillsScreen(gif.get(), frame)) {
        Image image = uninitialisedImage(sw, sh, opaque ? PixelFormat::RGB8 : PixelFormat::RGBA8);
        if (auto ok = readIndicesInPlace(gif.get(), image); !ok) return ok.error();
        if (auto ok = expandInPlace(image, frame, limits.pieces, usedTransparency); !ok)
            return ok.error();
        if (!opaque && !usedTransparency) return withoutAlpha(image, limits.pieces);
        return image;
    }
    Image image = opaque ? uninitialisedImage(sw, sh, PixelFormat::RGB8)
                         : blankImage(sw, sh, PixelFormat::RGBA8);
    if (auto ok = drawFrame(gif.get(), frame, image, usedTransparency); !ok) return ok.error();
    if (!opaque && covers && !usedTransparency) return withoutAlpha(image, limits.pieces);
    return image;
}

}  // namespace convertimg
