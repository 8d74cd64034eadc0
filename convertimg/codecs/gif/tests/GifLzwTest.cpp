// Our LZW decoder against giflib, on streams made here code by code: the
// plain ones it reads itself (every code size, a table left full without a
// clear code, strings running past the last pixel, codes after it), giving
// the pixels that were coded; the unusual ones it leaves to giflib, so that
// each reads exactly as giflib alone reads it, error for error.
#include <array>
#include <bit>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "convertimg/codecs/Codecs.h"
#include "convertimg/codecs/gif/GifDecode.h"
#include "convertimg/codecs/gif/GifLzw.h"
#include "convertimg/testsupport/TestImages.h"

namespace convertimg {
namespace {

constexpr int kMaxCodes = 4096;

// The codes a GIF encoder makes of `indices`; with clearWhenFull it starts a
// new table when one is full, otherwise it goes on with the full one.
std::vector<int> lzwCodes(const std::vector<std::uint8_t>& indices, int codeSize,
                          bool clearWhenFull) {
    const int clear = 1 << codeSize;
    std::map<std::pair<int, int>, int> table;
    int next = clear + 2;
    std::vector<int> codes{clear};
    int string = -1;
    for (const std::uint8_t index : indices) {
        if (string < 0) {
            string = index;
            continue;
        }
        if (const auto found = table.find({string, index}); found != table.end()) {
            string = found->second;
            continue;
        }
        codes.push_back(string);
        if (next < kMaxCodes) {
            table[{string, index}] = next++;
        } else if (clearWhenFull) {
            codes.push_back(clear);
            table.clear();
            next = clear + 2;
        }
        string = index;
    }
    if (string >= 0) {
        codes.push_back(string);
    }
    codes.push_back(clear + 1);
    return codes;
}

// The codes packed least significant bit first, each as wide as a decoder
// reads it: one bit more than the code size, growing with the table.
std::vector<std::uint8_t> packed(const std::vector<int>& codes, int codeSize) {
    const int clear = 1 << codeSize;
    std::vector<std::uint8_t> bytes;
    std::uint32_t bits = 0;
    int count = 0;
    int next = clear + 2;
    bool first = true;
    for (const int code : codes) {
        const int width = std::min(
            12,
            std::max(codeSize + 1, static_cast<int>(std::bit_width(static_cast<unsigned>(next)))));
        bits |= static_cast<std::uint32_t>(code) << count;
        count += width;
        for (; count >= 8; count -= 8, bits >>= 8) {
            bytes.push_back(static_cast<std::uint8_t>(bits));
        }
        if (code == clear) {
            next = clear + 2;
            first = true;
        } else {
            if (!first && next < kMaxCodes) {
                ++next;
            }
            first = false;
        }
    }
    if (count > 0) {
        bytes.push_back(static_cast<std::uint8_t>(bits));
    }
    return bytes;
}

struct Stream {
    int width = 0;
    int height = 0;
    int codeSize = 8;  // as the file says; the palette has 2^max(codeSize, 1) colours
    bool interlaced = false;
    std::vector<std::uint8_t> data;  // the LZW bytes
    bool endsWithData = false;       // the file ends where the data blocks do, unended
};

// A GIF89a of one frame that fills the screen, its global palette of
// distinct colours, its data in blocks of 255 bytes.
std::vector<std::uint8_t> gifOf(const Stream& s, std::size_t* codeSizeAt = nullptr) {
    std::vector<std::uint8_t> f = {'G', 'I', 'F', '8', '9', 'a'};
    const auto word = [&](int v) {
        f.push_back(static_cast<std::uint8_t>(v));
        f.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    const int paletteBits = std::clamp(s.codeSize, 1, 8);
    word(s.width);
    word(s.height);
    f.push_back(static_cast<std::uint8_t>(0x80 | (paletteBits - 1)));
    f.push_back(0);
    f.push_back(0);
    for (int i = 0; i < 1 << paletteBits; ++i) {
        f.insert(f.end(), {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                           static_cast<std::uint8_t>(i * 7)});
    }
    f.push_back(',');
    word(0);
    word(0);
    word(s.width);
    word(s.height);
    f.push_back(s.interlaced ? 0x40 : 0);
    if (codeSizeAt) {
        *codeSizeAt = f.size();
    }
    f.push_back(static_cast<std::uint8_t>(s.codeSize));
    for (std::size_t at = 0; at < s.data.size(); at += 255) {
        const std::size_t n = std::min<std::size_t>(255, s.data.size() - at);
        f.push_back(static_cast<std::uint8_t>(n));
        f.insert(f.end(), s.data.begin() + static_cast<std::ptrdiff_t>(at),
                 s.data.begin() + static_cast<std::ptrdiff_t>(at + n));
    }
    if (s.endsWithData) {
        return f;
    }
    f.push_back(0);
    f.push_back(';');
    return f;
}

std::vector<std::uint8_t> noise(std::size_t n, int colours, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<std::uint8_t> indices(n);
    for (auto& i : indices) {
        i = static_cast<std::uint8_t>(random() % static_cast<unsigned>(colours));
    }
    return indices;
}

// Indices in rows, smooth enough for long strings, with noise in places.
std::vector<std::uint8_t> gradient(int width, int height, int colours) {
    std::vector<std::uint8_t> indices;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            indices.push_back(static_cast<std::uint8_t>(((x / 16 + y / 8) % colours)));
        }
    }
    return indices;
}

struct LzwCase {
    const char* name;
    std::function<Stream()> make;
    detail::LzwEnd ours;                     // what our decoder makes of the stream
    std::vector<std::uint8_t> indices = {};  // coded, for the plain streams
};

void PrintTo(const LzwCase& c, std::ostream* out) {
    *out << c.name;
}

Stream plain(int width, int height, int codeSize, const std::vector<std::uint8_t>& indices,
             bool clearWhenFull = true) {
    Stream s;
    s.width = width;
    s.height = height;
    s.codeSize = codeSize;
    s.data = packed(lzwCodes(indices, codeSize, clearWhenFull), codeSize);
    return s;
}

// Codes as given, for streams no encoder makes.
Stream coded(int width, int height, int codeSize, const std::vector<int>& codes) {
    Stream s;
    s.width = width;
    s.height = height;
    s.codeSize = codeSize;
    s.data = packed(codes, codeSize);
    return s;
}

class GifLzw : public ::testing::TestWithParam<LzwCase> {};

TEST_P(GifLzw, ReadsAsGiflibReads) {
    const LzwCase& c = GetParam();
    const Stream stream = c.make();
    std::size_t codeSizeAt = 0;
    const std::vector<std::uint8_t> bytes = gifOf(stream, &codeSizeAt);
    const MemoryFile file(bytes);

    StreamReader in(file, codeSizeAt + 1);
    std::vector<std::uint8_t> indices(static_cast<std::size_t>(stream.width) *
                                      static_cast<std::size_t>(stream.height));
    std::array<bool, 256> used{};
    EXPECT_EQ(detail::decodeGifLzw(in, stream.codeSize, indices, used), c.ours);
    if (c.ours == detail::LzwEnd::Complete) {
        EXPECT_TRUE(indices == c.indices) << test::firstDifference(indices, c.indices);
        std::array<bool, 256> met{};
        for (const std::uint8_t i : c.indices) {
            met[i] = true;
        }
        EXPECT_TRUE(used == met) << "the index values met are not those of the indices";
    }

    const auto ours = decodeGif(file, DecodeLimits{}, RunContext::inlineOnly());
    const auto giflib = detail::decodeGifWithGiflib(file, DecodeLimits{}, RunContext::inlineOnly());
    ASSERT_EQ(bool(ours), bool(giflib)) << (ours ? message(giflib.error()) : message(ours.error()));
    if (c.ours == detail::LzwEnd::Complete) {
        ASSERT_TRUE(ours) << message(ours.error());
    }
    if (!ours) {
        EXPECT_EQ(message(ours.error()), message(giflib.error()));
        return;
    }
    EXPECT_TRUE(test::toRgba(ours.value()) == test::toRgba(giflib.value()));
}

std::vector<LzwCase> lzwCases() {
    using detail::LzwEnd;
    const auto smooth = gradient(1000, 300, 256);
    const auto rough = noise(1000 * 300, 256, 7);
    const auto oneColour = std::vector<std::uint8_t>(640 * 480, 3);
    std::vector<LzwCase> cases = {
        {"long_strings", [=] { return plain(1000, 300, 8, smooth); }, LzwEnd::Complete, smooth},
        // Strings as long as the table allows, each the one just defined.
        {"one_colour", [=] { return plain(640, 480, 2, oneColour); }, LzwEnd::Complete, oneColour},
        {"table_left_full", [=] { return plain(1000, 300, 8, rough, false); }, LzwEnd::Complete,
         rough},
        {"long_strings_table_left_full", [=] { return plain(1000, 300, 8, smooth, false); },
         LzwEnd::Complete, smooth},
        {"interlaced",
         [=] {
             Stream s = plain(1000, 300, 8, smooth);
             s.interlaced = true;
             return s;
         },
         LzwEnd::Complete, smooth},
        // The last code's string runs past the last pixel.
        {"string_past_the_end",
         [=] {
             std::vector<std::uint8_t> longer = oneColour;
             longer.resize(longer.size() + 100, 3);
             return plain(640, 480, 2, longer);
         },
         LzwEnd::Complete, oneColour},
        {"codes_after_the_last_pixel",
         [] {
             return coded(2, 2, 2, {4, 1, 2, 3, 0, 1, 2, 4, 3, 5});
         },
         LzwEnd::Complete,
         {1, 2, 3, 0}},
        {"no_clear_first_no_end_code",
         [] {
             return coded(3, 1, 2, {1, 6, 0});
         },
         LzwEnd::Complete,
         {1, 1, 1}},
        {"clear_codes_in_a_row",
         [] {
             return coded(4, 1, 2, {4, 4, 2, 4, 3, 3, 4, 4, 0, 5});
         },
         LzwEnd::Complete,
         {2, 3, 3, 0}},
        {"blocks_end_just_after_the_last_code",
         [] {
             return coded(2, 1, 2, {1, 2});
         },
         LzwEnd::Complete,
         {1, 2}},
        // Unusual: giflib says what it is.
        {"undefined_code",
         [] {
             return coded(4, 1, 2, {4, 1, 7, 2, 5});
         },
         LzwEnd::Unusual},
        {"defined_code_right_after_clear",
         [] {
             return coded(4, 1, 2, {4, 6, 1, 2, 5});
         },
         LzwEnd::Unusual},
        {"end_code_before_the_last_pixel",
         [] {
             return coded(4, 1, 2, {4, 1, 2, 5});
         },
         LzwEnd::Unusual},
        {"blocks_end_before_the_last_pixel",
         [=] {
             Stream s = plain(1000, 300, 8, rough);
             s.data.resize(s.data.size() / 2);
             return s;
         },
         LzwEnd::Unusual},
        {"file_ends_inside_the_data",
         [=] {
             Stream s = plain(1000, 300, 8, rough);
             s.endsWithData = true;
             s.data.resize(s.data.size() / 2);
             return s;
         },
         LzwEnd::Unusual},
        {"file_ends_before_the_last_block",
         [=] {
             Stream s = plain(1000, 300, 8, rough);
             s.endsWithData = true;
             return s;
         },
         LzwEnd::Unusual},
        {"code_size_1",
         [] {
             return coded(4, 1, 1, {2, 1, 0, 1, 0, 3});
         },
         LzwEnd::Unusual},
        {"code_size_9",
         [] {
             return coded(4, 1, 9, {512, 1, 0, 1, 0, 513});
         },
         LzwEnd::Unusual},
    };
    // Every code size, on noise that fills the table many times over.
    static const char* const kSizes[] = {"code_size_2", "code_size_3", "code_size_4", "code_size_5",
                                         "code_size_6", "code_size_7", "code_size_8"};
    for (int size = 2; size <= 8; ++size) {
        const auto indices = noise(300 * 200, 1 << size, static_cast<unsigned>(size));
        cases.push_back({kSizes[size - 2], [=] { return plain(300, 200, size, indices); },
                         LzwEnd::Complete, indices});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Streams, GifLzw, ::testing::ValuesIn(lzwCases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace convertimg
