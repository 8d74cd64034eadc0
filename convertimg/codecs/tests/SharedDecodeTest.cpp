// Decoders that hand bands of rows to the run's free workers give the same
// image as on one thread, and fail the same way, with the same message, on
// damaged files: BMP, PCX and TGA of every stored layout, run-length data whose
// runs go on across line ends (so that bands begin inside a run, sometimes
// twice inside one run), bottom-up and top-down, odd widths, a last band
// shorter than the others; uncompressed TIFF strips, the last one short; JPEG
// of one scan in every sampling, gray and CMYK, with and without restarts,
// arithmetic-coded too. Their images are left to the bands' own page faults.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <tiffio.h>

#include "convertimg/codecs/Codecs.h"
#include "convertimg/testsupport/Cases.h"
#include "convertimg/testsupport/CountingFile.h"
#include "convertimg/testsupport/CraftedFiles.h"
#include "convertimg/testsupport/Helpers.h"
#include "convertimg/testsupport/LibjpegFiles.h"
#include "convertimg/testsupport/TestFiles.h"
#include "convertimg/testsupport/TestImages.h"

namespace convertimg {
namespace {

using test::Bytes;
using test::Rgba;
using test::Shape;

// Rows of one pixel make runs that cover many lines, and so many bands.
const Shape kShapes[] = {
    {"odd_width", 37, 23},
    {"even_width", 40, 29},
    {"one_column", 1, 41},
    {"wide_few_rows", 301, 5},
};

// Whole rows of one gray (runs go on across line ends, and across planes
// where lines have no padding byte), rows of noise,
// then short runs of colours above 0xC0 (two-byte PCX codes).
std::vector<Rgba> content(const Shape& s) {
    // The seed depends on nothing but the shape, so a second call with the same shape gives the
    // same pixels. The strip test at the end relies on this: it calls content again to get the
    // pixels that tiffFile stored.
    std::mt19937 random(static_cast<unsigned>(s.width * 131 + s.height));
    std::vector<Rgba> pixels;
    for (int y = 0; y < s.height; ++y) {
        for (int x = 0; x < s.width; ++x) {
            // The thirds use whole-number division. With 23 rows, rows 0 to 6 are gray, 7 to 14
            // noise and 15 to 22 short runs; with 5 rows the parts are one, two and two rows, so
            // each kind of content is still there.
            if (y < s.height / 3) {
                pixels.push_back({200, 200, 200, 200});
            } else if (y < 2 * s.height / 3) {
                // One 32-bit draw fills the four channels, lowest byte first, so neighbouring
                // pixels seldom match and the encoders below have to write literals.
                const auto v = random();
                pixels.push_back({static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                                  static_cast<std::uint8_t>(v >> 16),
                                  static_cast<std::uint8_t>(v >> 24)});
            } else {
                // The remainder is 0 to 59, so v stays between 0xC0 and 0xFB and fits a byte. x /
                // 5 makes runs of five pixels, and adding y shifts the values from row to row. The
                // XOR with 0x11 leaves the top two bits set, so green also stays at 0xC0 or above,
                // while alpha falls between 0x80 and 0xBB.
                const auto v = static_cast<std::uint8_t>(0xC0 + (x / 5 + y) % 60);
                pixels.push_back({v, static_cast<std::uint8_t>(v ^ 0x11), 0xFF,
                                  static_cast<std::uint8_t>(v - 0x40)});
            }
        }
    }
    return pixels;
}

// The reference points into the caller's vector and is good as long as that vector is. Nothing
// checks x and y: both must lie inside the shape the pixels were made for.
const Rgba& pixelAt(const std::vector<Rgba>& pixels, const Shape& s, int x, int y) {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(s.width) +
                  static_cast<std::size_t>(x)];
}

// The sum is taken as int, so three channels of 255 do not overflow; the mean is rounded down. A
// pixel of the gray rows gives 200, which the builders use as a sample or as a palette index.
std::uint8_t grayOf(const Rgba& c) {
    return static_cast<std::uint8_t>((c.r + c.g + c.b) / 3);
}

// ----- PCX: a header, then every line's planes as one run-length stream.

// Runs of up to 63 bytes that go on across line ends; now and then a run of
// none, which readers skip.
std::vector<std::uint8_t> pcxRuns(const std::vector<std::uint8_t>& stream) {
    std::vector<std::uint8_t> out;
    // No step in the loop header: i moves on by the length of the run just written.
    for (std::size_t i = 0; i < stream.size();) {
        std::size_t run = 1;
        // A run code keeps its count in the six low bits under 0xC0, so 63 is the longest run; a
        // longer stretch of one value becomes several codes in a row.
        while (i + run < stream.size() && run < 63 && stream[i + run] == stream[i]) {
            ++run;
        }
        // This is true at i = 0, so a stream that is not empty begins with an empty run. The code
        // 0xC0 has a count of zero, and the 0x55 after it adds nothing to the line.
        if (i % 17 == 0) {
            out.insert(out.end(), {0xC0, 0x55});
        }
        // A byte of 0xC0 or more would be read as a run code, so it needs a code even when it
        // stands alone. 0xC5 once becomes 0xC1 0xC5, 0x12 once stays 0x12, and 0x12 three times
        // becomes 0xC3 0x12.
        if (run > 1 || stream[i] >= 0xC0) {
            out.push_back(static_cast<std::uint8_t>(0xC0 | run));
        }
        out.push_back(stream[i]);
        i += run;
    }
    return out;
}

// RgbRaw has the same planes as Rgb but is stored without run-length codes.
enum class PcxKind { Rgb, Rgba, Indexed8, Planes4, RgbRaw };

Bytes pcxFile(const Shape& s, PcxKind kind) {
    const std::vector<Rgba> pixels = content(s);
    const unsigned bits = kind == PcxKind::Planes4 ? 1 : 8;
    const unsigned planes = kind == PcxKind::Rgba       ? 4
                            : kind == PcxKind::Indexed8 ? 1
                            : kind == PcxKind::Planes4  ? 4
                                                        : 3;
    // The bits of a line are rounded up to whole bytes, then to an even count. 37 pixels at one
    // bit take (37 + 7) / 8 = 5 bytes, stored as 6; at eight bits 37 becomes 38. A width of 40
    // needs no padding at eight bits, so there a gray run can pass from one plane straight into
    // the next.
    const unsigned used = (static_cast<unsigned>(s.width) * bits + 7) / 8;
    const unsigned bytesPerLine = used + (used & 1);
    std::vector<std::uint8_t> stream;
    for (int y = 0; y < s.height; ++y) {
        for (unsigned p = 0; p < planes; ++p) {
            // The zeros matter: they are the padding byte at the line's end, and the four-plane
            // case below sets bits with OR and does not clear them.
            std::vector<std::uint8_t> line(bytesPerLine, 0);
            for (int x = 0; x < s.width; ++x) {
                const Rgba& c = pixelAt(pixels, s, x, y);
                const std::uint8_t channel[4] = {c.r, c.g, c.b, c.a};
                if (kind == PcxKind::Indexed8) {
                    line[static_cast<std::size_t>(x)] = grayOf(c);
                } else if (kind == PcxKind::Planes4) {
                    // The four high bits of the gray are the palette index, and plane p takes bit
                    // p of it. Gray 200 gives 12, binary 1100, so the pixel's bit is set in planes
                    // 2 and 3 alone. The leftmost pixel sits in the top bit of its byte.
                    const unsigned index = grayOf(c) >> 4;
                    if ((index >> p) & 1) {
                        line[static_cast<std::size_t>(x / 8)] |=
                            static_cast<std::uint8_t>(0x80 >> (x % 8));
                    }
                } else {
                    // With three planes p stops at 2, so alpha is left out; with four it becomes
                    // the last plane.
                    line[static_cast<std::size_t>(x)] = channel[p];
                }
            }
            stream.insert(stream.end(), line.begin(), line.end());
        }
    }
    Bytes f;
    f.raw({0x0A, 5, kind == PcxKind::RgbRaw ? 0u : 1u, bits}).u16(0).u16(0);
    // The window's corners are inclusive, hence the minus one: a 37 by 23 image stores 36 and 22.
    f.u16(static_cast<unsigned>(s.width - 1)).u16(static_cast<unsigned>(s.height - 1));
    f.u16(72).u16(72);
    for (unsigned i = 0; i < 48; ++i) {
        f.u8(i * 5);  // the 16-colour palette
    }
    // The 54 zeros bring the header to 128 bytes, where the pixel data of a PCX file starts: 16
    // bytes up to the palette, 48 of palette and 10 of fields come before them.
    f.u8(0).u8(planes).u16(bytesPerLine).u16(1).u16(0).u16(0).zeros(54);
    // The whole stream is encoded in one go and not line by line; this is what lets a run cross
    // line ends, and so the start of a band.
    if (kind != PcxKind::RgbRaw) {
        stream = pcxRuns(stream);
    }
    f.data.insert(f.data.end(), stream.begin(), stream.end());
    // The 256-colour palette comes after the pixel data, 0x0C and then 768 bytes, so a cut that
    // takes the last byte of the file damages the palette and not the pixels.
    if (kind == PcxKind::Indexed8) {
        f.u8(0x0C);
        for (unsigned i = 0; i < 256; ++i) {
            f.raw({i, 255 - i, i / 2});
        }
    }
    return f;
}

// ----- TGA: packets over the whole pixel stream, across row ends.

enum class TgaKind { Rle24, Rle32, MappedRle, GrayRle, Raw24, Raw16, GrayRaw };

// Bit 0x20 of the descriptor means that the top row is stored first, bit 0x10 that rows run from
// right to left. The pixels are put in that order before packets are made, so packets follow the
// stored order and may join the end of one row to the start of the next.
Bytes tgaFile(const Shape& s, TgaKind kind, unsigned descriptor) {
    const std::vector<Rgba> pixels = content(s);
    const bool top = (descriptor & 0x20) != 0;
    const bool right = (descriptor & 0x10) != 0;
    const unsigned bytes = kind == TgaKind::Rle32                             ? 4
                           : kind == TgaKind::Rle24 || kind == TgaKind::Raw24 ? 3
                           : kind == TgaKind::Raw16                           ? 2
                                                                              : 1;
    std::vector<std::vector<std::uint8_t>> stored;  // one entry a pixel, in stored order
    for (int sy = 0; sy < s.height; ++sy) {
        // For a bottom-up file of 23 rows, stored row 0 is image row 22.
        const int y = top ? sy : s.height - 1 - sy;
        for (int sx = 0; sx < s.width; ++sx) {
            const int x = right ? s.width - 1 - sx : sx;
            const Rgba& c = pixelAt(pixels, s, x, y);
            if (bytes == 4) {
                stored.push_back({c.b, c.g, c.r, c.a});
            }
            if (bytes == 3) {
                stored.push_back({c.b, c.g, c.r});
            }
            if (bytes == 2) {
                // Five bits a channel with red on top. Gray 200 gives 25 for each, so v is 25 <<
                // 10 | 25 << 5 | 25 = 0x6739, stored low byte first as 0x39 0x67.
                const unsigned v = (c.r >> 3 << 10) | (c.g >> 3 << 5) | (c.b >> 3);
                stored.push_back({static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)});
            }
            if (bytes == 1) {
                // One-byte pixels are gray samples in the gray kinds and palette indices in the
                // mapped kind; the header's type tells which.
                stored.push_back({grayOf(c)});
            }
        }
    }
    const bool rle = kind == TgaKind::Rle24 || kind == TgaKind::Rle32 ||
                     kind == TgaKind::MappedRle || kind == TgaKind::GrayRle;
    std::vector<std::uint8_t> data;
    for (std::size_t i = 0; i < stored.size();) {
        std::size_t run = 1;
        // A packet's low seven bits hold the count less one, so 128 pixels is the longest packet,
        // here and for the literals below.
        while (i + run < stored.size() && run < 128 && stored[i + run] == stored[i]) {
            ++run;
        }
        if (!rle) {
            data.insert(data.end(), stored[i].begin(), stored[i].end());
            ++i;
        } else if (run >= 2) {
            // The top bit marks a run: two equal pixels give 0x81 and one stored pixel, 128 give
            // 0xFF and one stored pixel.
            data.push_back(static_cast<std::uint8_t>(0x80 | (run - 1)));
            data.insert(data.end(), stored[i].begin(), stored[i].end());
            i += run;
        } else {
            // A literal packet goes on until a pixel equals the one before it, so it takes in the
            // first pixel of the repeat that ends it. A B B B becomes a literal packet of A B,
            // then a run of two B.
            std::size_t count = 1;
            while (i + count < stored.size() && count < 128 &&
                   stored[i + count] != stored[i + count - 1]) {
                ++count;
            }
            data.push_back(static_cast<std::uint8_t>(count - 1));
            for (std::size_t k = i; k < i + count; ++k) {
                data.insert(data.end(), stored[k].begin(), stored[k].end());
            }
            i += count;
        }
    }
    const bool mapped = kind == TgaKind::MappedRle;
    const bool gray = kind == TgaKind::GrayRle || kind == TgaKind::GrayRaw;
    // The base type is 1 for a palette, 3 for gray and 2 for true colour; adding 8 marks
    // run-length data, so a mapped file with packets is type 9 and a raw gray one type 3.
    const unsigned type = (mapped ? 1 : gray ? 3 : 2) + (rle ? 8 : 0);
    Bytes f;
    f.u8(0).u8(mapped ? 1 : 0).u8(type).u16(0).u16(mapped ? 256 : 0).u8(mapped ? 24 : 0);
    f.u16(0).u16(0).u16(static_cast<unsigned>(s.width)).u16(static_cast<unsigned>(s.height));
    // The low four bits of the descriptor give the number of alpha bits: 8 for four-byte pixels,
    // and 0 for the others, the 16-bit ones included.
    f.u8(bytes == 2 ? 16 : bytes * 8).u8(descriptor | (bytes == 4 ? 8 : 0));
    if (mapped) {
        for (unsigned i = 0; i < 256; ++i) {
            // Since i itself is one of the three bytes, no two palette entries are alike, and a
            // wrong index shows up as a wrong colour.
            f.raw({i / 3, 255 - i, i});
        }
    }
    f.data.insert(f.data.end(), data.begin(), data.end());
    return f;
}

// ----- BMP: stored rows through the crafted-file writer.

enum class BmpKind { Bgr24, Indexed8, Indexed4, Mono, Rgb555, Bgra32, Bgrx32 };

// The rows are laid out here and the headers come from test::bmpFile, which must be called with
// its namespace since this function has the same name.
Bytes bmpFile(const Shape& s, BmpKind kind, bool topDown) {
    const std::vector<Rgba> pixels = content(s);
    const unsigned bits = kind == BmpKind::Bgr24      ? 24
                          : kind == BmpKind::Indexed8 ? 8
                          : kind == BmpKind::Indexed4 ? 4
                          : kind == BmpKind::Mono     ? 1
                          : kind == BmpKind::Rgb555   ? 16
                                                      : 32;
    // A row is padded to a multiple of four bytes: 37 pixels of 24 bits are 888 bits, (888 + 31) /
    // 32 = 27 words by rounding down after 919 / 32 = 28, so 28 * 4 = 112 bytes for 111 of pixels.
    const std::size_t rowBytes = (static_cast<std::size_t>(s.width) * bits + 31) / 32 * 4;
    std::vector<Rgba> palette;
    if (bits <= 8) {
        for (unsigned i = 0; i < (1u << bits); ++i) {
            // i * 7 passes 255 from i = 37 on and wraps in the cast; 255 - i still keeps the
            // entries apart.
            palette.push_back({static_cast<std::uint8_t>(i * 7), static_cast<std::uint8_t>(255 - i),
                               static_cast<std::uint8_t>(i * 3)});
        }
    }
    std::vector<std::uint8_t> data;
    for (int sy = 0; sy < s.height; ++sy) {
        const int y = topDown ? sy : s.height - 1 - sy;
        std::vector<std::uint8_t> row(rowBytes, 0);
        for (int x = 0; x < s.width; ++x) {
            const Rgba& c = pixelAt(pixels, s, x, y);
            const auto px = static_cast<std::size_t>(x);
            // The gray's top bits become the index: 200 gives 1 at one bit, 12 at four bits and
            // 200 at eight. The min keeps the shift from going below zero at 16 bits and more,
            // where the index is not used.
            const unsigned index = grayOf(c) >> (8 - std::min(bits, 8u));
            switch (kind) {
                case BmpKind::Bgr24:
                    row[px * 3] = c.b, row[px * 3 + 1] = c.g, row[px * 3 + 2] = c.r;
                    break;
                case BmpKind::Indexed8:
                    row[px] = static_cast<std::uint8_t>(index);
                    break;
                case BmpKind::Indexed4:
                    // The even pixel takes the high half of the byte. OR works because the row
                    // starts as zeros, here and in the one-bit case.
                    row[px / 2] |= static_cast<std::uint8_t>(index << (px % 2 ? 0 : 4));
                    break;
                case BmpKind::Mono:
                    row[px / 8] |= static_cast<std::uint8_t>(index << (7 - px % 8));
                    break;
                case BmpKind::Rgb555: {
                    const unsigned v = (c.r >> 3 << 10) | (c.g >> 3 << 5) | (c.b >> 3);
                    row[px * 2] = static_cast<std::uint8_t>(v);
                    row[px * 2 + 1] = static_cast<std::uint8_t>(v >> 8);
                    break;
                }
                case BmpKind::Bgra32:
                // Both kinds store the same bytes, alpha value included; what tells them apart is
                // the header, which has channel masks for Bgra32 alone.
                case BmpKind::Bgrx32:
                    row[px * 4] = c.b, row[px * 4 + 1] = c.g, row[px * 4 + 2] = c.r;
                    row[px * 4 + 3] = c.a;
                    break;
            }
        }
        data.insert(data.end(), row.begin(), row.end());
    }
    const bool fields = kind == BmpKind::Bgra32;
    // A negative height marks rows stored top first, so it must agree with the order chosen for y
    // above. The masks go with the 108-byte header and compression 3, bit fields; read as a
    // little-endian word, the bytes b, g, r, a match them.
    return test::bmpFile(fields ? 108 : 40, s.width, topDown ? -s.height : s.height, bits,
                         fields ? 3 : 0, palette, data,
                         fields ? std::vector<std::uint32_t>{0xFF0000, 0xFF00, 0xFF, 0xFF000000}
                                : std::vector<std::uint32_t>{});
}

// ----- TIFF: uncompressed strips written by libtiff.

enum class TiffKind { Rgb, MinIsWhite, RgbaAssociated, GrayAlpha };

// Strips written last first lie in the file in the reverse order of their rows.
Bytes tiffFile(const Shape& s, TiffKind kind, std::uint32_t rowsPerStrip,
               bool lastStripFirst = false) {
    const std::vector<Rgba> pixels = content(s);
    const bool gray = kind == TiffKind::MinIsWhite || kind == TiffKind::GrayAlpha;
    const bool alpha = kind == TiffKind::RgbaAssociated || kind == TiffKind::GrayAlpha;
    const unsigned samples = (gray ? 1 : 3) + (alpha ? 1 : 0);
    test::TempDir dir;
    const std::string path = dir.file("strips.tif").string();
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    // A fatal assertion cannot be used in a function that returns a value, so the failure is
    // recorded here and an empty file returned below.
    EXPECT_NE(tif, nullptr);
    if (!tif) {
        return {};
    }
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(s.width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(s.height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC,
                 kind == TiffKind::MinIsWhite ? PHOTOMETRIC_MINISWHITE
                 : gray                       ? PHOTOMETRIC_MINISBLACK
                                              : PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
    if (alpha) {
        const std::uint16_t extra =
            kind == TiffKind::RgbaAssociated ? EXTRASAMPLE_ASSOCALPHA : EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    std::vector<std::uint8_t> data;
    for (const Rgba& c : pixels) {
        if (gray) {
            data.push_back(grayOf(c));
        } else {
            // Associated alpha: colour no larger than alpha.
            const auto premultiplied = [&](std::uint8_t v) {
                // Worked out as int and rounded down: 200 with alpha 200 becomes 40000 / 255 =
                // 156.
                return kind == TiffKind::RgbaAssociated ? static_cast<std::uint8_t>(v * c.a / 255)
                                                        : v;
            };
            data.insert(data.end(), {premultiplied(c.r), premultiplied(c.g), premultiplied(c.b)});
        }
        if (alpha) {
            data.push_back(c.a);
        }
    }
    const std::size_t rowBytes = static_cast<std::size_t>(s.width) * samples;
    const auto height = static_cast<std::uint32_t>(s.height);
    // Rounded up, so rows left over get a strip of their own: 23 rows in strips of 4 make 6
    // strips, the last with 3 rows. With 1000 rows a strip there is a single strip holding the
    // whole image.
    const std::uint32_t strips = (height + rowsPerStrip - 1) / rowsPerStrip;
    for (std::uint32_t k = 0; k < strips; ++k) {
        // Strip numbers keep their meaning whatever the order of writing. Only the place in the
        // file changes, as the data of each strip goes after what was written before it.
        const std::uint32_t strip = lastStripFirst ? strips - 1 - k : k;
        const std::uint32_t y = strip * rowsPerStrip;
        // The last strip must be given its true number of rows, or the write below would read past
        // the end of data.
        const std::uint32_t rows = std::min(rowsPerStrip, height - y);
        TIFFWriteEncodedStrip(tif, strip, data.data() + rowBytes * y,
                              static_cast<tmsize_t>(rowBytes * rows));
    }
    // Closing writes out the directory and what is still buffered, so the file must be read back
    // after this and not before.
    TIFFClose(tif);
    Bytes f;
    f.data = test::readFile(path);
    return f;
}

// ----- JPEG: one scan, so that each band's decoder skips to its rows.
Bytes jpegFile(const Shape& s, const test::BaselineLayout& layout) {
    const std::vector<Rgba> pixels = content(s);
    // One buffer serves for all rows. The callback overwrites it on each call and returns its
    // address, so a row's samples hold until the next row is asked for.
    std::vector<std::uint8_t> row(static_cast<std::size_t>(s.width * layout.components));
    Bytes f;
    f.data = test::baselineJpeg(s.width, s.height, layout, [&](int y) {
        for (int x = 0; x < s.width; ++x) {
            const Rgba& c = pixelAt(pixels, s, x, y);
            const std::uint8_t samples[] = {c.r, c.g, c.b, c.a};
            std::uint8_t* to = row.data() + static_cast<std::size_t>(x * layout.components);
            if (layout.components == 1) {
                *to = grayOf(c);
            } else {
                // Three components take red, green and blue; with four, the alpha value serves as
                // the fourth ink of a CMYK image.
                std::copy_n(samples, layout.components, to);
            }
        }
        return row.data();
    });
    return f;
}

// The name becomes part of the test's name, so it must be unique and made of letters, digits and
// underscores. A later test also finds its variants by it.
struct Variant {
    const char* name;
    DecodeFn decode;
    std::function<Bytes(const Shape&)> file;
};

const Variant kVariants[] = {
    {"pcx_rgb", decodePcx, [](const Shape& s) { return pcxFile(s, PcxKind::Rgb); }},
    {"pcx_rgba", decodePcx, [](const Shape& s) { return pcxFile(s, PcxKind::Rgba); }},
    {"pcx_indexed", decodePcx, [](const Shape& s) { return pcxFile(s, PcxKind::Indexed8); }},
    {"pcx_four_planes", decodePcx, [](const Shape& s) { return pcxFile(s, PcxKind::Planes4); }},
    {"pcx_uncompressed", decodePcx, [](const Shape& s) { return pcxFile(s, PcxKind::RgbRaw); }},
    {"tga_rle24_bottom_up", decodeTga,
     [](const Shape& s) { return tgaFile(s, TgaKind::Rle24, 0); }},
    {"tga_rle32_top_right", decodeTga,
     [](const Shape& s) { return tgaFile(s, TgaKind::Rle32, 0x30); }},
    {"tga_mapped_rle", decodeTga,
     [](const Shape& s) { return tgaFile(s, TgaKind::MappedRle, 0x20); }},
    {"tga_gray_rle_right", decodeTga,
     [](const Shape& s) { return tgaFile(s, TgaKind::GrayRle, 0x10); }},
    {"tga_raw24_bottom_up", decodeTga,
     [](const Shape& s) { return tgaFile(s, TgaKind::Raw24, 0); }},
    {"tga_raw16_top", decodeTga, [](const Shape& s) { return tgaFile(s, TgaKind::Raw16, 0x20); }},
    {"tga_gray_raw_top_right", decodeTga,
     [](const Shape& s) { return tgaFile(s, TgaKind::GrayRaw, 0x30); }},
    {"bmp_bgr24_bottom_up", decodeBmp,
     [](const Shape& s) { return bmpFile(s, BmpKind::Bgr24, false); }},
    {"bmp_bgr24_top_down", decodeBmp,
     [](const Shape& s) { return bmpFile(s, BmpKind::Bgr24, true); }},
    {"bmp_indexed8", decodeBmp,
     [](const Shape& s) { return bmpFile(s, BmpKind::Indexed8, false); }},
    {"bmp_indexed4_top_down", decodeBmp,
     [](const Shape& s) { return bmpFile(s, BmpKind::Indexed4, true); }},
    {"bmp_mono", decodeBmp, [](const Shape& s) { return bmpFile(s, BmpKind::Mono, false); }},
    {"bmp_rgb555", decodeBmp, [](const Shape& s) { return bmpFile(s, BmpKind::Rgb555, false); }},
    {"bmp_bgra32_fields", decodeBmp,
     [](const Shape& s) { return bmpFile(s, BmpKind::Bgra32, false); }},
    {"bmp_bgrx32", decodeBmp, [](const Shape& s) { return bmpFile(s, BmpKind::Bgrx32, true); }},
    {"tiff_rgb_short_last_strip", decodeTiff,
     [](const Shape& s) { return tiffFile(s, TiffKind::Rgb, 4); }},
    {"tiff_min_is_white_row_strips", decodeTiff,
     [](const Shape& s) { return tiffFile(s, TiffKind::MinIsWhite, 1); }},
    {"tiff_rgba_associated", decodeTiff,
     [](const Shape& s) { return tiffFile(s, TiffKind::RgbaAssociated, 5); }},
    {"tiff_gray_alpha_one_strip", decodeTiff,
     [](const Shape& s) { return tiffFile(s, TiffKind::GrayAlpha, 1000); }},
    {"tiff_rgb_last_strip_first", decodeTiff,
     [](const Shape& s) { return tiffFile(s, TiffKind::Rgb, 3, true); }},
    {"jpeg_444", decodeJpeg, [](const Shape& s) { return jpegFile(s, {}); }},
    {"jpeg_420", decodeJpeg,
     [](const Shape& s) {
         // Fields left out keep the defaults of BaselineLayout. Those given must stand in the
         // order in which the struct declares them.
         return jpegFile(s, {.horizontalSampling = 2, .verticalSampling = 2, .quality = 75});
     }},
    {"jpeg_422_restarts", decodeJpeg,
     [](const Shape& s) { return jpegFile(s, {.horizontalSampling = 2, .restartRows = 1}); }},
    {"jpeg_440_restarts", decodeJpeg,
     [](const Shape& s) { return jpegFile(s, {.verticalSampling = 2, .restartRows = 3}); }},
    {"jpeg_420_arithmetic", decodeJpeg,
     [](const Shape& s) {
         return jpegFile(s, {.horizontalSampling = 2, .verticalSampling = 2, .arithmetic = true});
     }},
    {"jpeg_gray", decodeJpeg, [](const Shape& s) { return jpegFile(s, {.components = 1}); }},
    {"jpeg_cmyk", decodeJpeg, [](const Shape& s) { return jpegFile(s, {.components = 4}); }},
};

struct SharedCase {
    Variant variant;
    Shape shape;
};

// GoogleTest finds this function by the type's namespace and uses it to print the parameter of a
// failing test.
void PrintTo(const SharedCase& c, std::ostream* out) {
    *out << c.variant.name << "_" << c.shape.name;
}

std::vector<SharedCase> sharedCases() {
    std::vector<SharedCase> cases;
    for (const Variant& v : kVariants) {
        for (const Shape& s : kShapes) {
            cases.push_back({v, s});
        }
    }
    return cases;
}

// What a decoder gave, in a form two runs can be compared by.
std::string outcome(const Result<Image>& image) {
    // The comparison below tells failures by the prefix "erreur". A decoded image's text starts
    // with its width, a digit, so the two cannot be mixed up.
    if (!image) {
        return "erreur : " + message(image.error());
    }
    const Image& i = image.value();
    const std::vector<std::uint8_t> rgba = test::toRgba(i);
    // The string is built from two iterators and not from a C string, so zero bytes in the pixels
    // count in the comparison. The format is compared as well, since images of different formats
    // may have the same RGBA values.
    return std::to_string(i.width) + "x" + std::to_string(i.height) + " format " +
           std::to_string(static_cast<int>(i.format)) + " " + std::string(rgba.begin(), rgba.end());
}

// Bands of one row, of a few rows, and the default (one band for these sizes).
const std::size_t kBandBytes[] = {1, 97, 500, kRowBandBytes};

class SharedDecode : public ::testing::TestWithParam<SharedCase> {
  protected:
    // The file decoded on one thread, then split among six helpers at every
    // band size: the same outcome each time.
    void expectSameSplit(const std::vector<std::uint8_t>& bytes, const std::string& what) {
        const MemoryFile file(bytes);
        // This run is the reference, errors included: a file that fails here must fail with the
        // same message below.
        const std::string alone =
            outcome(GetParam().variant.decode(file, DecodeLimits{}, RunContext::inlineOnly()));
        for (std::size_t bandBytes : kBandBytes) {
            DecodeLimits limits;
            limits.bandBytes = bandBytes;
            RunContext sharing(helpers_.get());
            const std::string shared = outcome(GetParam().variant.decode(file, limits, sharing));
            // A plain comparison inside EXPECT_TRUE keeps the pixel bytes out of the failure text;
            // the message gives the two errors, or a few words where an image was decoded.
            EXPECT_TRUE(shared == alone)
                << what << ", bands of " << bandBytes
                << " bytes: " << (alone.rfind("erreur", 0) == 0 ? alone : "decoded") << " alone, "
                << (shared.rfind("erreur", 0) == 0 ? shared : "decoded or other pixels")
                << " shared";
        }
    }

    // GoogleTest makes a new fixture for each case, so the six helpers are not carried over from
    // one case to the next.
    test::SchedulerWithHelpers helpers_{6};
};

TEST_P(SharedDecode, HelpersGiveTheSamePixelsAsOneThread) {
    const std::vector<std::uint8_t> bytes = GetParam().variant.file(GetParam().shape).data;
    const auto alone =
        GetParam().variant.decode(MemoryFile(bytes), DecodeLimits{}, RunContext::inlineOnly());
    // Without this check, a decoder that refused the undamaged file would pass, as the shared runs
    // would give the same error. The message is evaluated on failure alone, when there is an error
    // to read.
    ASSERT_TRUE(alone) << message(alone.error());
    EXPECT_EQ(alone.value().width, GetParam().shape.width);
    EXPECT_EQ(alone.value().height, GetParam().shape.height);
    expectSameSplit(bytes, "whole file");
}

TEST_P(SharedDecode, DamagedFilesFailAsOnOneThread) {
    const std::vector<std::uint8_t> bytes = GetParam().variant.file(GetParam().shape).data;
    // Cut anywhere in the pixel data: a missing last byte, half, a third.
    for (std::size_t cut : {bytes.size() - 1, bytes.size() - 2, bytes.size() / 2, bytes.size() / 3,
                            bytes.size() * 5 / 6}) {
        const std::vector<std::uint8_t> shorter(bytes.begin(),
                                                bytes.begin() + static_cast<std::ptrdiff_t>(cut));
        expectSameSplit(shorter, "cut at " + std::to_string(cut));
    }
    // Bytes changed past the header: codes and packets that claim too much or
    // too little, runs past the image's end.
    std::mt19937 random(static_cast<unsigned>(bytes.size()));
    // Changes start after the first 128 bytes, or at half of a shorter file, so there are bytes
    // left to change. The raw gray TGA of one column has 18 + 41 = 59 bytes, so changes there
    // start at 29.
    const std::size_t header = std::min<std::size_t>(128, bytes.size() / 2);
    for (int k = 0; k < 12; ++k) {
        std::vector<std::uint8_t> changed = bytes;
        const std::size_t at = header + random() % (changed.size() - header);
        // The random byte may equal the old one; the XOR on the next line still makes the file
        // differ.
        changed[at] = static_cast<std::uint8_t>(random());
        // Flipping the top two bits turns a PCX run code such as 0xC5 into the plain byte 0x05,
        // and a TGA run packet into a literal one or back. At the last byte the min keeps the
        // index inside, and the same byte is changed twice.
        changed[std::min(at + 1, changed.size() - 1)] ^= 0xC0;
        // A changed file may still decode. What is asked is that one thread and the helpers agree,
        // whichever way it ends.
        expectSameSplit(changed, "changed at " + std::to_string(at));
    }
}

INSTANTIATE_TEST_SUITE_P(Decoders, SharedDecode, ::testing::ValuesIn(sharedCases()),
                         [](const auto& info) {
                             return std::string(info.param.variant.name) + "_" +
                                    info.param.shape.name;
                         });

// Helpers busy with other images' pieces while a run-length file begins to be
// decoded, free a little later: the bands left are shared from where the
// calling thread has got to, and the pixels are the same.
TEST(SharedDecodeLater, HelpersFreedWhileDecodingGiveTheSamePixels) {
    const Shape large{"large", 1200, 900};
    const struct {
        const char* name;
        DecodeFn decode;
        Bytes file;
    } files[] = {
        {"pcx", decodePcx, pcxFile(large, PcxKind::Rgb)},
        {"tga", decodeTga, tgaFile(large, TgaKind::Rle24, 0)},
    };
    for (const auto& f : files) {
        const MemoryFile file(f.file.data);
        const std::string alone = outcome(f.decode(file, DecodeLimits{}, RunContext::inlineOnly()));
        // The moment the helpers come free against the progress of the decoder differs from run to
        // run, so no delay is tried three times and longer ones once.
        for (int delayMs : {0, 0, 0, 1, 2, 4}) {
            test::SchedulerWithHelpers helpers(3);
            std::atomic<bool> release = false;
            // The threads join at the end of the loop's body, in reverse order: first releaser,
            // which sets the flag, then busy, which waits for it. Both use release and helpers, so
            // these must be declared before them.
            std::jthread busy([&] {
                // Four pieces that spin until released: one for each of the three helpers and one
                // for the thread that calls run.
                helpers.get()->run(4, [&](std::size_t) {
                    while (!release) {
                        std::this_thread::yield();
                    }
                });
            });
            // Decoding must not begin while a helper is still idle, or it could join from the
            // first row and the late start would not be tested.
            while (helpers.get()->helpersIdle()) {
                std::this_thread::yield();
            }
            std::jthread releaser([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
                release = true;
            });
            DecodeLimits limits;
            // A row of 1200 pixels at three bytes each is 3600 bytes, so bands stay small against
            // 900 rows and there is work left to share when the helpers arrive.
            limits.bandBytes = 4000;
            RunContext sharing(helpers.get());
            EXPECT_TRUE(outcome(f.decode(file, limits, sharing)) == alone)
                << f.name << " freed after " << delayMs << " ms";
        }
    }
}

// A decoder whose rows waiting helpers will decode in bands takes its image as
// written in bands, so that no worker maps its pages ahead of them; alone, it
// is a fresh block as any other.
TEST(SharedDecodeLater, ImagesDecodedInBandsAreNotMappedAhead) {
    const Shape large{"large", 700, 600};  // over a megabyte: the gate hears of it
    for (const char* name : {"pcx_rgb", "tga_rle24_bottom_up", "bmp_bgr24_bottom_up",
                             "tiff_rgb_short_last_strip", "jpeg_420"}) {
        // The names in the list must be found in kVariants, as the result is dereferenced at once.
        // Comparing with a std::string compares the text and not the pointers.
        const Variant& v =
            *std::find_if(std::begin(kVariants), std::end(kVariants),
                          [&](const Variant& k) { return k.name == std::string(name); });
        const std::vector<std::uint8_t> bytes = v.file(large).data;
        test::SchedulerWithHelpers helpers(3);
        for (const bool shared : {false, true}) {
            // Neither expected count is -1, so a value that was not set would fail the check. The
            // join makes the thread's write visible here.
            int told = -1;
            // A thread of its own: no block kept from an earlier image.
            std::thread([&] {
                // The context holds the gate's address, so the gate is declared first and outlives
                // it.
                test::RecordingGate gate;
                DecodeLimits limits;
                limits.bandBytes = 1000;
                RunContext context(shared ? helpers.get() : nullptr, &gate);
                const auto image = v.decode(MemoryFile(bytes), limits, context);
                EXPECT_TRUE(image) << name << ": " << message(image.error());
                told = static_cast<int>(gate.fresh.size());
            }).join();
            // Alone, the gate hears of one fresh block, the image's own; with helpers it must hear
            // of none.
            EXPECT_EQ(told, shared ? 0 : 1) << name << (shared ? ", shared" : ", alone");
        }
    }
}

// An uncompressed TIFF costs a few reads whatever its strips: libtiff cuts a
// one-strip photo into strips of about 8 KiB, a read each until those that
// follow one another were read at once; its directory, read a field at a time,
// comes from a window of the file. Strips that lie apart land where they belong.
TEST(SharedDecodeTiff, StripsReadInFewCallsAndPlacedWhereTheyBelong) {
    const Shape photo{"photo", 600, 450};  // 810 000 bytes: four bands of rows
    const std::vector<Rgba> pixels = content(photo);
    // 450 rows in strips of 16 make 29 strips, the last of 2 rows. Written in reverse they do not
    // follow one another in row order, so the limit of 40 leaves room for a read for each strip
    // and a few for the directory; the other two files must do with 8 in total.
    const struct {
        const char* name;
        Bytes file;
        int mostReads;
    } cases[] = {
        {"one strip", tiffFile(photo, TiffKind::Rgb, 450), 8},
        {"strips in row order", tiffFile(photo, TiffKind::Rgb, 16), 8},
        {"last strip first", tiffFile(photo, TiffKind::Rgb, 16, true), 40},
    };
    test::SchedulerWithHelpers helpers(3);
    for (const auto& c : cases) {
        for (const bool shared : {false, true}) {
            const MemoryFile bytes(c.file.data);
            // A new counter for each decode, so the reads of the run before do not count against
            // the limit.
            const test::CountingFile file(bytes);
            RunContext context(shared ? helpers.get() : nullptr);
            const auto image = decodeTiff(file, DecodeLimits{}, context);
            ASSERT_TRUE(image) << c.name << ": " << message(image.error());
            EXPECT_LE(file.reads(), c.mostReads) << c.name;
            int wrong = 0;
            for (int y = 0; y < photo.height; ++y) {
                const std::uint8_t* row = image.value().row(y);
                for (int x = 0; x < photo.width; ++x) {
                    const Rgba& p = pixelAt(pixels, photo, x, y);
                    const std::uint8_t* got = row + 3 * x;
                    // Each differing pixel adds one, and the total is checked once after the
                    // loops, so a misplaced strip gives one failure with a count and not up to 270
                    // 000 of them.
                    wrong += got[0] != p.r || got[1] != p.g || got[2] != p.b;
                }
            }
            EXPECT_EQ(wrong, 0) << c.name << (shared ? ", shared" : ", alone");
        }
    }
}

}  // namespace
}  // namespace convertimg
