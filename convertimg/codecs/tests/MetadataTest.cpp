// EXIF, XMP and IPTC carried through every conversion among JPEG, PNG and
// TIFF, checked with exiftool as the reference reader on fixtures that
// exiftool itself writes into small files made by our encoders.
#include <algorithm>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <libdeflate.h>

#include "convertimg/codecs/Codecs.h"
#include "convertimg/core/InputFile.h"
#include "convertimg/metadata/Blocks.h"
#include "convertimg/metadata/Exif.h"
#include "convertimg/metadata/TiffStructure.h"
#include "convertimg/testsupport/ProgramRun.h"
#include "convertimg/testsupport/TestFiles.h"
#include "convertimg/testsupport/TestImages.h"

namespace convertimg {
namespace {

using Fields = std::map<std::string, std::string>;  // "IFD0:Make" -> "Acme"

// One row per format that the tests loop over. The name goes into file names and is also compared
// with "jpg" and "png" to choose branches, so renaming a row changes which checks run.
struct Format {
    const char* name;
    const char* extension;
    EncodeFn encode;
    DecodeFn decode;
    // Set where the file is itself a TIFF structure: results then must hold no thumbnail
    // directory, and damage() edits the file's own directories instead of an embedded EXIF block.
    bool tiff;
};

// Tests also pick rows by index (0 JPEG, 1 PNG, 2 TIFF), so a new row belongs at the end.
constexpr Format kSources[] = {
    {"jpg", ".jpg", encodeJpeg, decodeJpeg, false},
    {"png", ".png", encodePng, decodePng, false},
    {"tifLZW", ".tif", encodeTiffLzw, decodeTiff, true},
};

// Both TIFF writers are tried as targets. They share the extension, so the name is what keeps
// their result files apart.
constexpr Format kResults[] = {
    {"jpg", ".jpg", encodeJpeg, decodeJpeg, false},
    {"png", ".png", encodePng, decodePng, false},
    {"tiff", ".tif", encodeTiff, decodeTiff, true},
    {"tifLZW", ".tif", encodeTiffLzw, decodeTiff, true},
};

// exiftool's names for the fields of a TIFF file's first directory that
// describe how its pixels are stored: each writer sets its own.
const char* const kLayoutFields[] = {
    "ImageWidth",
    "ImageHeight",
    "BitsPerSample",
    "Compression",
    "PhotometricInterpretation",
    "StripOffsets",
    "SamplesPerPixel",
    "RowsPerStrip",
    "StripByteCounts",
    "PlanarConfiguration",
    "Predictor",
    "FillOrder",
    "ExtraSamples",
    "SubfileType",
};

// Only the first directory counts: "IFD0:Compression" is a layout field, while "IFD1:Compression",
// which describes the thumbnail, is not and stays among the fields to compare.
bool isLayoutField(const std::string& key) {
    // A reverse search started at position 0 can match only there, which makes this a prefix test.
    if (key.rfind("IFD0:", 0) != 0) {
        return false;
    }
    const std::string name = key.substr(5);
    return std::find(std::begin(kLayoutFields), std::end(kLayoutFields), name) !=
           std::end(kLayoutFields);
}

// The EXIF, XMP and IPTC fields that exiftool shows in a file, numbers as numbers.
Fields readFields(const std::filesystem::path& file) {
    std::string out;
    // The options ask for lines of the form "-Group:Tag=value", with duplicates kept and raw
    // numbers instead of descriptions. EXPECT is used since ASSERT needs a function returning
    // void; after a failure the fields found so far are still returned.
    EXPECT_EQ(test::runProgram({"exiftool", "-args", "-G1", "-a", "-n", file.string()}, out), 0)
        << out;
    Fields fields;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        // The first colon ends the group and the first equals sign ends the key, so values may
        // hold both: "-ExifIFD:DateTimeOriginal=2024:05:06 07:08:09" gives the group ExifIFD and
        // the whole date as value.
        const auto colon = line.find(':'), equals = line.find('=');
        // The length test comes first so that an empty line is never indexed.
        if (line.size() < 2 || line[0] != '-' || colon == std::string::npos ||
            equals == std::string::npos) {
            continue;
        }
        const std::string group = line.substr(1, colon - 1);
        // XMP is matched by prefix because exiftool adds the namespace to the group, as in XMP-dc
        // and XMP-tiff. Groups not listed here, such as those about the file itself, are dropped
        // because they differ between any two files.
        if (group == "IFD0" || group == "IFD1" || group == "ExifIFD" || group == "GPS" ||
            group == "InteropIFD" || group == "IPTC" || group.rfind("XMP", 0) == 0) {
            // The key loses its dash but keeps its group, so the same tag in two directories stays
            // two entries. If a key comes twice, the later value wins.
            fields[line.substr(1, equals - 1)] = line.substr(equals + 1);
        }
    }
    return fields;
}

// What a photographer's camera and software put in a picture, GPS included.
const std::vector<std::string> kTags = {
    "-EXIF:Make=Acme",
    "-EXIF:Model=X 1",
    "-EXIF:Artist=Ana Pérez",
    "-EXIF:Copyright=(c) Ana",
    "-EXIF:DateTimeOriginal=2024:05:06 07:08:09",
    "-EXIF:ExposureTime=1/250",
    "-EXIF:FNumber=5.6",
    "-EXIF:ISO=200",
    "-EXIF:ExifImageWidth=64",
    "-EXIF:ExifImageHeight=48",
    "-EXIF:InteropIndex=R98",
    "-GPS:GPSLatitude=48.8583",
    "-GPS:GPSLatitudeRef=N",
    "-GPS:GPSLongitude=2.2945",
    "-GPS:GPSLongitudeRef=E",
    "-GPS:GPSAltitude=35.5",
    "-XMP-dc:Title=Tour au crépuscule",
    "-XMP-dc:Subject=tour",
    "-XMP-dc:Subject=nuit",
    "-XMP-xmp:Rating=4",
    "-XMP-exif:ExifImageWidth=64",
    "-XMP-exif:ExifImageHeight=48",
    "-IPTC:Keywords=tour",
    "-IPTC:City=Paris",
    "-IPTC:Caption-Abstract=Vue du Champ-de-Mars",
};

// Encodes a plain picture first, then lets exiftool add the metadata in place, so the metadata in
// the fixture does not depend on our own metadata writing. The path is made from format and
// orientation only: a second call with the same pair in the same folder replaces the file.
std::filesystem::path makeSource(const test::TempDir& dir, const Format& format, int orientation,
                                 bool thumbnail) {
    auto path = dir.file(std::string("source-") + format.name + "-" + std::to_string(orientation) +
                         format.extension);
    // The sides differ, so a quarter turn shows in the decoded size (48 x 64), and they match the
    // 64 and 48 that kTags records.
    EXPECT_TRUE(format.encode(test::makePattern(64, 48, PixelFormat::RGB8), {}, path.string(),
                              RunContext::inlineOnly()));
    const std::string turn = std::to_string(orientation);
    // The "#=" form stores the orientation as the given number instead of looking up a
    // description. It is written to both EXIF and XMP, since a result that resets only one of them
    // would contradict itself. The charset option lets IPTC text be passed as UTF-8.
    std::vector<std::string> argv = {"exiftool",
                                     "-q",
                                     "-overwrite_original",
                                     "-charset",
                                     "iptc=UTF8",
                                     "-EXIF:Orientation#=" + turn,
                                     "-XMP-tiff:Orientation#=" + turn};
    argv.insert(argv.end(), kTags.begin(), kTags.end());
    const auto thumb = dir.file("thumb.jpg");
    if (thumbnail) {
        // The thumbnail has the 4:3 shape of the main picture. The "<=" form below makes exiftool
        // read the tag's value from this file instead of taking the path as the value.
        EXPECT_TRUE(encodeJpeg(test::makePattern(16, 12, PixelFormat::RGB8), {}, thumb.string(),
                               RunContext::inlineOnly()));
        argv.push_back("-ThumbnailImage<=" + thumb.string());
    }
    // The file to edit comes after all the tag assignments.
    argv.push_back(path.string());
    std::string out;
    EXPECT_EQ(test::runProgram(argv, out), 0) << out;
    return path;
}

// What a result must show for a source's fields: the same, but upright, with
// the result's dimensions, and without a thumbnail that no longer matches (or
// in a TIFF, which holds no thumbnail directory).
Fields expectedFields(const Fields& source, const Image& decoded, bool turned, const Format& to) {
    Fields expected;
    for (const auto& [key, value] : source) {
        // The result's writer stores its pixels in its own way, so asking for the source's strips
        // or compression would fail correct files.
        if (isLayoutField(key)) {
            continue;
        }
        // A turned picture makes the old thumbnail wrong, and a TIFF result has no place for one;
        // in both cases its whole directory is left out of the demands.
        if (key.rfind("IFD1:", 0) == 0 && (turned || to.tiff)) {
            continue;
        }
        // From the file's start, which differs from one container to another.
        if (key == "IFD1:ThumbnailOffset") {
            continue;
        }
        expected[key] = value;
    }
    // Orientation is demanded only if the source had it. The decoder has already turned the
    // pixels, so a value of 6 carried over would make viewers turn them a second time.
    if (expected.count("IFD0:Orientation")) {
        expected["IFD0:Orientation"] = "1";
    }
    if (expected.count("XMP-tiff:Orientation")) {
        expected["XMP-tiff:Orientation"] = "1";
    }
    // The recorded sizes follow the decoded picture, not the source's tags: from a source with
    // orientation 6, which records 64 x 48, the result must say 48 x 64. All four keys are
    // demanded, so the XMP and EXIF copies have to agree.
    expected["XMP-exif:ExifImageWidth"] = std::to_string(decoded.width);
    expected["XMP-exif:ExifImageHeight"] = std::to_string(decoded.height);
    expected["ExifIFD:ExifImageWidth"] = std::to_string(decoded.width);
    expected["ExifIFD:ExifImageHeight"] = std::to_string(decoded.height);
    return expected;
}

// Orientation 1 is upright; 6 needs a quarter turn, which swaps width and height.
struct Case {
    int orientation;
    bool thumbnail;
};

TEST(Metadata, EveryConversionAmongJpegPngAndTiffKeepsEachField) {
    test::TempDir dir;
    for (const Format& from : kSources) {
        // exiftool writes a thumbnail into JPEG files only.
        const bool jpeg = std::string(from.name) == "jpg";
        // A JPEG source is tried turned without a thumbnail and upright with one; the other
        // sources are tried turned and upright, both without.
        for (const Case c : {Case{6, false}, Case{1, jpeg}}) {
            const auto source = makeSource(dir, from, c.orientation, c.thumbnail);
            const Fields sourceFields = readFields(source);
            // The comparison below asks only for what the source showed. If exiftool had failed to
            // write a group, its loss would go unnoticed, so one field of each kind is required
            // first.
            for (const char* key : {"IFD0:Make", "ExifIFD:DateTimeOriginal", "GPS:GPSLatitude",
                                    "InteropIFD:InteropIndex", "XMP-dc:Title", "IPTC:City"}) {
                ASSERT_TRUE(sourceFields.count(key)) << from.name << " fixture lacks " << key;
            }
            ASSERT_EQ(sourceFields.count("IFD1:ThumbnailImage"), c.thumbnail ? 1u : 0u);

            const auto bytes = test::readFile(source);
            auto decoded = from.decode(MemoryFile(bytes), {}, RunContext::inlineOnly());
            ASSERT_TRUE(decoded) << message(decoded.error());
            // Every source's pixels are turned as its orientation says.
            const bool turned = c.orientation == 6;
            // 48 wide after the quarter turn, 64 when upright.
            EXPECT_EQ(decoded.value().width, turned ? 48 : 64) << from.name;
            for (const Format& to : kResults) {
                SCOPED_TRACE(std::string(from.name) + " orientation " +
                             std::to_string(c.orientation) + " to " + to.name);
                // Every source and orientation reuses these names, so each result must be read
                // before the next round overwrites it.
                const auto result = dir.file(std::string("result-") + to.name + to.extension);
                ASSERT_TRUE(
                    to.encode(decoded.value(), {}, result.string(), RunContext::inlineOnly()));
                const Fields got = readFields(result);
                // The comparison runs one way: a missing or changed field fails, while an extra
                // field in the result passes.
                for (const auto& [key, value] :
                     expectedFields(sourceFields, decoded.value(), turned, to)) {
                    const auto it = got.find(key);
                    EXPECT_TRUE(it != got.end() && it->second == value)
                        << key << ": " << (it == got.end() ? "absent" : it->second)
                        << " instead of " << value;
                }
                // Since extra fields pass, the thumbnail's absence needs a check of its own. Where
                // it should survive, from an upright JPEG to JPEG or PNG, it is among the expected
                // fields.
                if (turned || to.tiff) {
                    EXPECT_EQ(got.count("IFD1:ThumbnailImage"), 0u);
                }
                // Our own decoder reads back what it wrote.
                const auto written = test::readFile(result);
                auto back = to.decode(MemoryFile(written), {}, RunContext::inlineOnly());
                ASSERT_TRUE(back) << message(back.error());
                // XMP and IPTC must come back byte for byte from our decoder; EXIF is compared
                // only through the fields exiftool showed above.
                EXPECT_EQ(back.value().metadata.xmp, decoded.value().metadata.xmp);
                EXPECT_EQ(back.value().metadata.iptc, decoded.value().metadata.iptc);
            }
        }
    }
}

// PNGs as GraphicsMagick and ImageMagick write them: the EXIF as eXIf after
// the image data, XMP and IPTC as raw-profile text (compressed or not).
TEST(Metadata, PngsOfOtherProgramsGiveUpTheirBlocks) {
    test::TempDir dir;
    // An upright JPEG is the common starting point, so the other programs have no turn to apply or
    // forget.
    const auto source = makeSource(dir, kSources[0], 1, false);
    // The output path must stay the last argument, because the loop reads the PNG back from
    // argv.back().
    const struct {
        const char* name;
        std::vector<std::string> argv;
    } writers[] = {
        {"gm", {"gm", "convert", source.string(), dir.file("gm.png").string()}},
        {"im", {"convert", source.string(), dir.file("im.png").string()}},
    };
    for (const auto& w : writers) {
        std::string out;
        ASSERT_EQ(test::runProgram(w.argv, out), 0) << out;
        const auto bytes = test::readFile(w.argv.back());
        auto decoded = decodePng(MemoryFile(bytes), {}, RunContext::inlineOnly());
        ASSERT_TRUE(decoded) << w.name << ": " << message(decoded.error());
        const Metadata& m = decoded.value().metadata;
        // Fails as soon as one of the three blocks is empty, though the message does not say
        // which.
        EXPECT_FALSE(m.exif.empty() || m.xmp.empty() || m.iptc.empty()) << w.name;
        // Non-empty blocks could still be unreadable, so they are written into a JPEG and exiftool
        // has to find a field from each.
        const auto result = dir.file(std::string(w.name) + ".jpg");
        ASSERT_TRUE(encodeJpeg(decoded.value(), {}, result.string(), RunContext::inlineOnly()));
        const Fields got = readFields(result);
        for (const char* key : {"IFD0:Make", "GPS:GPSLatitude", "XMP-dc:Title", "IPTC:City"}) {
            EXPECT_EQ(got.count(key), 1u) << w.name << " " << key;
        }
    }
}

// Recomputes the checksum of the PNG chunk whose length field starts at the given offset. The
// chunk must already be complete in the vector, including four bytes of room for the checksum.
void setCrc(std::vector<std::uint8_t>& png, std::size_t chunk) {
    const std::uint32_t length = std::uint32_t{png[chunk]} << 24 | png[chunk + 1] << 16 |
                                 png[chunk + 2] << 8 | png[chunk + 3];
    // The checksum covers the type and the data but not the length field, hence the start at byte
    // 4 and the four extra bytes.
    const std::uint32_t crc = libdeflate_crc32(0, &png[chunk + 4], length + 4);
    for (int i = 0; i < 4; ++i) {
        // Stored high byte first. With 10 bytes of data it fills bytes 18 to 21 of the chunk.
        png[chunk + 8 + length + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
    }
}

// Gives the offset of the first match, or npos if there is none.
std::size_t find(const std::vector<std::uint8_t>& bytes, std::string_view what) {
    const auto it = std::search(bytes.begin(), bytes.end(), what.begin(), what.end());
    return it == bytes.end() ? std::string::npos : static_cast<std::size_t>(it - bytes.begin());
}

// IPTC that only Photoshop's resources carry, in a raw-profile text chunk.
TEST(Metadata, IptcInsidePhotoshopResourcesOfAPng) {
    test::TempDir dir;
    const auto path = dir.file("8bim.png");
    ASSERT_TRUE(encodePng(test::makePattern(8, 8, PixelFormat::RGB8), {}, path.string(),
                          RunContext::inlineOnly()));
    auto png = test::readFile(path);
    const std::vector<std::uint8_t> iptc = {0x1C, 2, 90, 0, 5, 'B', 'r', 'e', 's', 't'};
    // The IPTC is wrapped twice, in Photoshop resources and then in raw-profile text, and the
    // decoder has to undo both to give back the same ten bytes.
    const std::string text = metadata::rawProfileText("8bim", metadata::photoshopWithIptc(iptc));
    // Room for the length and type, which are filled in once the data is known.
    std::vector<std::uint8_t> chunk(8);
    const std::string keyword = "Raw profile type 8bim";
    chunk.insert(chunk.end(), keyword.begin(), keyword.end());
    // A zero byte separates the keyword from the text in a tEXt chunk.
    chunk.push_back(0);
    chunk.insert(chunk.end(), text.begin(), text.end());
    // Taken before room for the checksum is added, since a PNG length counts the data alone; four
    // bytes more would throw the reader off the next chunk.
    const auto length = static_cast<std::uint32_t>(chunk.size() - 8);
    store32(chunk.data(), length, ByteOrder::Big);
    std::memcpy(chunk.data() + 4, "tEXt", 4);
    chunk.resize(chunk.size() + 4);
    // The search finds the type, and the chunk starts four bytes earlier with its length. IEND
    // ends a PNG, so the new chunk has to go in front of it.
    const std::size_t iend = find(png, "IEND") - 4;
    png.insert(png.begin() + static_cast<std::ptrdiff_t>(iend), chunk.begin(), chunk.end());
    // After the insertion this offset is where the new chunk starts, no longer IEND.
    setCrc(png, iend);
    auto decoded = decodePng(MemoryFile(png), {}, RunContext::inlineOnly());
    ASSERT_TRUE(decoded) << message(decoded.error());
    EXPECT_EQ(decoded.value().metadata.iptc, iptc);
}

// Points the EXIF block's first directory (JPEG, PNG) or the file's EXIF
// directory link (TIFF) past the end, or fills the PNG's block with noise.
enum class Damage { FirstDirectoryOutside, Noise, ExifLinkOutside };

// Changes only the bytes in memory, leaving the fixture file as it was. For a TIFF the kind of
// damage is not consulted: the link is always the part that is changed.
void damage(std::vector<std::uint8_t>& bytes, const Format& format, Damage how) {
    const std::string name = format.name;
    if (format.tiff) {
        const MemoryFile file(bytes);
        const auto view = metadata::TiffView::open(file);
        ASSERT_TRUE(view);
        std::size_t budget = 1 << 20;
        const auto ifd0 = view->directory(view->firstDirectory(), budget);
        ASSERT_TRUE(ifd0);
        const metadata::TiffEntry* link = ifd0->find(metadata::kTagExifIfd);
        ASSERT_TRUE(link);
        // A TIFF entry is 12 bytes: tag, type, count, then at byte 8 the value, here the offset of
        // the EXIF directory. It is written in the file's own byte order, so it reads as a huge
        // offset far past the end of this small file.
        store32(&bytes[link->at + 8], 0x7FFFFFF0, view->order());
        return;
    }
    // The TIFF structure starts after the six-byte "Exif" marker in a JPEG and after the four-byte
    // chunk type in a PNG. The explicit length 6 keeps the two zero bytes in the search; without
    // it the text would end at the first zero.
    const std::size_t block =
        name == "jpg" ? find(bytes, std::string_view("Exif\0\0", 6)) + 6 : find(bytes, "eXIf") + 4;
    ASSERT_LT(block, bytes.size());
    // Sixteen bytes cover the whole 8-byte TIFF header, so even the byte order mark is gone.
    if (how == Damage::Noise) {
        std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(block),
                  bytes.begin() + static_cast<std::ptrdiff_t>(block + 16), 0x5A);
    } else {
        // The header starts with "MM" for big-endian or "II" for little-endian, and bytes 4 to 7
        // hold the offset of the first directory. The false offset must use the same order to come
        // out as the intended value.
        const auto order = bytes[block] == 'M' ? ByteOrder::Big : ByteOrder::Little;
        store32(&bytes[block + 4], 0x7FFFFFF0, order);
    }
    if (name == "png") {
        // The chunk starts eight bytes before its data. With a stale checksum the chunk could be
        // refused for that reason, and the damaged directory would never be reached.
        setCrc(bytes, block - 8);
    }
}

TEST(Metadata, DamagedExifIsDroppedAndThePictureStillConverts) {
    struct DamageCase {
        const Format* source;
        Damage how;
        bool keepsImageTags;  // a TIFF's own first directory is fine
    };
    // In the JPEG and PNG cases the whole EXIF block becomes unreachable, Make included. In the
    // TIFF case only the linked directory is lost, so Make in the first directory has to survive.
    const DamageCase cases[] = {
        {&kSources[0], Damage::FirstDirectoryOutside, false},
        {&kSources[1], Damage::FirstDirectoryOutside, false},
        {&kSources[1], Damage::Noise, false},
        {&kSources[2], Damage::ExifLinkOutside, true},
    };
    test::TempDir dir;
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(std::string(c.source->name) + " damage " + std::to_string(int(c.how)));
        // Made afresh for each case, so the second PNG case does not inherit the damage of the
        // first.
        const auto source = makeSource(dir, *c.source, 1, false);
        auto bytes = test::readFile(source);
        damage(bytes, *c.source, c.how);
        auto decoded = c.source->decode(MemoryFile(bytes), {}, RunContext::inlineOnly());
        ASSERT_TRUE(decoded) << message(decoded.error());
        EXPECT_EQ(decoded.value().width, 64);
        for (const Format& to : kResults) {
            SCOPED_TRACE(to.name);
            const auto result = dir.file(std::string("damaged-") + to.name + to.extension);
            ASSERT_TRUE(to.encode(decoded.value(), {}, result.string(), RunContext::inlineOnly()));
            const Fields got = readFields(result);
            EXPECT_EQ(got.count("ExifIFD:DateTimeOriginal"), 0u);
            EXPECT_EQ(got.count("IFD0:Make"), c.keepsImageTags ? 1u : 0u);
            // XMP and IPTC are stored apart from EXIF, so damage to the EXIF must not take them
            // along.
            EXPECT_EQ(got.count("XMP-dc:Title"), 1u);
            EXPECT_EQ(got.count("IPTC:City"), 1u);
        }
    }
}

// A block goes only where it fits: JPEG markers hold 64 KiB, and no block of
// more than 4 MiB is read back from any file.
TEST(Metadata, BlocksTooLargeForTheirPlaceAreLeftOutAndThePictureKept) {
    const std::string head = "<x:xmpmeta xmlns:x='adobe:ns:meta/'>";
    // 100,000 spaces put the packet over a JPEG marker's 64 KiB but far below the 4 MiB read
    // limit, so JPEG alone has to leave it out.
    std::string packet = head + std::string(100'000, ' ') + "</x:xmpmeta>";
    Image image = test::makePattern(16, 8, PixelFormat::RGB8);
    image.metadata.xmp.assign(packet.begin(), packet.end());
    // A small block beside the large one shows that blocks are dropped one by one, not all
    // together.
    image.metadata.iptc = {0x1C, 2, 90, 0, 5, 'B', 'r', 'e', 's', 't'};
    test::TempDir dir;
    for (const Format& to : kResults) {
        const auto path = dir.file(std::string("large-") + to.name + to.extension);
        ASSERT_TRUE(to.encode(image, {}, path.string(), RunContext::inlineOnly())) << to.name;
        const auto bytes = test::readFile(path);
        auto back = to.decode(MemoryFile(bytes), {}, RunContext::inlineOnly());
        ASSERT_TRUE(back) << to.name;
        EXPECT_EQ(back.value().width, 16);
        const bool fits = std::string(to.name) != "jpg";
        EXPECT_EQ(back.value().metadata.xmp,
                  fits ? image.metadata.xmp : std::vector<std::uint8_t>{})
            << to.name;
        EXPECT_EQ(back.value().metadata.iptc, image.metadata.iptc) << to.name;
    }
    // One byte over the limit. The encoder must still succeed and the XMP must be missing on
    // reading; the test does not settle which side drops it.
    image.metadata.xmp.resize(metadata::kMaxBlockBytes + 1, ' ');
    const auto path = dir.file("huge.png");
    ASSERT_TRUE(encodePng(image, {}, path.string(), RunContext::inlineOnly()));
    const auto bytes = test::readFile(path);
    auto back = decodePng(MemoryFile(bytes), {}, RunContext::inlineOnly());
    ASSERT_TRUE(back);
    EXPECT_TRUE(back.value().metadata.xmp.empty());
    EXPECT_EQ(back.value().metadata.iptc, image.metadata.iptc);
}

// Formats without a place for metadata write the same bytes with or without it.
TEST(Metadata, FormatsWithoutMetadataWriteTheSameBytes) {
    const struct {
        const char* name;
        EncodeFn encode;
    } formats[] = {{"bmp", encodeBmp},
                   {"pcx", encodePcx},
                   {"tga", encodeTga},
                   {"tgaRle", encodeTgaRle},
                   {"gif", encodeGif}};
    test::TempDir dir;
    const auto source = makeSource(dir, kSources[0], 6, false);
    const auto bytes = test::readFile(source);
    auto decoded = decodeJpeg(MemoryFile(bytes), {}, RunContext::inlineOnly());
    ASSERT_TRUE(decoded);
    // If the source carried no metadata, both outputs would be equal anyway and the comparison
    // would prove nothing.
    ASSERT_FALSE(decoded.value().metadata.exif.empty());
    // A copy with the same pixels and its metadata emptied, so metadata is the only difference
    // between the two inputs.
    Image bare = decoded.value();
    bare.metadata = {};
    for (const auto& f : formats) {
        const auto with = dir.file(std::string("with.") + f.name);
        const auto without = dir.file(std::string("without.") + f.name);
        ASSERT_TRUE(f.encode(decoded.value(), {}, with.string(), RunContext::inlineOnly()));
        ASSERT_TRUE(f.encode(bare, {}, without.string(), RunContext::inlineOnly()));
        EXPECT_EQ(test::readFile(with), test::readFile(without)) << f.name;
    }
}

}  // namespace
}  // namespace convertimg
