#pragma once

// The JPEG quality a user gets without choosing one: the encoder's default,
// the converter's without /Fact and the window's slider at its start. Header
// only, so that the window can use it without linking the converter.
namespace convertimg {

inline constexpr int kDefaultJpegQuality = 80;

}  // namespace convertimg
