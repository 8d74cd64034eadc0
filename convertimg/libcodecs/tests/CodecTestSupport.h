#pragma once

#include "core/Codec.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// Helpers shared by the codec tests: generated images, pixel comparison,
// files and outside programs.
namespace convertimg::testing {

std::vector<std::uint8_t> readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

// A fresh folder under the test's HOME, removed at the end.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::filesystem::path file(const std::string& name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

// A smooth pattern (every channel a different gradient, alpha from 0 to 255
// across the rows), so that a lossy codec keeps it close. With `stride` padding
// bytes and bottom-up storage when asked.
Image makePattern(int width, int height, PixelFormat format, bool bottomUp = false);

// Every pixel as straight RGBA, top row first.
std::vector<std::uint8_t> toRgba(const Image& image);
// Alpha flattened onto white, then opaque.
std::vector<std::uint8_t> flattenOnWhite(std::vector<std::uint8_t> rgba);
// Alpha cut at 128: below is fully transparent (colour zeroed), above opaque.
std::vector<std::uint8_t> thresholdAlpha(std::vector<std::uint8_t> rgba);
// Colour zeroed wherever alpha is 0, so that hidden colour does not count.
std::vector<std::uint8_t> hideTransparent(std::vector<std::uint8_t> rgba);

// Peak signal-to-noise ratio over RGBA bytes, in dB (infinity when equal).
// A profile of `bytes` bytes (at least a header's 128) whose header names the
// colour space, such as "RGB ", "GRAY" or "CMYK"; the rest is a fixed pattern.
std::vector<std::uint8_t> fakeIccProfile(std::size_t bytes, const char* colourSpace = "RGB ");

double psnr(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b);
std::size_t countColours(const std::vector<std::uint8_t>& rgba);
// Index and values of the first differing pixel, for failure messages.
std::string firstDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b);

// Runs a program (no shell) and returns its exit status; stdout and stderr
// land in `output`. -1 when it cannot be started.
int runProgram(const std::vector<std::string>& argv, std::string& output);

// The shared third-party suites, or an empty path when they are not beside the clone.
std::filesystem::path suitesRoot();

}  // namespace convertimg::testing
