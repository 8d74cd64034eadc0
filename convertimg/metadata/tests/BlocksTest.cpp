// The wrappings around IPTC (Photoshop resources, IIM datasets) and the PNG
// raw-profile text that other programs write.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "convertimg/metadata/Blocks.h"

namespace convertimg::metadata {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Two datasets: keyword "mer" and city "Brest".
const Bytes kIptc = {0x1C, 2, 25, 0, 3, 'm', 'e', 'r', 0x1C, 2, 90, 0, 5, 'B', 'r', 'e', 's', 't'};

// The text is a name line, a decimal byte count and then hex digits, which may be broken by
// newlines and spaces. The count decides: 1 with "4142" yields only 0x41, while 3 with the same
// digits yields nothing, and a count of 0 is refused and not read as an empty block.
TEST(RawProfile, ReadsWhatOtherProgramsWrite) {
    const struct {
        const char* name;
        std::string text;
        std::optional<Bytes> bytes;
    } cases[] = {
        {"exiftool's form", "\nIPTC profile\n       4\n1c02190a\n", Bytes{0x1C, 2, 0x19, 0x0A}},
        {"lines and upper case", "\nexif\n3\nAB\n CD\nef\n", Bytes{0xAB, 0xCD, 0xEF}},
        {"more hex than counted", "\nxmp\n1\n4142\n", Bytes{0x41}},
        {"less hex than counted", "\nxmp\n3\n4142\n", std::nullopt},
        {"count over the limit", "\nxmp\n99999999\n41\n", std::nullopt},
        {"no count", "\nxmp\n\n4142\n", std::nullopt},
        {"zero count", "\nxmp\n0\n", std::nullopt},
        {"not hex", "\nxmp\n2\n41zz\n", std::nullopt},
        {"odd digits", "\nxmp\n2\n414\n", std::nullopt},
        {"name only", "\nxmp", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const auto& c : cases) {
        // The limit is 1048576 bytes, which the count of 99999999 exceeds whatever digits follow.
        EXPECT_EQ(rawProfileBytes(c.text, 1 << 20), c.bytes) << c.name;
    }
    // 100 bytes make 200 hex digits, so this checks that the reader accepts however the writer
    // lays out a longer text.
    const auto round = rawProfileBytes(rawProfileText("IPTC profile", Bytes(100, 0xA5)), 1 << 20);
    EXPECT_EQ(round, Bytes(100, 0xA5));
}

// Attribute and element forms are both covered. Replacing 3000 by 20000 makes the text one
// character longer, so what follows has to shift and stay intact. Values that are empty,
// unterminated or not an orientation remain as they were.
TEST(Xmp, UprightWithTheResultsDimensions) {
    const struct {
        std::string in, out;
    } cases[] = {
        {R"(<rdf:Description tiff:Orientation="6" tiff:Make="Acme"/>)",
         R"(<rdf:Description tiff:Orientation="1" tiff:Make="Acme"/>)"},
        {"<tiff:Orientation>8</tiff:Orientation>", "<tiff:Orientation>1</tiff:Orientation>"},
        {"tiff:Orientation = '3'", "tiff:Orientation = '1'"},
        {R"(tiff:Orientation="9")", R"(tiff:Orientation="9")"},    // not an orientation
        {R"(tiff:Orientation="16")", R"(tiff:Orientation="16")"},  // nor this
        {R"(exif:Orientation="6")", R"(exif:Orientation="6")"},
        {"tiff:Orientation", "tiff:Orientation"},
        {R"(exif:PixelXDimension="4000" exif:PixelYDimension="3000")",
         R"(exif:PixelXDimension="1500" exif:PixelYDimension="20000")"},
        {"<tiff:ImageWidth>4000</tiff:ImageWidth><tiff:ImageLength>3000</tiff:ImageLength>",
         "<tiff:ImageWidth>1500</tiff:ImageWidth><tiff:ImageLength>20000</tiff:ImageLength>"},
        {R"(exif:PixelXDimension="" tiff:ImageWidthUnit="7")",
         R"(exif:PixelXDimension="" tiff:ImageWidthUnit="7")"},
        {R"(exif:PixelXDimension="40)", R"(exif:PixelXDimension="40)"},  // cut short
    };
    for (const auto& c : cases) {
        Bytes xmp(c.in.begin(), c.in.end());
        xmpForPixels(xmp, 1500, 20000);
        EXPECT_EQ(std::string(xmp.begin(), xmp.end()), c.out) << c.in;
    }
}

TEST(Iptc, DatasetsEndWhereTheRecordsEnd) {
    Bytes padded = kIptc;
    // Neither zero is the 0x1C that starts a dataset, so the length stops before them.
    padded.insert(padded.end(), {0, 0});
    EXPECT_EQ(iptcLength(padded), kIptc.size());
    // An extended length: 0x8002, then two bytes of length.
    const Bytes extended = {0x1C, 2, 120, 0x80, 0x02, 0x00, 0x02, 'o', 'k'};
    // 5 bytes of header, 2 of length and 2 of data: 9 in all.
    EXPECT_EQ(iptcLength(extended), extended.size());
    Bytes cut = kIptc;
    cut.pop_back();
    // The first dataset takes 5 + 3 = 8 bytes; the second needs 10 and only 9 are left.
    EXPECT_EQ(iptcLength(cut), 8u);  // the last dataset runs past the end
}

TEST(Iptc, FoundAmongPhotoshopResources) {
    EXPECT_EQ(iptcFromPhotoshop(photoshopWithIptc(kIptc)), kIptc);
    Bytes odd = kIptc;
    odd.push_back(0x1C);  // an odd size is padded in the resource, not in the records
    EXPECT_EQ(photoshopWithIptc(odd).size() % 2, 0u);

    // A resolution resource with a named, odd-length entry comes first.
    Bytes resources(kPhotoshopPrefix.begin(), kPhotoshopPrefix.end());
    // The name takes 4 bytes with its length byte and needs no padding, but the 3 data bytes are
    // followed by a zero. A reader that did not step over it would miss the next signature.
    resources.insert(resources.end(),
                     {'8', 'B', 'I', 'M', 0x03, 0xED, 3, 'a', 'b', 'c', 0, 0, 0, 3, 1, 2, 3, 0});
    // After the id come 2 bytes of empty name and a 4-byte big-endian size, of which only the last
    // byte is not zero.
    resources.insert(resources.end(), {'8', 'B', 'I', 'M', 0x04, 0x04, 0, 0, 0, 0, 0,
                                       static_cast<std::uint8_t>(kIptc.size())});
    resources.insert(resources.end(), kIptc.begin(), kIptc.end());
    EXPECT_EQ(iptcFromPhotoshop(resources), kIptc);

    Bytes oversized = photoshopWithIptc(kIptc);
    // Past the prefix lie 4 bytes of signature, 2 of id and 2 of empty name, so index 8 is the
    // highest byte of the size.
    oversized[kPhotoshopPrefix.size() + 8] = 0x7F;  // a size past the end
    EXPECT_TRUE(iptcFromPhotoshop(oversized).empty());
    // Ends right after the id and lacks the prefix; the answer is an empty result.
    EXPECT_TRUE(iptcFromPhotoshop(Bytes{'8', 'B', 'I', 'M', 4, 4}).empty());
}

}  // namespace
}  // namespace convertimg::metadata
