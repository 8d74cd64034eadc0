// PNGs read whole (inflated at once, unfiltered in place) give what libspng's
// streaming gives, pixel for pixel and error for error: every filter type,
// every plain layout, image data cut into many chunks, text and unknown
// chunks; anything doubtful (a bad checksum, a stream that ends early or runs
// on, an unknown filter, data interrupted, a chunk libspng checks itself) is
// left to libspng.
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "convertimg/codecs/Codecs.h"
#include "convertimg/codecs/png/PngWhole.h"

namespace convertimg {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Appends four bytes, highest first, as PNG stores its integers: 300 gives 0, 0, 1, 44. The shift
// is signed so that the loop can end at -8.
void putBigEndian(Bytes& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(v >> shift));
    }
}

// The length counts the data alone, while the checksum covers type and data. badCrc flips the
// lowest bit of the checksum, which makes it wrong whatever the data. type must hold at least four
// characters.
void putChunk(Bytes& out, const char* type, const Bytes& data, bool badCrc = false) {
    putBigEndian(out, static_cast<std::uint32_t>(data.size()));
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
    // Not for empty data: zlib takes a null buffer as a request for the initial value.
    if (!data.empty()) {
        crc = crc32(crc, data.data(), static_cast<uInt>(data.size()));
    }
    putBigEndian(out, static_cast<std::uint32_t>(crc) ^ (badCrc ? 1u : 0u));
}

// The five filters as the format defines them, written plainly.
Bytes filterRows(const Bytes& pixels, std::size_t rowBytes, int bpp, int rows,
                 const std::vector<int>& types) {
    // A row becomes rowBytes + 1 bytes, its filter type and then the differences: 37 RGB pixels
    // take 112 bytes. makePng relies on this stride to find and remove rows.
    Bytes out;
    for (int y = 0; y < rows; ++y) {
        // The list is cycled when shorter than the image, so it must not be empty.
        const int type = types[static_cast<std::size_t>(y) % types.size()];
        out.push_back(static_cast<std::uint8_t>(type));
        const std::uint8_t* row = pixels.data() + rowBytes * static_cast<std::size_t>(y);
        const std::uint8_t* up = y > 0 ? row - rowBytes : nullptr;
        for (std::size_t i = 0; i < rowBytes; ++i) {
            // Neighbours are taken from the original pixels, not from the filtered output, because
            // a decoder has already restored them when it needs them. Those left of the row or
            // above the image count as 0.
            const int a = i >= static_cast<std::size_t>(bpp) ? row[i - bpp] : 0;
            const int b = up ? up[i] : 0;
            const int c = up && i >= static_cast<std::size_t>(bpp) ? up[i - bpp] : 0;
            // Type 0 matches none of the cases below and leaves the prediction at 0, so the bytes
            // are stored as they are.
            int predicted = 0;
            if (type == 1) {
                predicted = a;
            }
            if (type == 2) {
                predicted = b;
            }
            if (type == 3) {
                // The sum is an int and does not wrap at 256: 200 and 100 give 150.
                predicted = (a + b) / 2;
            }
            if (type == 4) {
                // Paeth picks the neighbour nearest to a + b - c, ties going to a, then b. With a
                // = 10, b = 20, c = 12, p is 18 and the distances are 8, 2 and 6, so b is chosen.
                const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b),
                          pc = std::abs(p - c);
                predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
            }
            // The cast keeps the difference modulo 256: 3 - 5 is stored as 254, and adding 5 again
            // gives 3.
            out.push_back(static_cast<std::uint8_t>(row[i] - predicted));
        }
    }
    return out;
}

Bytes zlibOf(const Bytes& data) {
    // compress2 reads size as the room available and writes back the length used, hence the resize
    // afterwards.
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    Bytes out(size);
    EXPECT_EQ(compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), 6), Z_OK);
    out.resize(size);
    return out;
}

// Describes one PNG for makePng to build and the path expected to read it. The flags are off by
// default, so an entry names only what sets its file apart.
struct Variant {
    const char* name;
    int width;
    int height;
    int colourType;
    std::vector<int> filters;  // per row, cycled
    // Must not be 0, or the loop that cuts the stream would never advance. A value above the
    // stream's length gives a single IDAT chunk.
    std::size_t idatBytes;     // image data per chunk
    // What is done to the file.
    bool textBefore = false;
    bool textAfter = false;
    bool unknownChunk = false;
    // Has an effect only together with textBefore or textAfter.
    bool badTextCrc = false;
    // Spoils the second piece of image data only, so idatBytes must be small enough to give two.
    bool badIdatCrc = false;
    bool unknownFilter = false;
    bool fewerRows = false;
    bool trailingData = false;
    bool interrupted = false;
    bool noIend = false;
    // Wins over rawProfile when both are set.
    bool badKeyword = false;
    bool gamma = false;
    bool rawProfile = false;  // metadata kept as text
    // Compared with whether decodePlainPng returns a value, so false means the file is left to the
    // streaming reader, not that it must fail to decode.
    bool readWhole;           // taken by the whole-file path
};

// GoogleTest finds this by argument lookup and prints the name instead of the struct's raw bytes.
void PrintTo(const Variant& v, std::ostream* out) {
    *out << v.name;
}

// Colour types 0, 4 and 2 have one, two and three channels. Anything else counts as four, which is
// right for 6, the only other type used here.
int channelsFor(int colourType) {
    return colourType == 0 ? 1 : colourType == 4 ? 2 : colourType == 2 ? 3 : 4;
}

// The file, with the unfiltered pixels a correct decoder must give back.
struct Made {
    Bytes file;
    Bytes pixels;
};

// The order of the steps decides what is damaged. Filter bytes and missing rows are changed before
// compression, so the zlib stream itself stays valid. Trailing bytes are added after it, and
// checksums are spoiled only as chunks are written.
Made makePng(const Variant& v) {
    const int bpp = channelsFor(v.colourType);
    const std::size_t rowBytes = static_cast<std::size_t>(v.width) * static_cast<std::size_t>(bpp);
    Made made;
    // The fixed seed gives the same file on every run, so a failure can be repeated.
    std::mt19937 random(3);
    made.pixels.resize(rowBytes * static_cast<std::size_t>(v.height));
    // Half noise, half smooth, so that every predictor has work.
    for (std::size_t i = 0; i < made.pixels.size(); ++i) {
        // Of every seven bytes, three are random and four follow a slow ramp: at i = 38 the
        // remainder is 3, so the byte is 38 / 5 = 7. Seven is no multiple of the pixel sizes, so
        // the noise moves across the channels.
        made.pixels[i] = static_cast<std::uint8_t>(i % 7 < 3 ? random() : i / 5);
    }
    Bytes filtered = filterRows(made.pixels, rowBytes, bpp, v.height, v.filters);
    if (v.unknownFilter) {
        // Overwrites the filter byte of the middle row. For 30 RGB pixels and 20 rows that is
        // offset 91 * 10 = 910, and 5 lies just past the defined types 0 to 4.
        filtered[(rowBytes + 1) * static_cast<std::size_t>(v.height / 2)] = 5;
    }
    if (v.fewerRows) {
        // Drops the last row with its filter byte: 1820 bytes become 1729. The stream still ends
        // properly, only too soon for the height in the header.
        filtered.resize(filtered.size() - rowBytes - 1);
    }
    Bytes stream = zlibOf(filtered);
    if (v.trailingData) {
        // These bytes follow the end of the zlib stream but still travel inside IDAT, under
        // correct chunk checksums.
        stream.insert(stream.end(), {1, 2, 3, 4});
    }

    Bytes& f = made.file;
    f = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes ihdr;
    putBigEndian(ihdr, static_cast<std::uint32_t>(v.width));
    putBigEndian(ihdr, static_cast<std::uint32_t>(v.height));
    // Eight bits a sample, the colour type, then zero for compression, filter method and
    // interlacing.
    ihdr.insert(ihdr.end(), {8, static_cast<std::uint8_t>(v.colourType), 0, 0, 0});
    putChunk(f, "IHDR", ihdr);
    // The leading space makes the bad keyword invalid, as PNG keywords may not begin with one.
    const std::string text = v.badKeyword   ? std::string(" Titre")
                             : v.rawProfile ? std::string("Raw profile type iptc")
                                            : std::string("Title");
    // A raw profile holds one IPTC dataset (city "B") in hexadecimal.
    const std::string body = v.rawProfile ? "\niptc\n       6\n1c025a000142\n" : "photo";
    Bytes textData(text.begin(), text.end());
    // A zero byte separates the keyword from the text.
    textData.push_back(0);
    textData.insert(textData.end(), body.begin(), body.end());
    if (v.textBefore) {
        putChunk(f, "tEXt", textData, v.badTextCrc);
    }
    if (v.unknownChunk) {
        // The lower-case first letter marks the chunk as ancillary, so a decoder that does not
        // know it may pass over it.
        putChunk(f, "vpAg", {0, 0, 1, 0, 0, 0, 1, 0, 0});
    }
    if (v.gamma) {
        // Written here because gAMA has to precede the image data.
        putChunk(f, "gAMA", {0, 0, 0xB1, 0x8F});
    }
    // Cuts the stream into pieces of idatBytes, the last one shorter: 20 bytes at 7 apiece give 7,
    // 7 and 6. The std::min keeps the end iterator inside the stream.
    for (std::size_t at = 0, k = 0; at < stream.size(); at += v.idatBytes, ++k) {
        const Bytes piece(stream.begin() + static_cast<std::ptrdiff_t>(at),
                          stream.begin() + static_cast<std::ptrdiff_t>(
                                               std::min(stream.size(), at + v.idatBytes)));
        putChunk(f, "IDAT", piece, v.badIdatCrc && k == 1);
        if (k == 0 && v.idatBytes < stream.size()) {
            putChunk(f, "IDAT", {});  // empty, allowed
        }
        // IDAT chunks must be consecutive, so text after the first breaks the rule, provided
        // another piece follows.
        if (k == 0 && v.interrupted) {
            putChunk(f, "tEXt", textData);
        }
    }
    if (v.textAfter) {
        putChunk(f, "tEXt", textData, v.badTextCrc);
    }
    if (!v.noIend) {
        putChunk(f, "IEND", {});
    }
    return made;
}

class PngWhole : public ::testing::TestWithParam<Variant> {};

// Decodes the file by three routes: the whole-file path alone, the streaming path alone, and
// decodePng. The first shows only whether the file was taken, while the results of the other two
// are compared in full.
TEST_P(PngWhole, ReadsAsLibspngStreamingDoes) {
    const Variant& v = GetParam();
    const Made made = makePng(v);
    const MemoryFile file(made.file);
    const DecodeLimits limits;
    const auto whole = detail::decodePlainPng(file, limits, RunContext::inlineOnly());
    EXPECT_EQ(whole.has_value(), v.readWhole);
    const Result<Image> streamed =
        detail::decodePngStreamed(file, limits, RunContext::inlineOnly());
    const Result<Image> decoded = decodePng(file, limits, RunContext::inlineOnly());
    // When the outcomes differ, exactly one side holds an error, and the message is taken from
    // that side.
    ASSERT_EQ(decoded.ok(), streamed.ok())
        << (decoded ? "libspng: " + message(streamed.error()) : message(decoded.error()));
    // Both failed here, so the error code is all that is left to compare.
    if (!decoded) {
        EXPECT_EQ(decoded.error().code, streamed.error().code);
        return;
    }
    const Image& image = decoded.value();
    ASSERT_EQ(image.width, v.width);
    ASSERT_EQ(image.height, v.height);
    EXPECT_EQ(image.format, streamed.value().format);
    EXPECT_EQ(image.metadata.iptc, streamed.value().metadata.iptc);
    // Agreement alone would also hold if both readers lost the profile, so the bytes are checked
    // against the known ones too.
    if (v.rawProfile) {
        EXPECT_EQ(image.metadata.iptc, Bytes({0x1C, 2, 0x5A, 0, 1, 'B'}));
    }
    const std::size_t rowBytes =
        static_cast<std::size_t>(v.width) * static_cast<std::size_t>(channelsFor(v.colourType));
    // Both images are held against the generated pixels, so an error shared by the two decoders
    // shows as well. Going through row(y) makes no assumption about how rows are spaced in memory.
    for (int y = 0; y < v.height; ++y) {
        const std::uint8_t* expected = made.pixels.data() + rowBytes * static_cast<std::size_t>(y);
        ASSERT_EQ(std::memcmp(image.row(y), expected, rowBytes), 0) << "row " << y;
        ASSERT_EQ(std::memcmp(streamed.value().row(y), expected, rowBytes), 0) << "row " << y;
    }
}

// Has to stay above kVariants, which copies it during initialisation in the same file. It covers
// the five types, with 4 following 4 once, and the first row gets type 0.
const std::vector<int> kAllFilters = {0, 1, 2, 3, 4, 4, 3, 2, 1};

// Entries that damage or interrupt the data at a chunk boundary use a small idatBytes, 50 or 100,
// because those flags need a second piece. A text chunk with a bad checksum still expects the
// whole-file path, whereas a bad checksum on image data does not.
const Variant kVariants[] = {
    {.name = "rgb_every_filter",
     .width = 37,
     .height = 29,
     .colourType = 2,
     .filters = kAllFilters,
     .idatBytes = 1 << 20,
     .readWhole = true},
    {.name = "rgba",
     .width = 64,
     .height = 40,
     .colourType = 6,
     .filters = kAllFilters,
     .idatBytes = 1 << 20,
     .readWhole = true},
    {.name = "gray",
     .width = 101,
     .height = 33,
     .colourType = 0,
     .filters = kAllFilters,
     .idatBytes = 1 << 20,
     .readWhole = true},
    {.name = "gray_alpha",
     .width = 19,
     .height = 47,
     .colourType = 4,
     .filters = kAllFilters,
     .idatBytes = 1 << 20,
     .readWhole = true},
    {.name = "one_pixel_paeth",
     .width = 1,
     .height = 1,
     .colourType = 2,
     .filters = {4},
     .idatBytes = 1 << 20,
     .readWhole = true},
    {.name = "one_row_up_and_paeth",
     .width = 500,
     .height = 1,
     .colourType = 6,
     .filters = {2},
     .idatBytes = 1 << 20,
     .readWhole = true},
    // Runs of Paeth rows are undone up to four rows at once, each a pixel
    // behind the one above: runs of 4 across the steps of 32 rows, of 3, 2
    // and 1 between rows of other filters, at 3 and 4 bytes a pixel, and
    // rows of 1 to 3 pixels, shorter than the rows' lag.
    {.name = "rgb_paeth_rows",
     .width = 3,
     .height = 70,
     .colourType = 2,
     .filters = {4},
     .idatBytes = 1 << 20,
     .readWhole = true},
    {.name = "rgb_paeth_two_pixels",
     .width = 2,
     .height = 9,
     .colourType = 2,
     .filters = {4},
     .idatBytes = 1 << 20,
     .readWhole = true},
    {.name = "rgba_paeth_rows",
     .width = 257,
     .height = 67,
     .colourType = 6,
     .filters = {4},
     .idatBytes = 1 << 20,
     .readWhole = true},
    {.name = "rgba_paeth_runs",
     .width = 45,
     .height = 50,
     .colourType = 6,
     .filters = {4, 4, 4, 2, 4, 4, 1, 4, 3},
     .idatBytes = 1 << 20,
     .readWhole = true},
    {.name = "rgb_paeth_runs",
     .width = 131,
     .height = 41,
     .colourType = 2,
     .filters = {4, 4, 2, 4, 4, 4, 1},
     .idatBytes = 1 << 20,
     .readWhole = true},
    {.name = "one_column",
     .width = 1,
     .height = 300,
     .colourType = 0,
     .filters = kAllFilters,
     .idatBytes = 1 << 20,
     .readWhole = true},
    {.name = "data_in_many_chunks",
     .width = 80,
     .height = 60,
     .colourType = 2,
     .filters = kAllFilters,
     .idatBytes = 7,
     .readWhole = true},
    {.name = "text_and_unknown_chunks",
     .width = 30,
     .height = 20,
     .colourType = 2,
     .filters = kAllFilters,
     .idatBytes = 100,
     .textBefore = true,
     .textAfter = true,
     .unknownChunk = true,
     .readWhole = true},
    {.name = "text_with_bad_crc_dropped",
     .width = 30,
     .height = 20,
     .colourType = 2,
     .filters = kAllFilters,
     .idatBytes = 1 << 20,
     .textBefore = true,
     .badTextCrc = true,
     .readWhole = true},
    {.name = "bad_data_crc",
     .width = 30,
     .height = 20,
     .colourType = 2,
     .filters = kAllFilters,
     .idatBytes = 50,
     .badIdatCrc = true,
     .readWhole = false},
    {.name = "unknown_filter",
     .width = 30,
     .height = 20,
     .colourType = 2,
     .filters = kAllFilters,
     .idatBytes = 1 << 20,
     .unknownFilter = true,
     .readWhole = false},
    {.name = "stream_ends_early",
     .width = 30,
     .height = 20,
     .colourType = 2,
     .filters = kAllFilters,
     .idatBytes = 1 << 20,
     .fewerRows = true,
     .readWhole = false},
    {.name = "stream_runs_on",
     .width = 30,
     .height = 20,
     .colourType = 2,
     .filters = kAllFilters,
     .idatBytes = 1 << 20,
     .trailingData = true,
     .readWhole = false},
    {.name = "data_interrupted",
     .width = 30,
     .height = 20,
     .colourType = 2,
     .filters = kAllFilters,
     .idatBytes = 100,
     .interrupted = true,
     .readWhole = false},
    {.name = "no_end_chunk",
     .width = 30,
     .height = 20,
     .colourType = 2,
     .filters = kAllFilters,
     .idatBytes = 1 << 20,
     .noIend = true,
     .readWhole = false},
    {.name = "bad_text_keyword",
     .width = 30,
     .height = 20,
     .colourType = 2,
     .filters = kAllFilters,
     .idatBytes = 1 << 20,
     .textAfter = true,
     .badKeyword = true,
     .readWhole = false},
    {.name = "gamma_left_to_libspng",
     .width = 30,
     .height = 20,
     .colourType = 2,
     .filters = kAllFilters,
     .idatBytes = 1 << 20,
     .gamma = true,
     .readWhole = false},
    {.name = "metadata_text_read_whole_as_libspng_reads_it",
     .width = 30,
     .height = 20,
     .colourType = 2,
     .filters = kAllFilters,
     .idatBytes = 1 << 20,
     .textAfter = true,
     .rawProfile = true,
     .readWhole = true},
};

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Files, PngWhole, ::testing::ValuesIn(kVariants),
                         [](const auto& info) { return std::string(info.param.name); });

// Paeth rows undone several at once, against the rows as they were made: every
// width from 1 to 12 pixels (below, at and past the rows' lag), RGB and RGBA,
// runs of every length broken by rows of other filters at random.
TEST(PngWholePaethRuns, EveryWidthAndRunGivesTheRowsBack) {
    std::mt19937 random(11);
    for (const int colourType : {2, 6}) {
        for (int width = 1; width <= 12; ++width) {
            std::vector<int> filters;
            for (int y = 0; y < 40; ++y) {
                // On average three rows in four are Paeth. The others take type 1, 2 or 3
                // according to y, so row 4 would get 1 + 4 % 3 = 2.
                filters.push_back(random() % 4 == 0 ? 1 + y % 3 : 4);
            }
            // There are as many filters as rows, so the list is not cycled and the runs stay as
            // drawn.
            const Variant v{.name = "paeth_runs",
                            .width = width,
                            .height = 40,
                            .colourType = colourType,
                            .filters = filters,
                            .idatBytes = 1 << 20,
                            .readWhole = true};
            const Made made = makePng(v);
            const MemoryFile file(made.file);
            // Calls the whole-file path directly, since decodePng could fall back to streaming and
            // hide a refusal.
            auto whole = detail::decodePlainPng(file, DecodeLimits{}, RunContext::inlineOnly());
            // Two conditions: the file was taken by this path, and decoding it succeeded. Both
            // must hold before value() is used below.
            ASSERT_TRUE(whole.has_value() && whole->ok()) << "width " << width;
            const Image& image = whole->value();
            const std::size_t rowBytes =
                static_cast<std::size_t>(width) * static_cast<std::size_t>(channelsFor(colourType));
            // Compared row by row so that a failure names the first wrong row, which tells where
            // in a run it went wrong.
            for (int y = 0; y < v.height; ++y) {
                ASSERT_EQ(std::memcmp(image.row(y),
                                      made.pixels.data() + rowBytes * static_cast<std::size_t>(y),
                                      rowBytes),
                          0)
                    << "colour type " << colourType << ", width " << width << ", row " << y;
            }
        }
    }
}

}  // namespace
}  // namespace convertimg
