#include "convertimg/batch/Wildcard.h"

#include <algorithm>
#include <cerrno>
#include <memory>

#include <dirent.h>

#include "convertimg/batch/PathNames.h"
#include "convertimg/batch/TemporaryName.h"

namespace convertimg {

namespace {

// Length of the UTF-8 character at s[i] (1 for a stray byte).
std::size_t charLength(std::string_view s, std::size_t i) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t n = c < 0xC0 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    n = std::min(n, s.size() - i);
    for (std::size_t k = 1; k < n; ++k) {
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) {
            return 1;
        }
    }
    return n;
}

}  // namespace

bool hasWildcard(std::string_view text) {
    return text.find_first_of("*?") != std::string_view::npos;
}

bool matchesWildcard(std::string_view pattern, std::string_view name) {
    const std::string p = foldCase(pattern);
    const std::string n = foldCase(name);
    // Greedy with one backtrack point: the last '*' seen.
    std::size_t pi = 0, ni = 0;
    std::size_t starP = std::string::npos, starN = 0;
    while (ni < n.size()) {
        if (pi < p.size() && p[pi] == '*') {
            starP = pi++;
            starN = ni;
        } else if (pi < p.size() && p[pi] == '?') {
            ++pi;
            ni += charLength(n, ni);
        } else if (pi < p.size() && p[pi] == n[ni]) {
            ++pi;
            ++ni;
        } else if (starP != std::string::npos) {
            pi = starP + 1;
            starN += charLength(n, starN);
            ni = starN;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == '*') {
        ++pi;
    }
    return pi == p.size();
}

Result<std::vector<std::string>> expandSource(const std::string& source) {
    const std::string_view pattern = fileNameOf(source);
    if (!hasWildcard(pattern)) {
        return std::vector<std::string>{source};
    }

    const std::string folder = folderOf(source);
    const bool bare = folder == "." && source.find('/') == std::string::npos;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), &::closedir);
    if (!dir) {
        return fail(ErrorCode::ReadFailed, "dossier " + folder + " : " + systemReason(errno));
    }

    // Every name that matches is a source, as one named alone would be: a
    // folder, a dangling link or a link loop is reported by its conversion.
    // Only our own temporary files, which may be there mid-run, never are.
    std::vector<std::string> files;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == ".." || isTemporaryName(name) ||
            !matchesWildcard(pattern, name)) {
            continue;
        }
        files.push_back(bare ? std::string(name)
                             : (folder == "/" ? "/" : folder + "/") + std::string(name));
    }
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace convertimg
