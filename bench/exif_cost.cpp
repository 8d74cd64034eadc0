// What making an EXIF block true to new pixels costs, with our own code and
// with exiv2, and how each takes hostile blocks. Not a test.
//
//   g++ -O2 -std=c++20 -I convertimg bench/exif_cost.cpp \
//       build/convertimg/metadata/libconvertimg_metadata.a \
//       build/convertimg/core/libconvertimg_core.a $(pkg-config --cflags --libs exiv2) -o
//       /tmp/exif_cost
//   /tmp/exif_cost time PHOTO.jpg...        # per block: ours and exiv2's decode, edit, encode
//   /tmp/exif_cost hostile FILE...          # blocks (such as a fuzzing corpus): exceptions,
//   crashes
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <exiv2/exiv2.hpp>
#include <sys/wait.h>
#include <unistd.h>

#include "convertimg/metadata/Exif.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A file that cannot be opened gives an empty vector, the same as an empty file.
Bytes readAll(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The TIFF structure of a JPEG's first APP1 "Exif" segment.
Bytes jpegExif(const Bytes& jpeg) {
    // Starts after the two bytes of the start marker and walks from segment to segment; the size
    // test keeps the marker and length bytes readable, and a byte other than 0xFF ends the walk.
    for (std::size_t at = 2; at + 4 <= jpeg.size() && jpeg[at] == 0xFF;) {
        // Big-endian, and it counts its own two bytes but not the marker's: bytes 01 02 give 258,
        // so the segment ends at `at` + 260.
        const std::size_t length = std::size_t{jpeg[at + 2]} << 8 | jpeg[at + 3];
        // More than 8 means two length bytes, six of signature and at least one of TIFF data; the
        // bounds are tested before memcmp reads.
        if (jpeg[at + 1] == 0xE1 && length > 8 && at + 2 + length <= jpeg.size() &&
            std::memcmp(&jpeg[at + 4], "Exif\0\0", 6) == 0)
            return Bytes(jpeg.begin() + at + 10, jpeg.begin() + at + 2 + length);
        // Even a length of 0 moves on by two bytes, so the loop ends on any input.
        at += 2 + length;
    }
    return {};
}

// Exiv2's exceptions pass through to the caller, and the hostile mode counts them. The block is
// written big-endian whatever order it came in.
Bytes exiv2Edit(const Bytes& block, int width, int height) {
    Exiv2::ExifData data;
    Exiv2::ExifParser::decode(data, block.data(), static_cast<std::uint32_t>(block.size()));
    data["Exif.Image.Orientation"] = std::uint16_t{1};
    data["Exif.Photo.PixelXDimension"] = static_cast<std::uint32_t>(width);
    data["Exif.Photo.PixelYDimension"] = static_cast<std::uint32_t>(height);
    Exiv2::Blob out;
    Exiv2::ExifParser::encode(out, Exiv2::bigEndian, data);
    return Bytes(out.begin(), out.end());
}

// Mean time of one call, over `rounds` calls in a row on the steady clock.
template <typename F>
double microseconds(F f, int rounds) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) {
        f();
    }
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
               .count() /
           rounds;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        return 2;
    }
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    const std::string mode = argv[1];
    if (mode == "time") {
        for (int i = 2; i < argc; ++i) {
            const Bytes block = jpegExif(readAll(argv[i]));
            if (block.empty()) {
                continue;
            }
            constexpr int kRounds = 2000;
            // Takes the size of each result and is printed at the end, so that the timed work has
            // a visible use and cannot be optimised away.
            std::size_t sink = 0;
            const double ours = microseconds(
                [&] { sink += convertimg::metadata::exifForPixels(block, 640, 480, false).size(); },
                kRounds);
            const double theirs =
                microseconds([&] { sink += exiv2Edit(block, 640, 480).size(); }, kRounds);
            std::printf("%s: %zu bytes, ours %.1f us, exiv2 %.1f us (%zu)\n", argv[i], block.size(),
                        ours, theirs, sink % 2);
        }
        return 0;
    }
    int kept = 0, dropped = 0, thrown = 0, crashed = 0;
    for (int i = 2; i < argc; ++i) {
        // Here the whole file is the block; no JPEG segment is looked for.
        const Bytes block = readAll(argv[i]);
        // Ours runs in this process with no try around it, so a crash or an exception there ends
        // the whole run.
        if (convertimg::metadata::exifForPixels(block, 640, 480, false).empty()) {
            ++dropped;
        } else {
            ++kept;
        }
        // Exiv2 gets a child for each block: a signal kills only the child, and the count goes on.
        const pid_t child = fork();
        if (child == 0) {
            try {
                exiv2Edit(block, 640, 480);
            } catch (...) {
                // _exit, not exit: the child must not flush the output buffers or run the exit
                // handlers it copied from the parent.
                _exit(1);
            }
            _exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        // A child that exits with 0 took the block without throwing and is counted in neither
        // total.
        if (WIFSIGNALED(status)) {
            ++crashed;
        } else if (WEXITSTATUS(status) == 1) {
            ++thrown;
        }
    }
    std::printf("%d blocks: ours kept %d, dropped %d; exiv2 threw on %d, crashed on %d\n", argc - 2,
                kept, dropped, thrown, crashed);
    return 0;
}
