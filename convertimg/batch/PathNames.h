#pragma once

#include <string>
#include <string_view>

namespace convertimg {

// The last component of a path ("/a/b.c.bmp" -> "b.c.bmp").
std::string_view fileNameOf(std::string_view path);
// The folder part, without the trailing slash; "." when there is none, "/" at the root.
std::string folderOf(std::string_view path);
// The extension of the last component with its dot (".bmp"), empty when none.
// A leading dot (".profile") starts no extension.
std::string_view extensionOf(std::string_view path);
// The last component without its extension ("b.c").
std::string_view stemOf(std::string_view path);
// Lower case for ASCII and the Latin-1 letters of UTF-8 (À -> à), so that names
// compare as they do on a case-insensitive file system.
std::string foldCase(std::string_view text);

}  // namespace convertimg
