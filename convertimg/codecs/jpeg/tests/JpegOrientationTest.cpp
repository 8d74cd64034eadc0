// EXIF orientation: a JPEG carrying orientation 1..8 (either byte order) is
// decoded upright, as a viewer shows it.
#include <gtest/gtest.h>

#include "convertimg/codecs/Codecs.h"
#include "convertimg/codecs/ExifOrientation.h"
#include "convertimg/testsupport/TestFiles.h"
#include "convertimg/testsupport/TestImages.h"

namespace convertimg {
namespace {

// A corner of the image as shown; the table below maps stored corners to these.
enum Corner { TopLeft, TopRight, BottomLeft, BottomRight };

// Where the stored image's first row starts and ends once shown, straight from
// the tag's definition (1: row 0 at the top, column 0 at the left, and so on).
struct OrientationCase {
    // The tag value, 1 to 8, that exifPayload writes.
    int orientation;
    // The shown corner where the stored image's top-left quadrant must turn up.
    Corner storedTopLeft;
    Corner storedTopRight;
    // True for 5 to 8, which exchange rows and columns, so a stored 48x32 image is shown as 32x48.
    bool swapsSides;
};

// GoogleTest finds this by argument-dependent lookup and prints it instead of raw bytes when a
// case fails.
void PrintTo(const OrientationCase& c, std::ostream* out) {
    *out << "orientation " << c.orientation;
}

// For 6, the stored row 0 becomes the right column, read downwards: its start lands at TopRight
// and its end at BottomRight.
constexpr OrientationCase kOrientations[] = {
    {1, TopLeft, TopRight, false},       {2, TopRight, TopLeft, false},
    {3, BottomRight, BottomLeft, false}, {4, BottomLeft, BottomRight, false},
    {5, TopLeft, BottomLeft, true},      {6, TopRight, BottomRight, true},
    {7, BottomRight, TopRight, true},    {8, BottomLeft, TopLeft, true},
};

// APP1 payload: "Exif\0\0", a TIFF header and one IFD entry (Orientation, SHORT, 1).
std::vector<std::uint8_t> exifPayload(int orientation, bool bigEndian) {
    // The TIFF header starts after these six bytes, and the offsets inside it count from there.
    std::vector<std::uint8_t> p = {'E', 'x', 'i', 'f', 0, 0};
    const auto u16 = [&](unsigned v) {
        if (bigEndian) {
            p.insert(p.end(), {std::uint8_t(v >> 8), std::uint8_t(v)});
        } else {
            p.insert(p.end(), {std::uint8_t(v), std::uint8_t(v >> 8)});
        }
    };
    // The comma operator runs the two calls left to right, so the high half goes first in
    // big-endian and last in little-endian.
    const auto u32 = [&](unsigned v) {
        if (bigEndian) {
            u16(v >> 16), u16(v & 0xFFFF);
        } else {
            u16(v & 0xFFFF), u16(v >> 16);
        }
    };
    // The byte order mark, which tells the parser how to read each number after it.
    p.insert(p.end(), bigEndian ? std::initializer_list<std::uint8_t>{'M', 'M'}
                                : std::initializer_list<std::uint8_t>{'I', 'I'});
    // 42 marks a TIFF header, 8 is the offset of the directory right behind that header, and 1 is
    // its entry count.
    u16(42), u32(8), u16(1);
    // A SHORT sits at the start of the four-byte value field in both byte orders, so the value is
    // written as 16 bits and then two bytes of padding rather than as one u32.
    u16(0x0112), u16(3), u32(1), u16(static_cast<unsigned>(orientation)), u16(0);
    // No further directory follows. The payload comes to 6 + 8 + 2 + 12 + 4 = 32 bytes.
    u32(0);
    return p;
}

// Puts the segment right behind the start-of-image marker, ahead of the encoder's own segments.
// The input must hold at least those two marker bytes.
std::vector<std::uint8_t> withApp1(const std::vector<std::uint8_t>& jpeg,
                                   const std::vector<std::uint8_t>& payload) {
    std::vector<std::uint8_t> out(jpeg.begin(), jpeg.begin() + 2);  // SOI
    // A segment's length counts its own two bytes but not the marker: 32 payload bytes give 34,
    // written 0x00 0x22. It has to fit 16 bits.
    const std::size_t length = payload.size() + 2;
    out.insert(out.end(), {0xFF, 0xE1, std::uint8_t(length >> 8), std::uint8_t(length)});
    out.insert(out.end(), payload.begin(), payload.end());
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

// Four flat quadrants, so that JPEG keeps each colour clearly.
constexpr std::uint8_t kColours[4][3] = {
    {220, 30, 30}, {30, 200, 30}, {30, 30, 220}, {240, 240, 240}};

// Builds a tightly packed RGB image whose quadrant number is also its colour's index in kColours.
Image quadrants(int w, int h) {
    Image image;
    image.width = w, image.height = h, image.format = PixelFormat::RGB8;
    image.stride = static_cast<std::size_t>(w) * 3;
    image.pixels.resize(image.stride * h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // 0 is top left, 1 top right, 2 bottom left and 3 bottom right; at 48x32 the pixel
            // (30, 20) gives 2 + 1 = 3.
            const int q = (y >= h / 2 ? 2 : 0) + (x >= w / 2 ? 1 : 0);
            std::copy(kColours[q], kColours[q] + 3, image.row(y) + 3 * x);
        }
    }
    return image;
}

// Picks the colour by least squared distance, so the small shifts of lossy coding don't matter.
// The starting distance exceeds the largest possible one, 3 * 255 * 255 = 195075.
int nearestColour(const std::uint8_t* p) {
    int best = 0, bestDistance = 1 << 30;
    for (int q = 0; q < 4; ++q) {
        int d = 0;
        for (int k = 0; k < 3; ++k) {
            d += (p[k] - kColours[q][k]) * (p[k] - kColours[q][k]);
        }
        if (d < bestDistance) {
            best = q, bestDistance = d;
        }
    }
    return best;
}

// Samples two pixels in from both edges of the corner, well away from the borders between
// quadrants where JPEG blurs colours together. At a width of 48 the right-hand x is 45.
int colourAt(const Image& image, Corner corner) {
    const int x = corner == TopLeft || corner == BottomLeft ? 2 : image.width - 3;
    const int y = corner == TopLeft || corner == TopRight ? 2 : image.height - 3;
    return nearestColour(image.row(y) + 3 * x);
}

using OrientationParam = std::tuple<OrientationCase, bool>;
class JpegOrientation : public ::testing::TestWithParam<OrientationParam> {};

// Encodes the quadrants, splices the tag into the written file and decodes the result. The encoder
// knows nothing of the orientation, so any turn seen here comes from the decoder.
TEST_P(JpegOrientation, IsAppliedToThePixels) {
    const auto& [c, bigEndian] = GetParam();
    test::TempDir dir;
    const std::string path = dir.file("q.jpg").string();
    EncodeOptions options;
    options.jpegQuality = 95;
    ASSERT_TRUE(encodeJpeg(quadrants(48, 32), options, path, RunContext::inlineOnly()));
    const auto file = withApp1(test::readFile(path), exifPayload(c.orientation, bigEndian));

    Result<Image> shown = decodeJpeg(MemoryFile(file), DecodeLimits{}, RunContext::inlineOnly());
    ASSERT_TRUE(shown) << message(shown.error());
    // The unequal sides make a missing exchange of width and height show up here.
    EXPECT_EQ(shown.value().width, c.swapsSides ? 32 : 48);
    EXPECT_EQ(shown.value().height, c.swapsSides ? 48 : 32);
    // Two neighbouring corners are enough: the eight cases have eight different pairs, so no other
    // turn or mirroring passes for the expected one.
    EXPECT_EQ(colourAt(shown.value(), c.storedTopLeft), 0);   // stored top-left quadrant
    EXPECT_EQ(colourAt(shown.value(), c.storedTopRight), 1);  // stored top-right quadrant
}

// Eight orientations in both byte orders make 16 tests. Their names must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(AllOrientations, JpegOrientation,
                         ::testing::Combine(::testing::ValuesIn(kOrientations), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<OrientationParam>& info) {
                             return "orientation" +
                                    std::to_string(std::get<0>(info.param).orientation) +
                                    (std::get<1>(info.param) ? "_bigEndian" : "_littleEndian");
                         });

// One way to damage a good payload. As 0 means no change in both offsets, byte 0 itself can't be
// patched.
struct MalformedExif {
    const char* name;
    std::size_t cutAt;    // payload bytes kept (0: all)
    std::size_t patchAt;  // byte changed (0: none)
    std::uint8_t patchValue;
};

void PrintTo(const MalformedExif& c, std::ostream* out) {
    *out << c.name;
}

// Offsets in the little-endian payload: 6 TIFF header, 14 entry count, 16 entry,
// 18 type, 20 count, 24 value.
constexpr MalformedExif kMalformed[] = {
    {"cutInsideEntry", 22, 0, 0}, {"cutInsideHeader", 10, 0, 0}, {"ifdOffsetPastEnd", 0, 10, 0xF0},
    {"entryCountZero", 0, 14, 0}, {"typeLong", 0, 18, 4},        {"valueNine", 0, 24, 9},
    {"valueZero", 0, 24, 0},      {"notExif", 0, 0 + 1, 'X'},
};

class ExifParsing : public ::testing::TestWithParam<MalformedExif> {};

// Any damage must give 1, the upright orientation, rather than an error or a leftover 6.
TEST_P(ExifParsing, FallsBackToUprightOnMalformedData) {
    const MalformedExif& m = GetParam();
    // Little-endian, because the offsets and patch values in kMalformed are laid out for that
    // order: byte 24 is the low byte of the value.
    auto payload = exifPayload(6, false);
    // The undamaged payload must read as 6 first; otherwise a parser that returned 1 for
    // everything would pass.
    ASSERT_EQ(detail::exifOrientation(payload), 6);
    if (m.patchAt) {
        payload[m.patchAt] = m.patchValue;
    }
    // Keeping 22 bytes ends the data in the middle of the entry's count field, and 10 ends it
    // before the directory offset.
    if (m.cutAt) {
        payload.resize(m.cutAt);
    }
    EXPECT_EQ(detail::exifOrientation(payload), 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, ExifParsing, ::testing::ValuesIn(kMalformed),
                         [](const ::testing::TestParamInfo<MalformedExif>& info) {
                             return std::string(info.param.name);
                         });

// The suite's photos with orientation 2..8 turned upright match orientation 1.
TEST(JpegOrientationSuite, TurnedPhotosMatchTheUprightOne) {
    // An empty path means the shared photos are absent, which skips the test instead of failing
    // it.
    const auto root = test::suitesRoot();
    if (root.empty()) {
        GTEST_SKIP() << "the shared test suites are not beside the clone";
    }
    const auto dir = root / "jpeg" / "pillow";
    Result<Image> upright = decodeJpeg(MemoryFile(test::readFile(dir / "hopper.jpg")),
                                       DecodeLimits{}, RunContext::inlineOnly());
    ASSERT_TRUE(upright);
    for (int o = 2; o <= 8; ++o) {
        SCOPED_TRACE(o);
        const auto name = "hopper_orientation_" + std::to_string(o) + ".jpg";
        Result<Image> turned = decodeJpeg(MemoryFile(test::readFile(dir / name)), DecodeLimits{},
                                          RunContext::inlineOnly());
        ASSERT_TRUE(turned) << message(turned.error());
        // Sizes are asserted before the pixels, as a comparison pixel by pixel only means
        // something for equal dimensions.
        ASSERT_EQ(turned.value().width, upright.value().width);
        ASSERT_EQ(turned.value().height, upright.value().height);
        // A floor on the likeness instead of equality, since JPEG is lossy; a photo left turned or
        // mirrored would differ far more.
        EXPECT_GT(test::psnr(test::toRgba(turned.value()), test::toRgba(upright.value())), 25.0);
    }
    // The smallest image whose sides differ, where a wrong size can't hide.
    Result<Image> rectangle =
        decodeJpeg(MemoryFile(test::readFile(dir / "orientation_rectangle.jpg")), DecodeLimits{},
                   RunContext::inlineOnly());
    ASSERT_TRUE(rectangle);
    EXPECT_EQ(rectangle.value().width, 1);  // 2x1 stored, orientation 8
    EXPECT_EQ(rectangle.value().height, 2);
}

}  // namespace
}  // namespace convertimg
