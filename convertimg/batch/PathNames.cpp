/*
 * Splits paths and folds case by text alone, without asking the file system. The views returned
 * point into the caller's path, which must outlive them.
 */
#include "convertimg/batch/PathNames.h"

namespace convertimg {

std::string_view fileNameOf(std::string_view path) {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string folderOf(std::string_view path) {
    const auto slash = path.rfind('/');
    if (slash == std::string_view::npos) {
        return ".";
    }
    // Cutting before this slash would leave an empty folder for "/a".
    if (slash == 0) {
        return "/";
    }
    return std::string(path.substr(0, slash));
}

std::string_view extensionOf(std::string_view path) {
    const std::string_view name = fileNameOf(path);
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) {
        return {};
    }
    return name.substr(dot);
}

std::string_view stemOf(std::string_view path) {
    const std::string_view name = fileNameOf(path);
    // "b.c.bmp" has 7 characters, less 4 for ".bmp", leaving "b.c".
    return name.substr(0, name.size() - extensionOf(name).size());
}

std::string foldCase(std::string_view text) {
    std::string out(text);
    for (std::size_t i = 0; i < out.size(); ++i) {
        auto c = static_cast<unsigned char>(out[i]);
        if (c >= 'A' && c <= 'Z') {
            out[i] = static_cast<char>(c + 32);
        } else if (c == 0xC3 && i + 1 < out.size()) {
            // U+00C0..U+00DE (but not U+00D7, the multiplication sign) are capitals.
            auto next = static_cast<unsigned char>(out[i + 1]);
            // À is C3 80 and becomes C3 A0, which is à.
            if (next >= 0x80 && next <= 0x9E && next != 0x97) {
                out[i + 1] = static_cast<char>(next + 32);
            }
            // The second byte is dealt with, so the loop passes over it.
            ++i;
        }
    }
    return out;
}

}  // namespace convertimg
