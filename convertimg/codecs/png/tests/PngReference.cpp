/*
 * Decodes a PNG held in memory with libpng, so that tests have independent pixels to compare with.
 * decodeWithLibpng owns the libpng structs, the Reader cursor and the output vectors, and readAll
 * drives libpng over them while readData feeds it bytes. An error raised by libpng or by readData
 * jumps back into readAll, which returns false. The structs are destroyed on success and failure
 * alike.
 */
#include "convertimg/codecs/png/tests/PngReference.h"

#include <cstring>

#include <png.h>

namespace convertimg::test {
namespace {

struct Reader {
    std::span<const std::uint8_t> file;
    std::size_t position = 0;
};

void readData(png_structp png, png_bytep out, png_size_t length) {
    auto* r = static_cast<Reader*>(png_get_io_ptr(png));
    // Compared by subtraction, since position + length could overflow. With 10 bytes and position
    // 8, a request for 3 is refused. png_error does not return, so the copy below is not reached.
    if (length > r->file.size() - r->position) {
        png_error(png, "end of file");
    }
    std::memcpy(out, r->file.data() + r->position, length);
    r->position += length;
}

void quiet(png_structp, png_const_charp) {}

// libpng longjmps here on error; only plain data lives in this frame.
bool readAll(png_structp png, png_infop info, Reader* reader, ReferencePng* out,
             std::vector<png_bytep>* rows) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_set_read_fn(png, reader, readData);
    png_read_info(png, info);
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    // Must follow the png_set calls: it fixes the row layout they ask for, four bytes a pixel, on
    // which the buffer size below depends.
    png_read_update_info(png, info);
    out->width = static_cast<int>(png_get_image_width(png, info));
    out->height = static_cast<int>(png_get_image_height(png, info));
    out->rgba.resize(static_cast<std::size_t>(out->width) * out->height * 4);
    rows->resize(static_cast<std::size_t>(out->height));
    for (int y = 0; y < out->height; ++y) {
        (*rows)[static_cast<std::size_t>(y)] =
            out->rgba.data() + static_cast<std::size_t>(y) * out->width * 4;
    }
    png_read_image(png, rows->data());
    png_read_end(png, nullptr);
    return true;
}

}  // namespace

std::optional<ReferencePng> decodeWithLibpng(std::span<const std::uint8_t> file) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, quiet, quiet);
    if (!png) {
        return std::nullopt;
    }
    png_infop info = png_create_info_struct(png);
    Reader reader{file, 0};
    // Kept here and not in readAll, so that a longjmp skips no destructor.
    ReferencePng out;
    std::vector<png_bytep> rows;
    const bool ok = info && readAll(png, info, &reader, &out, &rows);
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    if (!ok) {
        return std::nullopt;
    }
    return out;
}

}  // namespace convertimg::test
