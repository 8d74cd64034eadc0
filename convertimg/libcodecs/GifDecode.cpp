// GIF reading through giflib: the first frame, drawn on its logical screen as
// a viewer shows it (the rest of the screen transparent).
#include "LibCodecs.h"

#include "core/HeaderCheck.h"
#include "core/PixelRows.h"
#include "core/StreamReader.h"

#include <algorithm>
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
    const char* text = GifErrorString(code);
    return fail(kind, std::string(doing) + " (" + (text ? text : "erreur giflib") + ")");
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
    bool none = false;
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

}  // namespace

Result<Image> decodeGif(const InputFile& file, const DecodeLimits& limits) {
    std::uint8_t signature[6] = {};
    if (!file.readExactly(0, signature) || std::memcmp(signature, "GIF", 3) != 0) {
        return fail(ErrorCode::NotThisFormat, "signature GIF absente");
    }
    const DecodeClock clock(limits);
    StreamReader input(file, 0);
    int openError = 0;
    GifPtr gif(DGifOpen(&input, readFromFile, &openError));
    if (!gif) return gifError(openError, "en-tête GIF");
    // The screen, then the first frame, against the limits and the file's size.
    const auto checkSize = [&](int width, int height) {
        return checkHeader(HeaderFacts{.width = width,
                                       .height = height,
                                       .channels = 4,
                                       .availableBytes = file.size(),
                                       .maxPixelsPerByte = kMaxPixelsPerByte},
                           limits);
    };
    const int sw = gif->SWidth;
    const int sh = gif->SHeight;
    if (auto ok = checkSize(sw, sh); !ok) return ok.error();

    FirstFrame frame;
    if (auto ok = seekFirstImage(gif.get(), frame); !ok) return ok.error();
    if (frame.none) return blankImage(sw, sh, PixelFormat::RGBA8);
    // The descriptor's width and height, read before giflib: an empty frame has
    // no data for giflib to set up, and leaves the screen as it is.
    std::uint8_t descriptor[9] = {};  // just after the ',' separator
    if (!file.readExactly(input.position(), descriptor))
        return fail(ErrorCode::Truncated, "descripteur d'image GIF incomplet");
    const int declaredWidth = descriptor[4] | descriptor[5] << 8;
    const int declaredHeight = descriptor[6] | descriptor[7] << 8;
    if (declaredWidth == 0 || declaredHeight == 0) return blankImage(sw, sh, PixelFormat::RGBA8);
    if (DGifGetImageDesc(gif.get()) == GIF_ERROR) return gifError(gif->Error, "image GIF");
    const GifImageDesc& desc = gif->Image;
    const ColorMapObject* colours = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
    if (!colours) return fail(ErrorCode::Corrupt, "GIF sans palette");
    const int fw = std::max(desc.Width, 0);
    const int fh = std::max(desc.Height, 0);
    if (fw > 0 && fh > 0) {
        if (auto ok = checkSize(fw, fh); !ok) return ok.error();
    }

    // The frame is drawn where it overlaps the screen; the rest is transparent.
    const bool covers = desc.Left == 0 && desc.Top == 0 && fw >= sw && fh >= sh;
    // A frame that covers the screen with no transparent index is drawn as RGB
    // straight away: no RGBA copy to hold beside it.
    const bool opaque = covers && frame.transparent == NO_TRANSPARENT_COLOR;
    // Covered and opaque, every pixel is drawn; otherwise the screen starts transparent.
    Image image = opaque ? uninitialisedImage(sw, sh, PixelFormat::RGB8)
                         : blankImage(sw, sh, PixelFormat::RGBA8);
    const std::size_t channels = static_cast<std::size_t>(image.channels());
    bool usedTransparency = false;
    std::vector<GifPixelType> line(static_cast<std::size_t>(fw));
    for (int y : rowOrder(fw > 0 ? fh : 0, desc.Interlace)) {
        if (clock.expired()) return clock.error();
        if (DGifGetLine(gif.get(), line.data(), fw) == GIF_ERROR) {
            return gifError(gif->Error, "données GIF");
        }
        const int sy = desc.Top + y;
        if (sy < 0 || sy >= sh) continue;
        std::uint8_t* row = image.row(sy);
        for (int x = 0; x < fw; ++x) {
            const int sx = desc.Left + x;
            if (sx < 0 || sx >= sw) continue;
            const int index = line[static_cast<std::size_t>(x)];
            if (index == frame.transparent) {
                usedTransparency = true;
                continue;
            }
            if (index >= colours->ColorCount) {
                return fail(ErrorCode::Corrupt,
                            "indice de couleur " + std::to_string(index) + " hors de la palette");
            }
            const GifColorType& c = colours->Colors[index];
            std::uint8_t* p = row + channels * static_cast<std::size_t>(sx);
            p[0] = c.Red, p[1] = c.Green, p[2] = c.Blue;
            if (!opaque) p[3] = 255;
        }
    }
    if (!opaque && covers && !usedTransparency) {
        Image rgb = uninitialisedImage(sw, sh, PixelFormat::RGB8);
        for (int y = 0; y < sh; ++y) {
            convertRow(image.row(y), image.format, rgb.row(y), rgb.format, sw);
        }
        return rgb;
    }
    return image;
}

}  // namespace convertimg
