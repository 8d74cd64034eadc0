// Maker notes of the kinds cameras write (addressed from the TIFF header, with
// a TIFF header of their own, or from their own start), carried from a JPEG
// (and from a TIFF that exiftool gave them) into every result that holds EXIF,
// and read back by exiftool, the reference, field for field and without a warning.
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "convertimg/codecs/Codecs.h"
#include "convertimg/core/ByteOrder.h"
#include "convertimg/core/InputFile.h"
#include "convertimg/metadata/TiffStructure.h"
#include "convertimg/testsupport/ProgramRun.h"
#include "convertimg/testsupport/TestFiles.h"
#include "convertimg/testsupport/TestImages.h"

namespace convertimg {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct NoteEntry {
    std::uint16_t tag;
    std::uint16_t type;  // 2 ASCII, 3 SHORT, 4 LONG, 5 RATIONAL, 7 UNDEFINED
    std::uint32_t count;
    Bytes value;  // already in the note's byte order
};

Bytes text(std::string_view s, std::size_t size) {
    Bytes out(s.begin(), s.end());
    out.resize(size, 0);
    return out;
}

Bytes bigEndian32(std::initializer_list<std::uint32_t> values) {
    Bytes out;
    for (const std::uint32_t v : values) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            out.push_back(static_cast<std::uint8_t>(v >> shift));
        }
    }
    return out;
}

// `prefix`, then a directory of `entries` with its values after it; an
// out-of-line value at position p of the note is addressed as origin + p.
Bytes makerNote(std::string_view prefix, ByteOrder order, const std::vector<NoteEntry>& entries,
                std::int64_t origin) {
    Bytes note(prefix.begin(), prefix.end());
    const std::size_t dir = note.size();
    note.resize(dir + 2 + 12 * entries.size() + 4, 0);
    store16(&note[dir], static_cast<std::uint16_t>(entries.size()), order);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const NoteEntry& e = entries[i];
        std::uint8_t* p = &note[dir + 2 + 12 * i];
        store16(p, e.tag, order);
        store16(p + 2, e.type, order);
        store32(p + 4, e.count, order);
        if (e.value.size() <= 4) {
            std::memcpy(p + 8, e.value.data(), e.value.size());
            continue;
        }
        if (note.size() % 2) {
            note.push_back(0);
        }
        store32(&note[dir + 2 + 12 * i + 8], static_cast<std::uint32_t>(origin + note.size()),
                order);
        note.insert(note.end(), e.value.begin(), e.value.end());
    }
    return note;
}

// Canon: a plain directory addressed from the EXIF block's TIFF header, in its byte order.
Bytes canonNote(std::uint32_t at, ByteOrder order) {
    return makerNote({}, order,
                     {{0x0006, 2, 32, text("IMG:EOS ESSAI JPEG", 32)},
                      {0x0007, 2, 32, text("Firmware Version 1.2.3", 32)},
                      {0x0009, 2, 32, text("Ana Perez", 32)},
                      {0x0095, 2, 64, text("EF24-70mm f/2.8L II USM", 64)}},
                     at);
}

// Nikon type 3: its own TIFF header, big-endian, which its offsets count from.
Bytes nikonNote(std::uint32_t, ByteOrder) {
    const std::string_view head{"Nikon\0\x02\x10\0\0MM\0\x2a\0\0\0\x08", 18};
    return makerNote(head, ByteOrder::Big,
                     {{0x0001, 7, 4, text("0210", 4)},
                      {0x0004, 2, 8, text("FINE   ", 8)},
                      {0x0005, 2, 13, text("AUTO        ", 13)},
                      {0x0084, 5, 4, bigEndian32({24, 1, 70, 1, 28, 10, 28, 10})}},
                     -10);
}

// Olympus type 2: a signature and byte order, offsets from the note's start.
Bytes olympusNote(std::uint32_t, ByteOrder) {
    const std::string_view head{"OLYMPUS\0II\x03\0", 12};
    return makerNote(
        head, ByteOrder::Little,
        {{0x0207, 2, 6, text("D4029", 6)}, {0x0209, 7, 32, text("OLYMPUS DIGITAL CAMERA", 32)}}, 0);
}

// Panasonic: a signature, then a directory addressed from the TIFF header.
Bytes panasonicNote(std::uint32_t at, ByteOrder order) {
    const std::string_view head{"Panasonic\0\0\0", 12};
    return makerNote(head, order,
                     {{0x0002, 7, 4, text("0121", 4)},
                      {0x0025, 7, 16, text("F541303150123", 16)},
                      {0x0051, 2, 32, text("LUMIX G VARIO 12-32/F3.5-5.6", 32)}},
                     at);
}

struct Style {
    const char* name;
    const char* make;
    ByteOrder order;    // of the EXIF block
    const char* group;  // exiftool's group of the note's fields
    Bytes (*note)(std::uint32_t at, ByteOrder order);
    const char* field;  // one field the fixture must show
    const char* value;
};

const Style kStyles[] = {
    {"Canon", "Canon", ByteOrder::Little, "Canon", canonNote, "OwnerName", "Ana Perez"},
    // A big-endian note in the little-endian TIFF that libtiff writes.
    {"CanonBig", "Canon", ByteOrder::Big, "Canon", canonNote, "OwnerName", "Ana Perez"},
    {"Panasonic", "Panasonic", ByteOrder::Little, "Panasonic", panasonicNote, "LensType",
     "LUMIX G VARIO 12-32/F3.5-5.6"},
    {"Nikon", "NIKON CORPORATION", ByteOrder::Big, "Nikon", nikonNote, "Quality", "FINE"},
    {"Olympus", "OLYMPUS IMAGING CORP.", ByteOrder::Little, "Olympus", olympusNote, "CameraType",
     "D4029"},
};

// An EXIF block: Make in the first directory, the maker note in the EXIF
// directory, placed where `style` can address it.
Bytes exifWithNote(const Style& style) {
    const ByteOrder order = style.order;
    const auto layout = [&](const Bytes& note) {
        metadata::TiffWriter w(order, 0);
        w.header();
        metadata::TiffDirectory exif;
        exif.entries.push_back(metadata::bytesEntry(0x927C, metadata::kTypeUndefined, note));
        const auto exifAt = w.add(exif, order);
        metadata::TiffDirectory image;
        const std::string make = style.make;
        const Bytes makeBytes(make.c_str(), make.c_str() + make.size() + 1);
        image.entries.push_back(metadata::bytesEntry(0x010F, 2, makeBytes));
        image.entries.push_back(metadata::linkEntry(0x8769, *exifAt, order));
        w.setFirst(*w.add(image, order));
        return w.bytes();
    };
    // Laid out once to learn where the note goes, then again with it addressed there.
    Bytes block = layout(style.note(0, order));
    const MemoryFile file(block);
    const auto view = metadata::TiffView::open(file);
    std::size_t budget = block.size();
    const auto first = view->directory(view->firstDirectory(), budget);
    const auto exif = view->directory(*first->number(0x8769, order), budget);
    const std::uint32_t at = exif->find(0x927C)->valueAt;
    const Bytes note = style.note(at, order);
    std::memcpy(&block[at], note.data(), note.size());
    return block;
}

// A JPEG of our encoder with the block as its first APP1.
Bytes jpegWithExif(const test::TempDir& dir, const Bytes& exif) {
    const auto plain = dir.file("plain.jpg");
    EXPECT_TRUE(encodeJpeg(test::makePattern(24, 16, PixelFormat::RGB8), {}, plain.string(),
                           RunContext::inlineOnly()));
    Bytes jpeg = test::readFile(plain);
    Bytes app1 = {0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0};
    app1.insert(app1.end(), exif.begin(), exif.end());
    store16(&app1[2], static_cast<std::uint16_t>(app1.size() - 2), ByteOrder::Big);
    jpeg.insert(jpeg.begin() + 2, app1.begin(), app1.end());
    return jpeg;
}

struct Reading {
    std::map<std::string, std::string> fields;  // "Canon:OwnerName" -> "Ana Perez"
    std::vector<std::string> warnings;
};

// The maker note's fields as exiftool reads them, and every warning it gives.
Reading readNote(const std::filesystem::path& file, const Style& style) {
    std::string out;
    EXPECT_EQ(test::runProgram({"exiftool", "-args", "-G1", "-a", "-n", "-u", file.string()}, out),
              0)
        << out;
    Reading r;
    std::istringstream lines(out);
    const std::string group = std::string("-") + style.group + ":";
    for (std::string line; std::getline(lines, line);) {
        const auto equals = line.find('=');
        if (equals == std::string::npos) {
            continue;
        }
        if (line.rfind("-ExifTool:Warning=", 0) == 0) {
            r.warnings.push_back(line);
        }
        if (line.rfind(group, 0) == 0) {
            r.fields[line.substr(1, equals - 1)] = line.substr(equals + 1);
        }
    }
    return r;
}

struct Result {
    const char* name;
    const char* extension;
    EncodeFn encode;
};

const Result kResults[] = {
    {"jpg", ".jpg", encodeJpeg},       {"png", ".png", encodePng},
    {"tiff", ".tif", encodeTiff},      {"tifPck", ".tif", encodeTiffPackBits},
    {"tifLZW", ".tif", encodeTiffLzw},
};

bool run(const std::vector<std::string>& argv) {
    std::string out;
    const int code = test::runProgram(argv, out);
    EXPECT_EQ(code, 0) << out;
    return code == 0;
}

TEST(MakerNotes, EveryStyleReadsTheSameInEveryResultThatCarriesExif) {
    test::TempDir dir;
    for (const Style& style : kStyles) {
        // As the camera wrote it; rewritten by exiftool, which lays the EXIF out its
        // own way (giving Canon's note a footer with its position); and copied by
        // exiftool into a TIFF, whose offsets count from the file's start.
        const std::string name = style.name;
        const auto camera = dir.file(name + "-camera.jpg");
        const auto rewritten = dir.file(name + "-exiftool.jpg");
        const auto tiff = dir.file(name + "-exiftool.tif");
        test::writeFile(camera, jpegWithExif(dir, exifWithNote(style)));
        std::filesystem::copy_file(camera, rewritten);
        ASSERT_TRUE(run({"exiftool", "-q", "-overwrite_original", "-EXIF:Artist=Ana Perez",
                         rewritten.string()}));
        ASSERT_TRUE(encodeTiff(test::makePattern(24, 16, PixelFormat::RGB8), {}, tiff.string(),
                               RunContext::inlineOnly()));
        ASSERT_TRUE(run({"exiftool", "-q", "-overwrite_original", "-TagsFromFile", camera.string(),
                         "-Make", "-MakerNotes", tiff.string()}));
        const std::pair<std::filesystem::path, DecodeFn> sources[] = {
            {camera, decodeJpeg}, {rewritten, decodeJpeg}, {tiff, decodeTiff}};
        for (const auto& [path, decode] : sources) {
            const Reading source = readNote(path, style);
            SCOPED_TRACE(path.filename().string());
            ASSERT_TRUE(source.warnings.empty()) << source.warnings.front();
            const std::string field = std::string(style.group) + ":" + style.field;
            ASSERT_EQ(source.fields.count(field), 1u) << "the fixture lacks " << field;
            EXPECT_EQ(source.fields.at(field), style.value);

            const Bytes bytes = test::readFile(path);
            auto decoded = decode(MemoryFile(bytes), {}, RunContext::inlineOnly());
            ASSERT_TRUE(decoded) << message(decoded.error());
            for (const Result& to : kResults) {
                SCOPED_TRACE(to.name);
                const auto result = dir.file(std::string("result-") + to.name + to.extension);
                ASSERT_TRUE(
                    to.encode(decoded.value(), {}, result.string(), RunContext::inlineOnly()));
                const Reading got = readNote(result, style);
                EXPECT_EQ(got.warnings, std::vector<std::string>{});
                EXPECT_EQ(got.fields, source.fields);
            }
        }
    }
}

}  // namespace
}  // namespace convertimg
