/*
 * Finds English words in a message by cutting it into runs of letters, lower-casing each run and
 * comparing it whole with a fixed list. Bytes from 0x80 up are taken as parts of accented letters,
 * and a run that touches one is never compared.
 */
#include "convertimg/testsupport/FrenchText.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <string_view>

namespace convertimg::test {

namespace {

// Words of libjpeg's, libspng's, giflib's and libtiff's messages, lower case.
constexpr std::string_view kEnglish[] = {
    "aborted",   "at",       "bad",        "bit",          "bytes",     "can",  "checksum",
    "chunk",     "col",      "color",      "corrupt",      "count",     "data", "decoding",
    "defective", "depth",    "descriptor", "detected",     "directory", "end",  "enough",
    "error",     "expected", "failed",     "file",         "floating",  "from", "given",
    "got",       "handle",   "incorrect",  "inconsistent", "invalid",   "is",   "not",
    "of",        "offset",   "premature",  "read",         "record",    "row",  "samples",
    "scanline",  "screen",   "sequence",   "sorry",        "stream",    "the",  "tile",
    "with",      "wrong"};

}  // namespace

std::string englishWordIn(const std::string& text) {
    std::string word;
    // Goes one step past the end, so that a word closing the text is compared too: "bad" is looked
    // up at i = 3.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        const bool letter = i < text.size() && std::isalpha(static_cast<unsigned char>(text[i]));
        if (letter) {
            word += static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
            continue;
        }
        // A word next to an accented letter is French ("été"), not one of these.
        const bool accented = i < text.size() && static_cast<unsigned char>(text[i]) >= 0x80;
        if (!word.empty() && !accented &&
            std::find(std::begin(kEnglish), std::end(kEnglish), word) != std::end(kEnglish)) {
            return word;
        }
        // Skips the rest of the accented word, or its tail would be compared as a word of its own.
        // In "défaut", "d" is dropped at the accent and "faut" is passed over.
        if (accented) {
            while (i < text.size() && (std::isalpha(static_cast<unsigned char>(text[i])) ||
                                       static_cast<unsigned char>(text[i]) >= 0x80)) {
                ++i;
            }
        }
        word.clear();
    }
    return {};
}

}  // namespace convertimg::test
