// The EXIF block made true to new pixels, and refused whole when damaged.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "convertimg/metadata/Exif.h"
#include "convertimg/metadata/TiffStructure.h"

namespace convertimg::metadata {
namespace {

constexpr std::uint16_t kTagMake = 0x010F;
constexpr std::uint16_t kTagMakerNote = 0x927C;
constexpr std::uint16_t kTypeAscii = 2;

TiffEntry text(std::uint16_t tag, std::string_view s) {
    std::vector<std::uint8_t> bytes(s.begin(), s.end());
    // The closing NUL counts as part of the value: "Acme" takes 5 bytes and is stored outside its
    // entry, while "N" takes 2 and stays inside.
    bytes.push_back(0);
    return bytesEntry(tag, kTypeAscii, bytes);
}

// The order must be the one later given to add() as valueOrder, since the bytes are stored ready
// made.
TiffEntry shortEntry(std::uint16_t tag, std::uint16_t value, ByteOrder order) {
    std::uint8_t bytes[2];
    store16(bytes, value, order);
    return bytesEntry(tag, kTypeShort, bytes);
}

// A camera's block: IFD0 (make, orientation 6), EXIF directory (pixel
// dimensions, a maker note), GPS directory, and a thumbnail directory with its
// picture last.
struct Camera {
    std::vector<std::uint8_t> block;
    // Both offsets count from the start of block, so tests can patch or compare at them directly.
    std::uint32_t ifd0 = 0;
    std::uint32_t ifd1 = 0;
};

// Built from the leaves up: the EXIF and GPS directories are written first because IFD0 stores
// their offsets. The thumbnail directory comes after IFD0, so that link has to be patched in at
// the end.
Camera cameraBlock(ByteOrder order) {
    TiffWriter w(order, 0);
    w.header();
    TiffDirectory exif;
    exif.entries = {shortEntry(kTagPixelWidth, 64, order), shortEntry(kTagPixelHeight, 48, order),
                    text(kTagMakerNote, "maker note, offsets of its own")};
    const auto exifAt = w.add(exif, order);
    TiffDirectory gps;
    gps.entries = {text(1, "N")};
    const auto gpsAt = w.add(gps, order);
    TiffDirectory ifd0;
    ifd0.entries = {text(kTagMake, "Acme"), shortEntry(kTagOrientation, 6, order),
                    linkEntry(kTagExifIfd, *exifAt, order), linkEntry(kTagGpsIfd, *gpsAt, order)};
    Camera c;
    c.ifd0 = *w.add(ifd0, order);
    w.setFirst(c.ifd0);
    c.block = w.bytes();
    // Evens the length here so that the second writer, whose base is this length, adds no padding
    // of its own and ifd1 is where its directory starts.
    if (c.block.size() % 2) {
        c.block.push_back(0);
    }
    c.ifd1 = static_cast<std::uint32_t>(c.block.size());
    // The entry count, two entries and the link take 2 + 24 + 4 = 30 bytes. Both values are LONGs
    // held in their entries, so the picture follows directly.
    const std::uint32_t thumbnailAt = c.ifd1 + 2 + 2 * 12 + 4;
    TiffDirectory ifd1;
    ifd1.entries = {linkEntry(kTagThumbnailOffset, thumbnailAt, order),
                    linkEntry(kTagThumbnailBytes, 10, order)};
    TiffWriter tail(order, c.ifd1);
    tail.add(ifd1, order);
    c.block.insert(c.block.end(), tail.bytes().begin(), tail.bytes().end());
    c.block.insert(c.block.end(), 10, 0xD8);  // the thumbnail
    // IFD0 has four entries, so its link lies 2 + 48 = 50 bytes in; adding an entry above means
    // changing the 4 here.
    store32(c.block.data() + c.ifd0 + 2 + 4 * 12, c.ifd1, order);
    return c;
}

struct Read {
    TiffDirectory ifd0;
    TiffDirectory exif;
};

// Expects a block with an EXIF link: value() throws when a directory cannot be read, and the
// link's number is dereferenced untested.
Read readBack(const std::vector<std::uint8_t>& block) {
    const MemoryFile file(block);
    const auto view = TiffView::open(file);
    EXPECT_TRUE(view);
    // One budget serves both directories, so their values together may take no more bytes than the
    // block has.
    std::size_t budget = block.size();
    Read r;
    r.ifd0 = view->directory(view->firstDirectory(), budget).value();
    r.exif = view->directory(*r.ifd0.number(kTagExifIfd, view->order()), budget).value();
    return r;
}

TEST(ExifForPixels, UprightWithTheResultsDimensionsInBothByteOrders) {
    const struct {
        ByteOrder order;
        int width, height;
    } cases[] = {
        {ByteOrder::Little, 48, 64},
        {ByteOrder::Big, 48, 64},
        {ByteOrder::Big, 70000, 3},  // past a SHORT: written as a LONG
        {ByteOrder::Little, 3, 70000},
    };
    for (const auto& c : cases) {
        const Camera camera = cameraBlock(c.order);
        const auto out = exifForPixels(camera.block, c.width, c.height, false);
        // Equal size holds even for 70000, because a LONG still fits in the 4 value bytes where
        // the SHORT was.
        ASSERT_EQ(out.size(), camera.block.size());
        EXPECT_EQ(exifOrientation(camera.block), 6);
        EXPECT_EQ(exifOrientation(out), 1);
        const Read r = readBack(out);
        EXPECT_EQ(r.exif.number(kTagPixelWidth, c.order), static_cast<std::uint32_t>(c.width));
        EXPECT_EQ(r.exif.number(kTagPixelHeight, c.order), static_cast<std::uint32_t>(c.height));
        // Only the side above 65535 becomes a LONG; with 70000 by 3 the height does not affect the
        // width's type.
        EXPECT_EQ(r.exif.find(kTagPixelWidth)->type, c.width > 0xFFFF ? kTypeLong : kTypeShort);
        // Nothing moved: the maker note and the thumbnail are where they were.
        const Read before = readBack(camera.block);
        EXPECT_EQ(r.exif.find(kTagMakerNote)->value, before.exif.find(kTagMakerNote)->value);
        EXPECT_EQ(r.ifd0.next, camera.ifd1);
        // Compares everything from the thumbnail directory to the end, picture included.
        EXPECT_EQ(std::vector(out.begin() + camera.ifd1, out.end()),
                  std::vector(camera.block.begin() + camera.ifd1, camera.block.end()));
    }
}

TEST(ExifForPixels, TurnedPixelsLoseTheThumbnail) {
    for (const ByteOrder order : {ByteOrder::Little, ByteOrder::Big}) {
        const Camera camera = cameraBlock(order);
        const auto out = exifForPixels(camera.block, 48, 64, true);
        EXPECT_EQ(readBack(out).ifd0.next, 0u);
        // Cut where the thumbnail directory began: nothing else lay after it.
        EXPECT_LE(out.size(), camera.ifd1);
        // Make is stored outside its entry, so this also shows that a value beyond the table
        // survives the cut.
        EXPECT_EQ(readBack(out).ifd0.find(kTagMake)->value,
                  readBack(camera.block).ifd0.find(kTagMake)->value);
    }
}

TEST(ExifForPixels, AThumbnailOutsideTheBlockIsDroppedAndTheRestKept) {
    Camera camera = cameraBlock(ByteOrder::Little);
    // Skips the entry count and the first 8 bytes of the first entry to reach its value, the
    // thumbnail's offset. 0x00FFFFFF is far past the end of this small block.
    store32(camera.block.data() + camera.ifd1 + 2 + 8, 0x00FFFFFF, ByteOrder::Little);
    // The pixels are not turned, so only the bad offset can be the reason for losing the
    // thumbnail.
    const auto out = exifForPixels(camera.block, 64, 48, false);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(readBack(out).ifd0.next, 0u);
    EXPECT_EQ(exifOrientation(out), 1);
}

TEST(ExifForPixels, DamagedBlocksAreDroppedWhole) {
    const ByteOrder order = ByteOrder::Big;
    const Camera good = cameraBlock(order);
    const Read parts = readBack(good.block);
    // at is where the 12-byte entry begins, so the cases below reach its count at + 4 and its
    // value or offset at + 8.
    const std::uint32_t makeEntry = parts.ifd0.find(kTagMake)->at;
    const std::uint32_t exifLink = parts.ifd0.find(kTagExifIfd)->at;
    const struct {
        const char* name;
        void (*spoil)(std::vector<std::uint8_t>&, std::uint32_t makeEntry, std::uint32_t exifLink);
    } cases[] = {
        {"no byte-order mark", [](auto& b, auto, auto) { b[0] = 'X'; }},
        {"not 42", [](auto& b, auto, auto) { b[3] = 43; }},
        {"first directory past the end",
         [](auto& b, auto, auto) {
             // An offset equal to the size leaves no room even for the entry count.
             store32(b.data() + 4, static_cast<std::uint32_t>(b.size()), ByteOrder::Big);
         }},
        {"first directory inside the header",
         [](auto& b, auto, auto) { store32(b.data() + 4, 2, ByteOrder::Big); }},
        {"entry count past the end",
         [](auto& b, auto, auto) {
             // 65535 entries would need 786420 bytes of table, far more than the block has.
             store16(b.data() + load32(b.data() + 4, ByteOrder::Big), 0xFFFF, ByteOrder::Big);
         }},
        {"value past the end",
         [](auto& b, std::uint32_t make, auto) {
             store32(b.data() + make + 8, 0xFFFFFFF0, ByteOrder::Big);
         }},
        {"value count past the end",
         [](auto& b, std::uint32_t make, auto) {
             // The offset stays good here, so the refusal has to come from the length alone.
             store32(b.data() + make + 4, 0x7FFFFFFF, ByteOrder::Big);
         }},
        {"EXIF link past the end",
         [](auto& b, auto, std::uint32_t link) {
             store32(b.data() + link + 8, 0x10000, ByteOrder::Big);
         }},
        {"EXIF link to the first directory itself",
         [](auto& b, auto, std::uint32_t link) {
             // This target is a readable directory that TiffView::directory() accepts by itself,
             // so the caller has to notice the loop.
             store32(b.data() + link + 8, load32(b.data() + 4, ByteOrder::Big), ByteOrder::Big);
         }},
        {"cut short", [](auto& b, auto, auto) { b.resize(40); }},
        {"header only", [](auto& b, auto, auto) { b.resize(8); }},
    };
    for (const auto& c : cases) {
        // Each case spoils a fresh copy, so the damage does not add up.
        std::vector<std::uint8_t> block = good.block;
        c.spoil(block, makeEntry, exifLink);
        EXPECT_TRUE(exifForPixels(block, 64, 48, false).empty()) << c.name;
    }
    std::vector<std::uint8_t> huge = good.block;
    // Only zeros are appended and every offset stays good, so the length alone is what gets the
    // block refused.
    huge.resize(kMaxBlockBytes + 1);
    EXPECT_TRUE(exifForPixels(huge, 64, 48, false).empty());
}

TEST(ExifDirectories, LayoutTagsStayWithTheFileAndTheBlockIsRebuiltWhole) {
    for (const ByteOrder order : {ByteOrder::Little, ByteOrder::Big}) {
        const Camera camera = cameraBlock(order);
        const auto parts = exifDirectories(camera.block);
        ASSERT_TRUE(parts);
        EXPECT_TRUE(parts->image.find(kTagMake));
        EXPECT_FALSE(parts->image.find(kTagOrientation));
        // Links and orientation are left out of the image directory, since offsets from the old
        // block would be wrong in a new layout.
        EXPECT_FALSE(parts->image.find(kTagExifIfd));
        ASSERT_TRUE(parts->exif && parts->gps);
        // The camera block has no such directory, so its absence must be reported and not an empty
        // one.
        EXPECT_FALSE(parts->interop);
        // Laid out again as a block of its own, it reads back the same.
        const auto rebuilt = exifBlock(*parts);
        // Compared by value and not byte for byte, since a new layout may put the directories at
        // other offsets.
        const Read r = readBack(rebuilt);
        EXPECT_EQ(r.ifd0.find(kTagMake)->value, readBack(camera.block).ifd0.find(kTagMake)->value);
        EXPECT_EQ(r.exif.find(kTagMakerNote)->value, parts->exif->find(kTagMakerNote)->value);
        // Read in the camera's own order, so the rebuilt block has to keep that order as well.
        EXPECT_EQ(r.exif.number(kTagPixelWidth, order), 64u);
    }
}

}  // namespace
}  // namespace convertimg::metadata
