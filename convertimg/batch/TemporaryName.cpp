/*
 * Builds and recognises the hidden names results are written under. The two functions must agree
 * on the form: what one draws, the other has to accept, or leftovers would never be removed.
 */
#include "convertimg/batch/TemporaryName.h"

#include <random>

#include "convertimg/batch/FormatRegistry.h"
#include "convertimg/batch/PathNames.h"

namespace convertimg {

namespace {
// Leaves room in a 255-byte name for the dot, the random part and ".tmp".
constexpr std::size_t kMaxNameInTemp = 200;
constexpr std::string_view kSuffix = ".tmp";
constexpr std::size_t kRandom = 6;
constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

bool isRandomPart(std::string_view text) {
    return text.find_first_not_of(kAlphabet) == std::string_view::npos;
}

std::string randomPart() {
    // One generator a thread, seeded at its first draw, so that workers need no lock.
    thread_local std::mt19937_64 random{std::random_device{}()};
    std::string part(kRandom, ' ');
    for (char& c : part) {
        c = kAlphabet[random() % kAlphabet.size()];
    }
    return part;
}
}  // namespace

std::string drawTemporaryName(const std::string& resultPath) {
    const std::string folder = folderOf(resultPath);
    std::string_view name = fileNameOf(resultPath);
    // The end is kept because isTemporaryName looks for the extension there. The longest name is
    // then 200 + 1 + 1 + 6 + 4 = 212 bytes.
    if (name.size() > kMaxNameInTemp) {
        name.remove_prefix(name.size() - kMaxNameInTemp);
    }
    return (folder == "/" ? "/" : folder + "/") + "." + std::string(name) + "." + randomPart() +
           std::string(kSuffix);
}

// Peels the name from its end: ".a.jpg.Ab3dE9.tmp" loses ".tmp", "Ab3dE9", then both outer dots,
// leaving "a.jpg". The length test, 14 at least, comes first because the cuts below rely on it.
bool isTemporaryName(std::string_view name) {
    // "." NAME.EXT "." random ".tmp", with at least one character before EXT.
    if (name.size() < 1 + 2 + 1 + kRandom + kSuffix.size() || name[0] != '.' ||
        !name.ends_with(kSuffix)) {
        return false;
    }
    name.remove_suffix(kSuffix.size());
    if (!isRandomPart(name.substr(name.size() - kRandom))) {
        return false;
    }
    name.remove_suffix(kRandom);
    if (name.back() != '.') {
        return false;
    }
    name.remove_suffix(1);
    name.remove_prefix(1);
    for (const WriteFormat& format : writeFormats()) {
        if (name.size() > format.extension.size() && name.ends_with(format.extension)) {
            return true;
        }
    }
    return false;
}

}  // namespace convertimg
