#pragma once

#include <string>
#include <string_view>

// French for what the C libraries report, in place of their English texts.
// Each returns an empty text for a report it has no words for: the caller's
// own French words ("données JPEG endommagées") then stand alone, so that no
// English ever reaches a person.
namespace convertimg::detail {

// libjpeg's message code and its first two integer parameters.
std::string jpegReason(int messageCode, int first, int second);
// libspng's error code.
std::string spngReason(int code);
// giflib's error code.
std::string gifReason(int code);
// libtiff's error or warning text.
std::string tiffReason(std::string_view text);

// "doing (reason)", or doing alone without a reason.
std::string withReason(std::string_view doing, const std::string& reason);

}  // namespace convertimg::detail
