#pragma once

#include <array>

#include "convertimg/core/JpegQuality.h"

namespace frontend {

inline constexpr const char* kSingleMode = "Option23";  // " Monoconversion"
inline constexpr const char* kFolderMode = "Option24";  // " Multiconversion"
inline constexpr const char* kDitherYes = "Option25";   // " Oui"
inline constexpr const char* kDitherNo = "Option26";    // "Non"

// Selected at every start: read Bmp, write Jpg, folder mode, no dither.
inline constexpr std::array<const char*, 4> kDefaultOptions{"Option1", "Option17", kFolderMode,
                                                            kDitherNo};
inline constexpr int kDefaultQuality = convertimg::kDefaultJpegQuality;

inline constexpr const char* kResultFolder = "C:\\Windows\\Temp\\Pelvar";
inline constexpr const char* kStagingFolder = "C:\\Windows\\Temp\\Tempo";

}  // namespace frontend
