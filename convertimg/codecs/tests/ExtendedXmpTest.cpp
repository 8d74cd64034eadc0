// XMP over a JPEG segment's 64 KiB, as exiftool splits it by the XMP standard
// (a main packet naming its extension, the extension in pieces): joined on
// reading, whole in PNG and TIFF, split again in JPEG, and read by exiftool as
// the same properties; a damaged extension is dropped with the main packet kept.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "convertimg/codecs/Codecs.h"
#include "convertimg/core/InputFile.h"
#include "convertimg/testsupport/ProgramRun.h"
#include "convertimg/testsupport/TestFiles.h"
#include "convertimg/testsupport/TestImages.h"

namespace convertimg {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Fields = std::map<std::string, std::string>;

// The length is given because the text holds a NUL that belongs to the prefix: 28 characters and
// the NUL make 29. Built from the literal alone, the view would stop before it, and the packet cut
// off after the prefix would begin with a stray zero byte.
constexpr std::string_view kMainPrefix{"http://ns.adobe.com/xap/1.0/\0", 29};
constexpr std::string_view kExtensionPrefix{"http://ns.adobe.com/xmp/extension/\0", 35};
// Key under which readXmp stores the property that names the extension by its MD5. It belongs to
// how one file is split, not to the picture's own properties, so comparisons between files leave
// it out.
constexpr const char* kReference = "XMP-xmpNote:HasExtendedXMP";

struct Reading {
    Fields xmp;  // "XMP-dc:Title" -> "..."
    std::vector<std::string> warnings;
};

// Runs exiftool on the file and sorts its argument-style output into properties and warnings. -G1
// puts the exact group in each name, -a keeps repeated tags and -n turns off the conversion of
// values to readable text.
Reading readXmp(const std::filesystem::path& file) {
    std::string out;
    EXPECT_EQ(test::runProgram({"exiftool", "-args", "-G1", "-a", "-n", file.string()}, out), 0);
    Reading r;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        // Both searches take the first match, so a value may itself hold colons or equals signs.
        // Lines without both are no tag and are passed over.
        const auto colon = line.find(':'), equals = line.find('=');
        if (colon == std::string::npos || equals == std::string::npos) {
            continue;
        }
        if (line.rfind("-ExifTool:Warning=", 0) == 0) {
            r.warnings.push_back(line);
        }
        if (line.rfind("-XMP-", 0) == 0) {
            // Drops the leading dash: in "-XMP-xmp:Rating=4" the equals sign is at 15, so the key
            // is the 14 characters from 1, "XMP-xmp:Rating", and the value is "4". A name met
            // twice keeps its last value.
            r.xmp[line.substr(1, equals - 1)] = line.substr(equals + 1);
        }
    }
    return r;
}

Fields withoutReference(Fields fields) {
    fields.erase(kReference);
    return fields;
}

// Text that compresses badly, so that exiftool has to split the packet.
std::string noise(std::size_t size, unsigned seed) {
    std::string out;
    for (std::size_t i = 0; i < size; ++i) {
        // A linear congruential step in wrapping unsigned arithmetic, so a seed gives the same
        // text on every run. The low bits of such a generator repeat quickly, which is why the
        // character is picked from bit 16 up. The 20 characters are letters and one space, so the
        // text needs no XML escaping.
        seed = seed * 1103515245u + 12345u;
        out += "abcdefghij klmnopqrs"[(seed >> 16) % 20];
    }
    return out;
}

// A JPEG of our encoder given by exiftool a packet of about 130 KB: two
// properties too large for the main packet, the others small.
std::filesystem::path makeSource(const test::TempDir& dir) {
    auto path = dir.file("source.jpg");
    EXPECT_TRUE(encodeJpeg(test::makePattern(20, 12, PixelFormat::RGB8), {}, path.string(),
                           RunContext::inlineOnly()));
    const auto write = [&](const char* name, const std::string& text) {
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before exiftool reads it.
        std::ofstream(dir.file(name)) << text;
        return dir.file(name).string();
    };
    // With "<=" exiftool takes the value from the named file, which keeps the two long texts off
    // the command line. The two Subject arguments become two items of one list.
    const std::vector<std::string> argv = {
        "exiftool",
        "-q",
        "-overwrite_original",
        "-XMP-dc:Description<=" + write("description.txt", noise(90'000, 1)),
        "-XMP-photoshop:Instructions<=" + write("instructions.txt", noise(40'000, 2)),
        "-XMP-dc:Title=Tour au crépuscule",
        "-XMP-dc:Subject=tour",
        "-XMP-dc:Subject=nuit",
        "-XMP-xmp:Rating=4",
        path.string()};
    std::string out;
    EXPECT_EQ(test::runProgram(argv, out), 0) << out;
    return path;
}

// A JPEG's segments before its image data, each from its marker on.
struct Segment {
    std::uint8_t marker;
    // Starts with 0xFF, the marker and the two length bytes, which is why the payload begins at 4.
    Bytes bytes;
    // A view into bytes: it must not be used after bytes is changed or the segment is gone.
    std::string_view payload() const {
        return {reinterpret_cast<const char*>(bytes.data()) + 4, bytes.size() - 4};
    }
    bool is(std::string_view prefix) const {
        // XMP travels in APP1 segments, marker 0xE1, as does Exif, so the prefix decides. A
        // payload shorter than the prefix compares unequal.
        return marker == 0xE1 && payload().substr(0, prefix.size()) == prefix;
    }
};

// Walks the segments from just after the two-byte start of image up to the start of scan (0xDA).
// That marker and everything after it go to rest untouched, so joinedJpeg can rebuild the file.
std::vector<Segment> segments(const Bytes& jpeg, Bytes& rest) {
    std::vector<Segment> out;
    std::size_t at = 2;
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF && jpeg[at + 1] != 0xDA) {
        // Big-endian, counting its own two bytes but not the marker's two: length bytes 0x01 0x02
        // mean 258, so the segment takes 260 bytes and the next one starts there.
        const std::size_t length = std::size_t{jpeg[at + 2]} << 8 | jpeg[at + 3];
        out.push_back(
            {jpeg[at + 1], Bytes(jpeg.begin() + static_cast<std::ptrdiff_t>(at),
                                 jpeg.begin() + static_cast<std::ptrdiff_t>(at + 2 + length))});
        at += 2 + length;
    }
    rest.assign(jpeg.begin() + static_cast<std::ptrdiff_t>(at), jpeg.end());
    return out;
}

Bytes joinedJpeg(const std::vector<Segment>& parts, const Bytes& rest) {
    // The start of image is written again here, as segments skips it without keeping it.
    Bytes out = {0xFF, 0xD8};
    for (const Segment& s : parts) {
        out.insert(out.end(), s.bytes.begin(), s.bytes.end());
    }
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

std::string md5Hex(const test::TempDir& dir, std::string_view bytes) {
    const auto path = dir.file("extension.xmp");
    std::ofstream(path, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    std::string out;
    EXPECT_EQ(test::runProgram({"md5sum", path.string()}, out), 0);
    // md5sum prints the 32 hex digits first, then the file name. They are put in upper case
    // because the GUID in the extension's pieces is written that way.
    std::string hex = out.substr(0, 32);
    std::transform(hex.begin(), hex.end(), hex.begin(), [](char c) { return std::toupper(c); });
    return hex;
}

// The layout the standard asks of a JPEG: a main packet of at most 65502
// bytes naming, by its MD5, an extension whose pieces make it up whole;
// returns the extension.
std::string expectSplitByTheStandard(const test::TempDir& dir, const Bytes& jpeg) {
    Bytes rest;
    std::string main, extension, guid;
    for (const Segment& s : segments(jpeg, rest)) {
        if (s.is(kMainPrefix)) {
            EXPECT_TRUE(main.empty()) << "a second main packet";
            main = s.payload().substr(kMainPrefix.size());
        } else if (s.is(kExtensionPrefix)) {
            // After the prefix a piece holds 32 characters of GUID, four bytes with the full
            // extension's length, four with this piece's offset, then its text from 40 on.
            const std::string_view piece = s.payload().substr(kExtensionPrefix.size());
            guid = piece.substr(0, 32);
            const auto* p = reinterpret_cast<const std::uint8_t*>(piece.data()) + 36;
            // The offset, at 36, must equal what has been gathered so far, so pieces have to
            // follow each other without gap or overlap. After a first piece of 65000 bytes, the
            // second must say 0x0000FDE8.
            EXPECT_EQ(std::size_t{p[0]} << 24 | p[1] << 16 | p[2] << 8 | p[3], extension.size());
            extension += piece.substr(40);
        }
    }
    EXPECT_LE(main.size(), 65502u);
    EXPECT_FALSE(extension.empty());
    EXPECT_NE(main.find(guid), std::string::npos);
    // The digest is taken over the joined text, so this also shows that no byte was lost or
    // changed between pieces.
    EXPECT_EQ(guid, md5Hex(dir, extension));
    return extension;
}

struct Result {
    // Goes into the file names too, which keeps the three TIFF results apart although they share
    // an extension.
    const char* name;
    const char* extension;
    EncodeFn encode;
    DecodeFn decode;
};

const Result kResults[] = {
    {"jpg", ".jpg", encodeJpeg, decodeJpeg},
    {"png", ".png", encodePng, decodePng},
    {"tiff", ".tif", encodeTiff, decodeTiff},
    {"tifPck", ".tif", encodeTiffPackBits, decodeTiff},
    {"tifLZW", ".tif", encodeTiffLzw, decodeTiff},
};

TEST(ExtendedXmp, EveryPropertyReadsTheSameInEveryResult) {
    test::TempDir dir;
    const auto source = makeSource(dir);
    const Reading before = readXmp(source);
    // These checks guard the test itself: unless exiftool really split the packet and stored both
    // long texts whole, the comparisons below would show nothing about extensions.
    ASSERT_TRUE(before.warnings.empty()) << before.warnings.front();
    ASSERT_EQ(before.xmp.count(kReference), 1u) << "exiftool did not split the packet";
    ASSERT_EQ(before.xmp.at("XMP-dc:Description").size(), 90'000u);
    ASSERT_EQ(before.xmp.at("XMP-photoshop:Instructions").size(), 40'000u);

    const Bytes bytes = test::readFile(source);
    auto decoded = decodeJpeg(MemoryFile(bytes), {}, RunContext::inlineOnly());
    ASSERT_TRUE(decoded) << message(decoded.error());
    for (const Result& to : kResults) {
        SCOPED_TRACE(to.name);
        const auto result = dir.file(std::string("result-") + to.name + to.extension);
        ASSERT_TRUE(to.encode(decoded.value(), {}, result.string(), RunContext::inlineOnly()));
        const Reading got = readXmp(result);
        EXPECT_EQ(got.warnings, std::vector<std::string>{});
        // The reference is left out on both sides: it is an MD5 of the extension's bytes, and a
        // packet split anew need not be cut as exiftool cut it.
        EXPECT_EQ(withoutReference(got.xmp), withoutReference(before.xmp));
        // One packet in PNG and TIFF; in JPEG split again, the reference renewed.
        const bool jpeg = std::string(to.name) == "jpg";
        // A joined packet has no extension left to name, so a reference kept in PNG or TIFF would
        // point at nothing.
        EXPECT_EQ(got.xmp.count(kReference), jpeg ? 1u : 0u);
        if (jpeg) {
            expectSplitByTheStandard(dir, test::readFile(result));
        }

        // And back from the whole packet into a JPEG.
        const Bytes written = test::readFile(result);
        auto again = to.decode(MemoryFile(written), {}, RunContext::inlineOnly());
        ASSERT_TRUE(again) << message(again.error());
        const auto back = dir.file(std::string("back-from-") + to.name + ".jpg");
        ASSERT_TRUE(encodeJpeg(again.value(), {}, back.string(), RunContext::inlineOnly()));
        const Reading backRead = readXmp(back);
        EXPECT_EQ(backRead.warnings, std::vector<std::string>{});
        EXPECT_EQ(withoutReference(backRead.xmp), withoutReference(before.xmp));
        expectSplitByTheStandard(dir, test::readFile(back));
    }
}

// Pieces of the extension moved, lost or altered in the source.
enum class Change { Reversed, PieceMissing, OffsetWrong, LengthWrong, OtherGuid, OuterNamespace };

// The extension with its dc namespace declared on x:xmpmeta, as some writers
// do, in place of its description, and under a prefix of its own (exiftool
// would know "dc" without a declaration): cut into pieces again.
void declareNamespaceOutside(std::vector<Segment>& parts, const std::vector<std::size_t>& pieces) {
    // Where the GUID starts within a segment: 4 bytes of marker and length plus the 35 of the
    // prefix, so 39.
    const std::size_t head = 4 + kExtensionPrefix.size();
    std::string extension;
    for (const std::size_t i : pieces) {
        extension += parts[i].payload().substr(kExtensionPrefix.size() + 40);
    }
    const std::string dc = "xmlns:dc='http://purl.org/dc/elements/1.1/'";
    const std::size_t at = extension.find(dc);
    ASSERT_NE(at, std::string::npos);
    extension.erase(at, dc.size());
    // The search may resume at the same place, since "dcx:" does not contain "dc:"; each replaced
    // prefix is passed over and the loop ends.
    for (std::size_t p = extension.find("dc:"); p != std::string::npos;
         p = extension.find("dc:", p)) {
        extension.replace(p, 3, "dcx:");
    }
    // 10 is the length of "<x:xmpmeta", so the declaration lands right after the element's name,
    // before its other attributes.
    extension.insert(extension.find("<x:xmpmeta") + 10,
                     " xmlns:dcx='http://purl.org/dc/elements/1.1/'");
    // Marker, length, prefix and GUID, copied before the loop overwrites that segment. The GUID
    // stays the one the main packet names, though it is no longer the MD5 of the altered text; the
    // case still expects a join.
    const Bytes first(parts[pieces.front()].bytes.begin(),
                      parts[pieces.front()].bytes.begin() + static_cast<std::ptrdiff_t>(head + 32));
    const std::size_t half = extension.size() / 2;
    for (std::size_t k = 0; k < 2; ++k) {
        Bytes& bytes = parts[pieces[k]].bytes;
        bytes = first;
        // The full length, then the offset, each as four big-endian bytes. The offsets are 0 and
        // half; with an odd size the second piece takes the extra byte.
        for (const std::size_t v : {extension.size(), k * half}) {
            for (int shift = 24; shift >= 0; shift -= 8) {
                bytes.push_back(static_cast<std::uint8_t>(v >> shift));
            }
        }
        const std::string_view piece =
            std::string_view(extension).substr(k * half, k ? std::string_view::npos : half);
        bytes.insert(bytes.end(), piece.begin(), piece.end());
        // Set last, once the size is known, replacing the length copied from the old first piece.
        // The marker's two bytes are not counted.
        bytes[2] = static_cast<std::uint8_t>((bytes.size() - 2) >> 8);
        bytes[3] = static_cast<std::uint8_t>(bytes.size() - 2);
    }
    // The new text fills two segments, so further pieces are removed, from the back so that the
    // indices still to be used stay right.
    for (std::size_t k = pieces.size(); k-- > 2;) {
        parts.erase(parts.begin() + static_cast<std::ptrdiff_t>(pieces[k]));
    }
}

void change(std::vector<Segment>& parts, Change how) {
    std::vector<std::size_t> pieces;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (parts[i].is(kExtensionPrefix)) {
            pieces.push_back(i);
        }
    }
    // With a single piece, reversing would change nothing and removing it would leave no extension
    // at all.
    ASSERT_GE(pieces.size(), 2u);
    Segment& last = parts[pieces.back()];
    const std::size_t head = 4 + kExtensionPrefix.size();
    switch (how) {
        case Change::Reversed:
            // Whole segments change places, each keeping its own offset, so the text can still be
            // put together by offset.
            std::swap(parts[pieces.front()], parts[pieces.back()]);
            break;
        case Change::PieceMissing:
            parts.erase(parts.begin() + static_cast<std::ptrdiff_t>(pieces.back()));
            break;
        case Change::OffsetWrong:
            // Low byte of the offset, the last of the eight bytes after the GUID.
            ++last.bytes[head + 32 + 7];
            break;
        case Change::LengthWrong:
            // Low byte of the full length, so the last piece disagrees with the others about the
            // extension's size.
            ++last.bytes[head + 32 + 3];
            break;
        case Change::OtherGuid:
            for (const std::size_t i : pieces) {
                // Changed alike in each piece: they still agree with one another, but not with the
                // GUID in the main packet.
                parts[i].bytes[head] ^= 1;
            }
            break;
        case Change::OuterNamespace:
            declareNamespaceOutside(parts, pieces);
            break;
    }
}

TEST(ExtendedXmp, PiecesInAnyOrderAreJoinedAndADamagedExtensionIsDropped) {
    const struct {
        const char* name;
        Change how;
        // Whether the extension's properties are expected in the result, or only those of the main
        // packet.
        bool joined;
    } cases[] = {
        {"pieces in reverse order", Change::Reversed, true},
        {"a piece missing", Change::PieceMissing, false},
        {"a piece's offset wrong", Change::OffsetWrong, false},
        {"a piece's full length wrong", Change::LengthWrong, false},
        {"pieces of another GUID", Change::OtherGuid, false},
        {"a namespace declared around the extension's description", Change::OuterNamespace, true},
    };
    test::TempDir dir;
    const auto source = makeSource(dir);
    const Reading before = readXmp(source);
    ASSERT_EQ(before.xmp.count(kReference), 1u);
    Fields standardOnly = withoutReference(before.xmp);
    // exiftool moves the largest property to the extension, which is what is lost.
    standardOnly.erase("XMP-dc:Description");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes rest;
        // Cut afresh from the untouched source for each case, so that changes do not add up.
        auto parts = segments(test::readFile(source), rest);
        change(parts, c.how);
        const Bytes changed = joinedJpeg(parts, rest);
        auto decoded = decodeJpeg(MemoryFile(changed), {}, RunContext::inlineOnly());
        ASSERT_TRUE(decoded) << message(decoded.error());
        const auto result = dir.file("changed.png");
        ASSERT_TRUE(encodePng(decoded.value(), {}, result.string(), RunContext::inlineOnly()));
        const Reading got = readXmp(result);
        EXPECT_EQ(got.warnings, std::vector<std::string>{});
        // The reference is not taken out of what was read, so this also requires that the decoder
        // drops it, even when the extension it named was refused.
        EXPECT_EQ(got.xmp, c.joined ? withoutReference(before.xmp) : standardOnly);
    }
}

// A packet of another writer, too large for one segment, whose declarations
// around its descriptions are malformed: split all the same, what is readable kept.
TEST(ExtendedXmp, AMalformedDeclarationAroundTheDescriptionsIsLeftOut) {
    const std::string description = noise(70'000, 3);
    // The declaration of "bad" has no equals sign, while that of "x" beside it is well formed; the
    // checks below tell the two apart.
    const std::string packet =
        "<x:xmpmeta xmlns:x='adobe:ns:meta/' xmlns:bad'urn:x'><rdf:RDF "
        "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description rdf:about='' "
        "xmlns:dc='http://purl.org/dc/elements/1.1/'><dc:description><rdf:Alt><rdf:li "
        "xml:lang='x-default'>" +
        description +
        "</rdf:li></rdf:Alt></dc:description></rdf:Description><rdf:Description rdf:about='' "
        "xmlns:xmp='http://ns.adobe.com/xap/1.0/' xmp:Rating='2'/></rdf:RDF></x:xmpmeta>";
    Image image = test::makePattern(8, 8, PixelFormat::RGB8);
    image.metadata.xmp.assign(packet.begin(), packet.end());
    test::TempDir dir;
    const auto result = dir.file("malformed.jpg");
    ASSERT_TRUE(encodeJpeg(image, {}, result.string(), RunContext::inlineOnly()));
    const std::string extension = expectSplitByTheStandard(dir, test::readFile(result));
    EXPECT_EQ(extension.find("xmlns:bad"), std::string::npos)
        << "the malformed declaration was copied";
    EXPECT_NE(extension.find("xmlns:x='adobe:ns:meta/'"), std::string::npos);
    Reading got = readXmp(result);
    EXPECT_EQ(got.warnings, std::vector<std::string>{});
    // Indexing gives an empty string for a property that is absent, so a lost one fails the
    // comparison.
    EXPECT_EQ(got.xmp["XMP-dc:Description"], description);
    EXPECT_EQ(got.xmp["XMP-xmp:Rating"], "2");
}

}  // namespace
}  // namespace convertimg
