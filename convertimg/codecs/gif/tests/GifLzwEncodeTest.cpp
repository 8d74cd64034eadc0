// GIF's LZW in pieces: one piece writes giflib's very bytes, and any cut into
// pieces, each coded on its own, reads back through giflib as the same
// indices, for palettes of 2 to 256 entries, runs long and short, and tables
// that fill and clear many times.
#include <random>
#include <string>
#include <vector>

#include <gif_lib.h>
#include <gtest/gtest.h>

#include "convertimg/codecs/gif/GifLzwEncode.h"
#include "convertimg/codecs/gif/GifWriter.h"
#include "convertimg/testsupport/TestFiles.h"

namespace convertimg {
namespace {

enum class Pattern {
    Noise,     // every index at random: short strings, the table fills fast
    Runs,      // runs of random length: long strings
    OneIndex,  // a single index throughout
};

struct LzwCase {
    const char* name;
    int width, height;
    int entries;  // of the palette: the indices' bits
    Pattern pattern;
};

// GoogleTest finds this through argument-dependent lookup and prints the case's name instead of
// the struct's raw bytes.
void PrintTo(const LzwCase& c, std::ostream* out) {
    *out << c.name;
}

// The 200 entries of one_row_of_3 are the one count here that is not a power of two, so its colour
// table has to be padded.
const LzwCase kCases[] = {
    {"noise_256", 700, 500, 256, Pattern::Noise}, {"noise_2", 513, 300, 2, Pattern::Noise},
    {"noise_16", 300, 301, 16, Pattern::Noise},   {"runs_256", 1000, 400, 256, Pattern::Runs},
    {"runs_4", 640, 480, 4, Pattern::Runs},       {"one_index", 2000, 1000, 256, Pattern::OneIndex},
    {"one_pixel", 1, 1, 2, Pattern::Noise},       {"one_row_of_3", 3, 1, 200, Pattern::Noise},
};

std::vector<std::uint8_t> indicesOf(const LzwCase& c) {
    // The seed depends on the case alone, so both tests code the same indices.
    std::mt19937 random(static_cast<unsigned>(c.width * 31 + c.entries));
    std::vector<std::uint8_t> indices(static_cast<std::size_t>(c.width) *
                                      static_cast<std::size_t>(c.height));
    std::uint8_t current = 0;
    for (std::size_t i = 0; i < indices.size(); ++i) {
        const auto any = static_cast<std::uint8_t>(random() % static_cast<unsigned>(c.entries));
        switch (c.pattern) {
            case Pattern::Noise:
                current = any;
                break;
            case Pattern::Runs:
                // A run ends with a chance of 1 in 50 per index, so runs average about 50; the new
                // index may equal the old one, which lengthens the run.
                if (random() % 50 == 0) {
                    current = any;
                }
                break;
            case Pattern::OneIndex:
                current = static_cast<std::uint8_t>(c.entries - 1);
                break;
        }
        indices[i] = current;
    }
    return indices;
}

// Three bytes per entry. The third wraps modulo 256: entry 40 is (40, 215, 24), since 280 - 256 =
// 24.
std::vector<std::uint8_t> paletteOf(int entries) {
    std::vector<std::uint8_t> palette;
    for (int i = 0; i < entries; ++i) {
        palette.insert(palette.end(),
                       {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                        static_cast<std::uint8_t>(i * 7)});
    }
    return palette;
}

// The indices coded in pieces cut before each of `cuts`, through GifWriter.
void writePieces(const std::string& path, const LzwCase& c,
                 const std::vector<std::uint8_t>& indices, std::vector<std::size_t> cuts) {
    Result<detail::GifWriter> writer =
        detail::GifWriter::open(path, c.width, c.height, paletteOf(c.entries), std::nullopt);
    ASSERT_TRUE(writer) << message(writer.error());
    detail::LzwCoder coder(writer.value().codeSize());
    // The end of the indices closes the last piece: cuts {1, 2, 3} of 10 indices give pieces of 1,
    // 1, 1 and 7. Cuts must ascend and stay below the size, or to - from wraps around or an
    // earlier piece is already flagged as last.
    cuts.push_back(indices.size());
    std::size_t from = 0;
    detail::LzwPiece piece;
    for (const std::size_t to : cuts) {
        coder.code(std::span(indices).subspan(from, to - from), to == indices.size(), piece);
        ASSERT_TRUE(writer.value().putPiece(piece));
        from = to;
    }
    ASSERT_TRUE(writer.value().finish());
}

// giflib's own encoder, fed every row, with the same screen and palette.
void writeWithGiflib(const std::string& path, const LzwCase& c, std::vector<std::uint8_t> indices) {
    int error = 0;
    GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
    ASSERT_NE(gif, nullptr);
    // The version has to be set before the screen descriptor, as the signature is written along
    // with it.
    EGifSetGifVersion(gif, true);
    // The smallest width that holds every index, at least 1: 2 entries give 1 bit, 200 give 8.
    int bits = 1;
    while ((1 << bits) < c.entries) {
        ++bits;
    }
    // giflib accepts only colour maps whose size is a power of two, so 200 entries are followed by
    // 56 black ones.
    std::vector<GifColorType> colours(std::size_t{1} << bits, GifColorType{0, 0, 0});
    const std::vector<std::uint8_t> palette = paletteOf(c.entries);
    for (int i = 0; i < c.entries; ++i) {
        colours[static_cast<std::size_t>(i)] = {palette[3 * i], palette[3 * i + 1],
                                                palette[3 * i + 2]};
    }
    ColorMapObject* map = GifMakeMapObject(static_cast<int>(colours.size()), colours.data());
    ASSERT_EQ(EGifPutScreenDesc(gif, c.width, c.height, bits, 0, map), GIF_OK);
    // giflib keeps its own copy of the map with the screen descriptor, so this one can go.
    GifFreeMapObject(map);
    ASSERT_EQ(EGifPutImageDesc(gif, 0, 0, c.width, c.height, false, nullptr), GIF_OK);
    for (int y = 0; y < c.height; ++y) {
        ASSERT_EQ(EGifPutLine(gif, indices.data() + static_cast<std::size_t>(y) * c.width, c.width),
                  GIF_OK);
    }
    ASSERT_EQ(EGifCloseFile(gif, &error), GIF_OK);
}

// Any failure gives an empty vector, which matches no case because each has at least one pixel.
std::vector<std::uint8_t> readIndices(const std::string& path) {
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    if (!gif) {
        return {};
    }
    std::vector<std::uint8_t> indices;
    // More than one image counts as a failure too: the pieces must join into a single frame.
    if (DGifSlurp(gif) == GIF_OK && gif->ImageCount == 1) {
        const SavedImage& image = gif->SavedImages[0];
        indices.assign(image.RasterBits,
                       image.RasterBits + static_cast<std::size_t>(image.ImageDesc.Width) *
                                              static_cast<std::size_t>(image.ImageDesc.Height));
    }
    // Closing frees the raster, so the indices are copied out first.
    DGifCloseFile(gif, &error);
    return indices;
}

class GifLzwEncode : public ::testing::TestWithParam<LzwCase> {};

TEST_P(GifLzwEncode, OnePieceWritesGiflibsBytes) {
    const LzwCase& c = GetParam();
    const std::vector<std::uint8_t> indices = indicesOf(c);
    test::TempDir dir;
    const auto ours = dir.file("ours.gif"), theirs = dir.file("giflib.gif");
    writePieces(ours.string(), c, indices, {});
    writeWithGiflib(theirs.string(), c, indices);
    // Compared inside EXPECT_TRUE so that a mismatch does not print both files.
    EXPECT_TRUE(test::readFile(ours) == test::readFile(theirs));
    EXPECT_EQ(readIndices(ours.string()), indices);
}

TEST_P(GifLzwEncode, AnyCutIntoPiecesReadsBackTheSame) {
    const LzwCase& c = GetParam();
    const std::vector<std::uint8_t> indices = indicesOf(c);
    const std::size_t n = indices.size();
    // Even cuts, cuts every few indices, and pieces of one index.
    std::vector<std::vector<std::size_t>> cutSets = {{}, {1}, {n / 2}, {1, 2, 3}};
    std::vector<std::size_t> many;
    for (std::size_t at = 997; at < n; at += 997) {
        many.push_back(at);
    }
    cutSets.push_back(many);
    std::vector<std::size_t> uneven;
    // The step grows before it is added: cuts fall at 1, 5, 18, 58, so pieces hold 1, 4, 13, 40
    // indices and so on.
    for (std::size_t at = 1, step = 1; at < n; step = step * 3 + 1, at += step) {
        uneven.push_back(at);
    }
    cutSets.push_back(uneven);
    test::TempDir dir;
    for (const auto& cuts : cutSets) {
        // Each set ascends, so checking its last cut is enough. With one pixel, {1} is skipped,
        // while {n / 2} is {0} and stays, giving an empty piece before the only index.
        if (!cuts.empty() && cuts.back() >= n) {
            continue;
        }
        const auto path = dir.file("pieces.gif");
        writePieces(path.string(), c, indices, cuts);
        EXPECT_EQ(readIndices(path.string()), indices) << cuts.size() << " cuts";
    }
}

// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Indices, GifLzwEncode, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace convertimg
