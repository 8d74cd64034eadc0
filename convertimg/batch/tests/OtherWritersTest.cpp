// Files as other programs write them: ImageMagick, GraphicsMagick, PIL,
// libtiff's tools and libjpeg-turbo's cjpeg make each variant from one
// odd-sized picture, ConvertImg converts it to PNG (which keeps alpha), and
// its pixels must be those ImageMagick (or PIL) reads from the same file,
// turned upright.
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "convertimg/testsupport/ProgramRun.h"
#include "convertimg/testsupport/TestFiles.h"

namespace convertimg::test {
namespace {

namespace fs = std::filesystem;

// Runs one parameterized test per row of kWriters. The test skips when a needed tool is missing;
// otherwise it writes the synthetic picture into a fresh folder, has the row's shell command make
// the source from it, and runs ConvertImg on that source. readWith then reduces both the source
// and the resulting PNG to the same form, upright 8-bit RGBA with its dimensions, so that the two
// can be compared byte by byte. The order is fixed, as each step reads files the one before it
// left in the folder, and a failed command or conversion ends the case there. The row's Tolerance
// decides how far the pixels may differ.
constexpr int kWidth = 37;
// With 37 by 23, rows end inside a unit of storage: 37 one-bit pixels fill four bytes and 5 bits
// of a fifth, a 24-bit row is 111 bytes, which BMP pads to 112, and 16x16 tiles go 3 across and 2
// down with the last ones partly filled. Unequal sides also make a missed quarter turn show as
// swapped dimensions.
constexpr int kHeight = 23;

// How close the result must be to the reference, per channel of 0..255.
struct Tolerance {
    // Largest absolute difference allowed in a single channel of a single pixel, the limit itself
    // included.
    int max;
    // Largest average difference over all channels of the picture. It catches a small shift spread
    // over the whole picture, which would stay within max everywhere: under kLossy a picture off
    // by 1 throughout passes max 4 but not mean 0.25.
    double mean;
};
// The default for a row of kWriters: with both limits at zero, one channel off by one level fails
// the case.
constexpr Tolerance kExact{0, 0};
// Lossy sources: two decoders of the same JPEG may differ by their IDCT and
// upsampling (here both use libjpeg-turbo, and agree to the level).
constexpr Tolerance kLossy{4, 0.25};
// Channels of other than 8 bits, where readers round differently: 5 and 6 bits
// widened (we round v * 255 / max; ImageMagick repeats the high bits), 16-bit
// gray narrowed (we round; ImageMagick does not), a 16-bit colour map narrowed
// (ImageMagick divides by 257; libtiff and PIL drop the low byte).
constexpr Tolerance kOneLevel{1, 0.5};

// The reader whose pixels are the reference. PIL where ImageMagick 6 is wrong:
// it reads PIL's 16-bit gray TGA upside down, and the 1-bit PCX of PIL and
// GraphicsMagick (whose header palettes are left black) inverted.
enum class Reference { ImageMagick, Pil };

// Alpha dropped: a 32-bit BMP without bit fields has no alpha (the fourth
// byte is padding, which most writers leave zero), as PIL reads it back.
enum class Alpha { Kept, Dropped };

// Rows of kWriters fill these fields by position, so their order matters. The last three have
// defaults and can be left off from the end only: a row that sets alpha must spell out tolerance
// and reference too.
struct Writer {
    // Also becomes the test's name, so it must be unique in the table and hold just letters,
    // digits and underscores.
    const char* name;
    // Names separated by spaces, as in "convert tiffcp". The word "pil" stands for Python with PIL
    // and is looked up by importing the module, not as a command.
    const char* tools;    // every one must be installed, or the case is skipped
    // A bare name, relative to the case's folder. The result is looked for under the same stem, so
    // src.tif is expected to give src.png.
    const char* source;   // the file the command writes
    // Its exit status decides whether the case goes on, so steps are joined with && to let a
    // failure of the first one count.
    const char* command;  // run by sh in the case's folder; see writeInputs for its inputs
    // Applied to the source's pixels against the result's, so it covers what the two readers make
    // differently of one file, not what the writer lost when it made that file.
    Tolerance tolerance = kExact;
    // Chooses the reader of the source only; the PNG result is read with ImageMagick in either
    // case.
    Reference reference = Reference::ImageMagick;
    // Dropped makes the test set the reference's alpha to 255 before comparing, so the result has
    // to be opaque throughout.
    Alpha alpha = Alpha::Kept;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in Writer's namespace.
// Without it a failing parameter would be printed as raw bytes.
void PrintTo(const Writer& c, std::ostream* out) {
    *out << c.name;
}

// in.ppm: the picture, opaque; in.pam: the same with a column band of partial
// and full transparency; in.rgba: the latter raw, for PIL (`pil "..."` runs
// its argument with `im`, that picture, at hand).
// clang-format off
const Writer kWriters[] = {
    // BMP: ImageMagick writes palette BMPs run-length by default.
    {"bmp_im_1bit", "convert", "src.bmp", "convert in.ppm -monochrome src.bmp"},
    {"bmp_im_4bit", "convert", "src.bmp", "convert in.ppm -colors 16 -compress none src.bmp"},
    {"bmp_im_8bit_rle", "convert", "src.bmp", "convert in.ppm -colors 200 src.bmp"},
    {"bmp_im_8bit_rle_few_colours", "convert", "src.bmp", "convert in.ppm -colors 9 -compress RLE src.bmp"},
    {"bmp_im_8bit", "convert", "src.bmp", "convert in.ppm -colors 200 -compress none src.bmp"},
    {"bmp_im_gray_rle", "convert", "src.bmp", "convert in.ppm -colorspace gray -type Palette src.bmp"},
    {"bmp_im_24bit", "convert", "src.bmp", "convert in.ppm -type TrueColor src.bmp"},
    {"bmp_im_16bit_565", "convert", "src.bmp", "convert in.ppm -define bmp:subtype=RGB565 src.bmp", kOneLevel},
    {"bmp_im_32bit_alpha", "convert", "src.bmp", "convert in.pam src.bmp"},
    {"bmp_im_os2", "convert", "src.bmp", "convert in.ppm -colors 200 BMP2:src.bmp"},
    {"bmp_im_v3", "convert", "src.bmp", "convert in.ppm BMP3:src.bmp"},
    {"bmp_gm_4bit", "gm", "src.bmp", "gm convert in.ppm -colors 16 src.bmp"},
    {"bmp_gm_8bit_rle", "gm", "src.bmp", "gm convert in.ppm -colors 200 -compress RLE src.bmp"},
    {"bmp_gm_24bit", "gm", "src.bmp", "gm convert in.ppm src.bmp"},
    {"bmp_pil_1bit", "pil", "src.bmp", "pil \"im.convert('1').save('src.bmp')\""},
    {"bmp_pil_8bit", "pil", "src.bmp", "pil \"im.convert('RGB').quantize(200).save('src.bmp')\""},
    {"bmp_pil_gray", "pil", "src.bmp", "pil \"im.convert('L').save('src.bmp')\""},
    {"bmp_pil_24bit", "pil", "src.bmp", "pil \"im.convert('RGB').save('src.bmp')\""},
    {"bmp_pil_32bit_alpha", "pil", "src.bmp", "pil \"im.save('src.bmp')\"", kExact, Reference::ImageMagick, Alpha::Dropped},
    // PCX
    {"pcx_im_1bit", "convert", "src.pcx", "convert in.ppm -monochrome src.pcx"},
    {"pcx_im_8bit", "convert", "src.pcx", "convert in.ppm -colors 200 -type Palette src.pcx"},
    {"pcx_im_24bit", "convert", "src.pcx", "convert in.ppm src.pcx"},
    {"pcx_im_32bit_alpha", "convert", "src.pcx", "convert in.pam src.pcx"},
    {"pcx_gm_8bit", "gm", "src.pcx", "gm convert in.ppm -colors 200 src.pcx"},
    {"pcx_gm_1bit", "gm", "src.pcx", "gm convert in.ppm -monochrome src.pcx", kExact, Reference::Pil},
    {"pcx_gm_24bit", "gm", "src.pcx", "gm convert in.ppm src.pcx"},
    {"pcx_pil_1bit", "pil", "src.pcx", "pil \"im.convert('1').save('src.pcx')\"", kExact, Reference::Pil},
    {"pcx_pil_8bit", "pil", "src.pcx", "pil \"im.convert('RGB').quantize(200).save('src.pcx')\""},
    {"pcx_pil_gray", "pil", "src.pcx", "pil \"im.convert('L').save('src.pcx')\""},
    {"pcx_pil_24bit", "pil", "src.pcx", "pil \"im.convert('RGB').save('src.pcx')\""},
    // TGA
    {"tga_im_24bit", "convert", "src.tga", "convert in.ppm src.tga"},
    {"tga_im_32bit_alpha", "convert", "src.tga", "convert in.pam src.tga"},
    {"tga_im_rle", "convert", "src.tga", "convert in.pam -compress RLE src.tga"},
    {"tga_im_palette", "convert", "src.tga", "convert in.ppm -colors 200 -type Palette src.tga"},
    {"tga_im_gray", "convert", "src.tga", "convert in.ppm -colorspace gray -type Grayscale src.tga"},
    {"tga_gm_24bit", "gm", "src.tga", "gm convert in.ppm src.tga"},
    {"tga_gm_palette_rle", "gm", "src.tga", "gm convert in.ppm -colors 200 -compress RLE src.tga"},
    {"tga_gm_16_colours", "gm", "src.tga", "gm convert in.ppm -colors 16 src.tga"},
    {"tga_pil_24bit", "pil", "src.tga", "pil \"im.convert('RGB').save('src.tga')\""},
    {"tga_pil_32bit_alpha_top_down", "pil", "src.tga", "pil \"im.save('src.tga', orientation=1)\""},
    {"tga_pil_rle", "pil", "src.tga", "pil \"im.save('src.tga', compression='tga_rle')\""},
    {"tga_pil_palette", "pil", "src.tga", "pil \"im.convert('RGB').quantize(200).save('src.tga')\""},
    {"tga_pil_gray", "pil", "src.tga", "pil \"im.convert('L').save('src.tga')\""},
    {"tga_pil_gray_alpha", "pil", "src.tga", "pil \"im.convert('LA').save('src.tga')\"", kExact, Reference::Pil},
    // GIF
    {"gif_im", "convert", "src.gif", "convert in.ppm src.gif"},
    {"gif_im_interlaced", "convert", "src.gif", "convert in.ppm -interlace GIF src.gif"},
    {"gif_im_transparent", "convert", "src.gif", "convert in.pam src.gif"},
    {"gif_im_2_colours", "convert", "src.gif", "convert in.ppm -colors 2 src.gif"},
    {"gif_gm", "gm", "src.gif", "gm convert in.ppm src.gif"},
    {"gif_gm_transparent", "gm", "src.gif", "gm convert in.pam src.gif"},
    {"gif_pil", "pil", "src.gif", "pil \"im.convert('RGB').save('src.gif', interlace=False)\""},
    {"gif_pil_interlaced", "pil", "src.gif", "pil \"im.convert('RGB').save('src.gif', interlace=True)\""},
    {"gif_pil_transparent", "pil", "src.gif",
     "pil \"p = im.convert('RGB').quantize(200); p.save('src.gif', transparency=3)\""},
    // JPEG
    {"jpg_cjpeg", "cjpeg", "src.jpg", "cjpeg -outfile src.jpg in.ppm", kLossy},
    {"jpg_cjpeg_progressive", "cjpeg", "src.jpg", "cjpeg -progressive -outfile src.jpg in.ppm", kLossy},
    {"jpg_cjpeg_arithmetic", "cjpeg", "src.jpg", "cjpeg -arithmetic -outfile src.jpg in.ppm", kLossy},
    {"jpg_cjpeg_restart_markers", "cjpeg", "src.jpg", "cjpeg -restart 1 -outfile src.jpg in.ppm", kLossy},
    {"jpg_cjpeg_444", "cjpeg", "src.jpg", "cjpeg -sample 1x1 -outfile src.jpg in.ppm", kLossy},
    {"jpg_cjpeg_422", "cjpeg", "src.jpg", "cjpeg -sample 2x1 -outfile src.jpg in.ppm", kLossy},
    {"jpg_cjpeg_gray", "cjpeg", "src.jpg", "cjpeg -grayscale -outfile src.jpg in.ppm", kLossy},
    {"jpg_exif_orientation_6", "cjpeg exiftool", "src.jpg",
     "cjpeg -outfile src.jpg in.ppm && exiftool -q -overwrite_original -Orientation#=6 src.jpg", kLossy},
    {"jpg_im_progressive", "convert", "src.jpg", "convert in.ppm -interlace Plane src.jpg", kLossy},
    {"jpg_im_cmyk", "convert", "src.jpg", "convert in.ppm -colorspace CMYK src.jpg", kLossy},
    {"jpg_gm", "gm", "src.jpg", "gm convert in.ppm src.jpg", kLossy},
    {"jpg_pil_444", "pil", "src.jpg", "pil \"im.convert('RGB').save('src.jpg', subsampling=0)\"", kLossy},
    {"jpg_pil_progressive", "pil", "src.jpg",
     "pil \"im.convert('RGB').save('src.jpg', progressive=True)\"", kLossy},
    {"jpg_pil_cmyk", "pil", "src.jpg", "pil \"im.convert('CMYK').save('src.jpg')\"", kLossy},
    // TIFF
    {"tif_im_uncompressed", "convert", "src.tif", "convert in.ppm -compress none src.tif"},
    {"tif_im_lzw", "convert", "src.tif", "convert in.ppm -compress LZW src.tif"},
    {"tif_im_deflate", "convert", "src.tif", "convert in.ppm -compress Zip src.tif"},
    {"tif_im_packbits", "convert", "src.tif", "convert in.ppm -compress RLE src.tif"},
    {"tif_im_jpeg", "convert", "src.tif", "convert in.ppm -compress JPEG src.tif", kLossy},
    {"tif_im_tiled", "convert", "src.tif", "convert in.ppm -define tiff:tile-geometry=16x16 src.tif"},
    {"tif_im_planar", "convert", "src.tif", "convert in.ppm -interlace Plane src.tif"},
    {"tif_im_16bit", "convert", "src.tif", "convert in.ppm -depth 16 src.tif"},
    {"tif_im_16bit_alpha", "convert", "src.tif", "convert in.pam -depth 16 src.tif"},
    {"tif_im_16bit_gray", "convert", "src.tif", "convert in.ppm -colorspace gray -type Grayscale -depth 16 src.tif", kOneLevel},
    {"tif_im_16bit_big_endian", "convert", "src.tif", "convert in.ppm -depth 16 -endian MSB src.tif"},
    {"tif_im_16bit_planar_alpha", "convert", "src.tif", "convert in.pam -depth 16 -interlace Plane src.tif"},
    {"tif_tiffcp_16bit_tiled_deflate", "convert tiffcp", "src.tif",
     "convert in.pam -depth 16 in.tif && tiffcp -c zip:2 -t -w 16 -l 16 in.tif src.tif"},
    {"tif_im_palette", "convert", "src.tif", "convert in.ppm -colors 200 -type Palette src.tif", kOneLevel},
    {"tif_im_gray", "convert", "src.tif", "convert in.ppm -colorspace gray -type Grayscale src.tif"},
    {"tif_im_alpha", "convert", "src.tif", "convert in.pam src.tif"},
    {"tif_im_big_endian", "convert", "src.tif", "convert in.ppm -endian MSB src.tif"},
    {"tif_im_bigtiff", "convert", "src.tif", "convert in.pam TIFF64:src.tif"},
    {"tif_tiffcp_bigtiff", "convert tiffcp", "src.tif", "convert in.ppm in.tif && tiffcp -8 -c lzw in.tif src.tif"},
    {"tif_im_1bit", "convert", "src.tif", "convert in.ppm -monochrome src.tif"},
    {"tif_tiffcp_lzw_predictor", "convert tiffcp", "src.tif", "convert in.pam in.tif && tiffcp -c lzw:2 in.tif src.tif"},
    {"tif_tiffcp_deflate", "convert tiffcp", "src.tif", "convert in.pam in.tif && tiffcp -c zip in.tif src.tif"},
    {"tif_tiffcp_packbits", "convert tiffcp", "src.tif", "convert in.ppm in.tif && tiffcp -c packbits in.tif src.tif"},
    {"tif_tiffcp_jpeg", "convert tiffcp", "src.tif", "convert in.ppm in.tif && tiffcp -c jpeg in.tif src.tif", kLossy},
    {"tif_tiffcp_tiled", "convert tiffcp", "src.tif", "convert in.pam in.tif && tiffcp -t -w 16 -l 16 in.tif src.tif"},
    {"tif_tiffcp_planar", "convert tiffcp", "src.tif", "convert in.pam in.tif && tiffcp -p separate in.tif src.tif"},
    {"tif_tiffcp_big_endian", "convert tiffcp", "src.tif", "convert in.ppm in.tif && tiffcp -B in.tif src.tif"},
    {"tif_pil_lzw", "pil", "src.tif", "pil \"im.save('src.tif', compression='tiff_lzw')\""},
    {"tif_pil_deflate", "pil", "src.tif", "pil \"im.convert('RGB').save('src.tif', compression='tiff_adobe_deflate')\""},
    {"tif_pil_palette", "pil", "src.tif", "pil \"im.convert('RGB').quantize(200).save('src.tif')\"", kExact, Reference::Pil},
    {"tif_pil_gray", "pil", "src.tif", "pil \"im.convert('L').save('src.tif', compression='packbits')\""},
    {"tif_orientation_1", "convert tiffset", "src.tif", "convert in.ppm src.tif && tiffset -s 274 1 src.tif"},
    {"tif_orientation_2", "convert tiffset", "src.tif", "convert in.ppm src.tif && tiffset -s 274 2 src.tif"},
    {"tif_orientation_3", "convert tiffset", "src.tif", "convert in.ppm src.tif && tiffset -s 274 3 src.tif"},
    {"tif_orientation_4", "convert tiffset", "src.tif", "convert in.ppm src.tif && tiffset -s 274 4 src.tif"},
    {"tif_orientation_5", "convert tiffset", "src.tif", "convert in.ppm src.tif && tiffset -s 274 5 src.tif"},
    {"tif_orientation_6", "convert tiffset", "src.tif", "convert in.ppm src.tif && tiffset -s 274 6 src.tif"},
    {"tif_orientation_7", "convert tiffset", "src.tif", "convert in.ppm src.tif && tiffset -s 274 7 src.tif"},
    {"tif_orientation_8", "convert tiffset", "src.tif", "convert in.ppm src.tif && tiffset -s 274 8 src.tif"},
    // Read through libtiff's RGBA interface, which is told to leave the rows as stored.
    {"tif_orientation_6_lzw_alpha", "convert tiffset", "src.tif",
     "convert in.pam -compress LZW src.tif && tiffset -s 274 6 src.tif"},
    {"tif_orientation_7_tiled", "convert tiffset", "src.tif",
     "convert in.ppm -define tiff:tile-geometry=16x16 src.tif && tiffset -s 274 7 src.tif"},
    // PNG
    {"png_im_16bit", "convert", "src.png", "convert in.ppm -depth 16 PNG48:src.png"},
    {"png_im_16bit_alpha", "convert", "src.png", "convert in.pam -depth 16 PNG64:src.png"},
    {"png_im_palette_transparency", "convert", "src.png", "convert in.pam PNG8:src.png"},
    {"png_im_interlaced", "convert", "src.png", "convert in.pam -interlace PNG src.png"},
    {"png_im_gray", "convert", "src.png", "convert in.ppm -colorspace gray -type Grayscale src.png"},
    {"png_im_gray_alpha", "convert", "src.png", "convert in.pam -colorspace gray -type GrayscaleAlpha src.png"},
    {"png_im_16bit_gray", "convert", "src.png",
     "convert in.ppm -colorspace gray -define png:bit-depth=16 -define png:color-type=0 src.png"},
    {"png_gm_palette", "gm", "src.png", "gm convert in.ppm -colors 200 src.png"},
    {"png_pil_palette_transparency", "pil", "src.png",
     "pil \"p = im.convert('RGB').quantize(200); p.save('src.png', transparency=bytes(range(0, 200)))\""},
    {"png_pil_gray_alpha", "pil", "src.png", "pil \"im.convert('LA').save('src.png')\""},
    {"png_pil_16bit_gray", "pil", "src.png",
     "pil \"im.convert('L').point(lambda v: v * 257, 'I').save('src.png')\""},
};
// clang-format on

std::vector<std::uint8_t> pictureRgba() {
    // Filled row by row from the top, four bytes a pixel: 37 * 23 * 4 = 3404 bytes in the end. The
    // raw in.rgba has no header, so its readers depend on this layout.
    std::vector<std::uint8_t> px;
    // y must be the outer loop, since the PPM, the PAM and the raw file all store whole rows one
    // after another.
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            // Right band: opaque to transparent; its top fully transparent.
            const int alpha = x < 30 ? 255 : y < 8 ? 0 : (x - 30) * 36;
            // Red and green stay within a byte without wrapping: 36 * 7 = 252 and 22 * 11 = 242.
            // Blue does wrap, reaching 36 * 22 * 3 + 40 = 2416, hence the modulo, which gives 112
            // there. Alpha in the band is 0 at column 30, 36 at column 31 and 216 at column 36.
            // Enlarging the picture means checking these ranges again, as the casts would cut
            // larger values silently. Red follows the column and green the row, so a mirrored or
            // turned picture cannot match.
            px.insert(px.end(),
                      {static_cast<std::uint8_t>(x * 7), static_cast<std::uint8_t>(y * 11),
                       static_cast<std::uint8_t>((x * y * 3 + 40) % 256),
                       static_cast<std::uint8_t>(alpha)});
        }
    }
    return px;
}

// Writes one picture in three forms, so that each tool gets an input it can read: PPM has no
// alpha, PAM carries it, and the raw bytes need no parser. All three come from a single call of
// pictureRgba and so agree in colour.
void writeInputs(const fs::path& dir) {
    const std::vector<std::uint8_t> rgba = pictureRgba();
    // The body is taken by value because the header is inserted into it. The caller's rgba stays
    // without a header, which the raw file written last relies on.
    const auto withHeader = [](const std::string& head, std::vector<std::uint8_t> body) {
        body.insert(body.begin(), head.begin(), head.end());
        return body;
    };
    std::vector<std::uint8_t> rgb;
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        // The end pointer is exclusive, so this copies R, G and B and leaves out the alpha at i +
        // 3. Pixels that are fully transparent in the PAM thus appear in the PPM with their
        // colour, opaque.
        rgb.insert(rgb.end(), &rgba[i], &rgba[i + 3]);
    }
    const std::string size = std::to_string(kWidth) + " " + std::to_string(kHeight);
    writeFile(dir / "in.ppm", withHeader("P6\n" + size + "\n255\n", rgb));
    // DEPTH 4 with RGB_ALPHA declares the four interleaved channels just as rgba holds them, and
    // ENDHDR with its newline must come directly before the first pixel byte.
    writeFile(dir / "in.pam", withHeader("P7\nWIDTH " + std::to_string(kWidth) + "\nHEIGHT " +
                                             std::to_string(kHeight) +
                                             "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n",
                                         rgba));
    writeFile(dir / "in.rgba", rgba);
}

// Asks by running something and looking for exit status 0, so a tool that is absent leads to a
// skipped case rather than a failed one.
bool installed(const std::string& tool) {
    std::string out;
    if (tool == "pil") {
        // Uses the same interpreter path as the writer and the reader do, since another Python on
        // the machine may have a different set of modules.
        return runProgram({"/usr/bin/python3", "-c", "import PIL"}, out) == 0;
    }
    // "command" is built into the shell and therefore needs sh. The name is pasted in unquoted, so
    // it has to be a plain word, as those in kWriters are.
    return runProgram({"sh", "-c", "command -v " + tool}, out) == 0;
}

// Keeps a path with spaces or other characters special to the shell as one word for cd. The path
// itself must not contain a single quote, which would end the quoting.
std::string quoted(const fs::path& p) {
    return "'" + p.string() + "'";
}

// A picture as ImageMagick reads it, turned upright, as 8-bit RGBA.
struct Pixels {
    // Both stay 0 when the reader printed no size.
    int width = 0;
    int height = 0;
    // Rows from the top without padding, so the channels of pixel (x, y) begin at 4 * (y * width +
    // x). Empty when the reader failed.
    std::vector<std::uint8_t> rgba;
};

// Each reader writes headerless pixels to raw and prints the width and height, because the raw
// bytes alone do not tell a 37 by 23 picture from a 23 by 37 one. Both also apply the stored
// orientation, so the size returned is that of the upright picture. raw is overwritten, so two
// readings that are both needed take different names.
Pixels readWith(Reference reader, const fs::path& file, const fs::path& raw) {
    // With -c, sys.argv[0] is "-c" itself, so the picture is argv[1] and the raw file argv[2].
    // Converting to RGBA brings palette, gray and CMYK pictures to the same four channels before
    // their bytes are written.
    const std::string pil =
        "import sys; from PIL import Image, ImageOps; "
        "im = ImageOps.exif_transpose(Image.open(sys.argv[1])).convert('RGBA'); "
        "open(sys.argv[2], 'wb').write(im.tobytes()); print(*im.size)";
    std::string out;
    // In the ImageMagick call, the "rgba:" prefix picks the headerless format whatever the file's
    // name, -depth 8 makes one byte a channel even from 16-bit sources, and "info:" as the output
    // prints the size instead of writing a second picture. -auto-orient comes before -write so
    // that the pixels are turned when they are written.
    const int status =
        reader == Reference::Pil
            ? runProgram({"/usr/bin/python3", "-c", pil, file.string(), raw.string()}, out)
            : runProgram({"convert", file.string(), "-auto-orient", "-depth", "8", "-write",
                          "rgba:" + raw.string(), "-format", "%w %h\n", "info:"},
                         out);
    // Does not end the function, which has a value to return; the failure is recorded and the
    // caller gets a picture without pixels.
    EXPECT_EQ(status, 0) << out;
    Pixels p;
    // Takes the size from the last line, so that text printed before it does no harm. For
    // "warn\n37 23\n", 11 characters, the search starts at index 9, past the final newline, finds
    // the one at 4 and leaves "37 23\n". With a single line rfind gives npos, and npos + 1 is 0,
    // so the whole text is parsed.
    std::istringstream(out.substr(out.rfind('\n', out.size() - 2) + 1)) >> p.width >> p.height;
    // After a failure the raw file may not exist or may be incomplete, so it is not read.
    if (status == 0) {
        p.rgba = readFile(raw);
    }
    return p;
}

// Holds no state: a case's files live in a TempDir inside the test body, so cases share nothing
// and can run in any order.
class OtherWriters : public ::testing::TestWithParam<Writer> {};

TEST_P(OtherWriters, ConvertImgReadsThePixelsTheReferenceReads) {
    const Writer& w = GetParam();
    std::istringstream tools(w.tools);
    // Splits the list at spaces and skips at the first tool not found. GTEST_SKIP returns from the
    // test, so no file has been written by then.
    for (std::string tool; tools >> tool;) {
        if (!installed(tool)) {
            GTEST_SKIP() << tool << " is not installed";
        }
    }
    // Needed even where the row names only cjpeg, gm or pil, since the resulting PNG is read with
    // ImageMagick.
    if (!installed("convert")) {
        GTEST_SKIP() << "ImageMagick, the result's reader, is not installed";
    }
    // Asked separately because a row's writer and its reference reader can differ: pcx_gm_1bit is
    // written by gm but read by PIL.
    if (w.reference == Reference::Pil && !installed("pil")) {
        GTEST_SKIP() << "PIL, the reference reader, is not installed";
    }

    TempDir dir;
    const fs::path folder = dir.file("");
    writeInputs(folder);
    // Defines a shell function ahead of the row's command. The shell puts the argument in place of
    // $1 at the end of the Python program, after im has been loaded, so a row supplies just the
    // statements that save it. Rows pass the argument in double quotes and therefore use single
    // quotes inside the Python. The size given to frombytes must match in.rgba exactly, or PIL
    // raises an error.
    const std::string pil =
        "pil() { /usr/bin/python3 -c \"from PIL import Image; im = Image.frombytes('RGBA', (" +
        std::to_string(kWidth) + ", " + std::to_string(kHeight) +
        "), open('in.rgba', 'rb').read()); $1\"; }; ";
    std::string written;
    // The cd lets the commands use bare names such as in.ppm and src.bmp. This has to be an
    // ASSERT: without the source there is nothing to convert, and the message shows the command
    // with its output.
    ASSERT_EQ(runProgram({"sh", "-c", "cd " + quoted(folder) + " && " + pil + w.command}, written),
              0)
        << w.command << "\n"
        << written;

    // A folder of its own, because the PNG rows have src.png as their source and the result has
    // the same name; side by side, the result would take the source's place before the reference
    // is read from it.
    const fs::path out = dir.file("out");
    fs::create_directory(out);
    const ProgramRun run = runWithoutDisplay(
        {CONVERTIMG_EXE, "/png", (folder / w.source).string(), out.string()}, dir.file("err.txt"));
    ASSERT_EQ(run.status, 0) << run.errors;

    // Read from the very file ConvertImg was given, not from the generated picture, so whatever
    // the writer changed by reducing colours or compressing is in both sides. Not const, as the
    // alpha may be replaced next.
    Pixels want = readWith(w.reference, folder / w.source, dir.file("want.rgba"));
    if (w.alpha == Alpha::Dropped) {
        // Starts at 3 and steps by 4, which touches the alpha bytes alone; the colours still have
        // to match.
        for (std::size_t i = 3; i < want.rgba.size(); i += 4) {
            want.rgba[i] = 255;
        }
    }
    const fs::path result = out / fs::path(w.source).replace_extension(".png");
    const Pixels got = readWith(Reference::ImageMagick, result, dir.file("got.rgba"));
    // The sizes come first and stop the test, since the loop below uses want's indices on got. For
    // orientation 6 the upright picture is 23 wide and 37 high, so a result left unturned fails
    // here with a clear message.
    ASSERT_EQ(got.width, want.width);
    ASSERT_EQ(got.height, want.height);
    ASSERT_EQ(got.rgba.size(), want.rgba.size());
    // Ties the bytes to the printed size, 3404 for the usual picture, so that two raw files of the
    // same wrong length are not compared as if they were whole.
    ASSERT_EQ(want.rgba.size(),
              std::size_t{4} * static_cast<std::size_t>(want.width * want.height));
    // The worst difference and the pixel it lies in are kept for the message; sum gathers the
    // differences for the mean.
    int worst = 0;
    std::size_t worstAt = 0;
    double sum = 0;
    for (std::size_t i = 0; i < want.rgba.size(); i += 4) {
        // A transparent pixel has no colour to compare.
        const bool clear = want.rgba[i + 3] == 0 && got.rgba[i + 3] == 0;
        // Starting at 3 leaves just the alpha of such a pixel, whose difference is 0. When only
        // one side is fully transparent all four channels are compared, so a lost or invented
        // transparency shows.
        for (std::size_t c = clear ? 3 : 0; c < 4; ++c) {
            // The bytes are promoted to int before the subtraction, so 3 - 5 gives -2 and not 254.
            const int d = std::abs(want.rgba[i + c] - got.rgba[i + c]);
            sum += d;
            // Strictly greater, so among equal differences the first pixel in reading order is the
            // one reported.
            if (d > worst) {
                worst = d, worstAt = i / 4;
            }
        }
    }
    // Divides by every channel, including the colours passed over in transparent pixels, which
    // count as 0. With 3404 channels, the kLossy mean of 0.25 allows a sum of 851.
    const double mean = sum / static_cast<double>(want.rgba.size());
    // Turns the pixel's index back into a column and row of the upright picture: with a width of
    // 37, index 100 is column 26 of row 2.
    EXPECT_LE(worst, w.tolerance.max)
        << "pixel (" << worstAt % static_cast<std::size_t>(want.width) << ", "
        << worstAt / static_cast<std::size_t>(want.width) << ")";
    EXPECT_LE(mean, w.tolerance.mean);
}

// Uses Writer::name in place of GoogleTest's running number, so a single variant can be picked
// with a filter and keeps its name when rows are added or moved.
INSTANTIATE_TEST_SUITE_P(Variants, OtherWriters, ::testing::ValuesIn(kWriters),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace convertimg::test
