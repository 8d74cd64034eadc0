/*
 * Turns a run's tally into the French text shown to the user: a progress line that fits a given
 * width, and the closing summary. Widths are counted in UTF-8 characters, one column each, and
 * cuts fall between characters. The progress line is built from the fixed parts first, and the
 * file name gets the columns left over. Nothing here keeps state between calls.
 */
#include "convertimg/progress/core/ProgressText.h"

#include <cmath>
#include <cstdio>

#include "convertimg/core/PrintableName.h"

namespace convertimg {

namespace {

// UTF-8 bytes after a character's first have the form 10xxxxxx; counting the others counts
// characters.
bool isContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

constexpr const char* kEllipsis = "…";

}  // namespace

std::string baseName(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

int displayWidth(const std::string& text) {
    int n = 0;
    for (const char c : text) {
        if (!isContinuation(static_cast<unsigned char>(c))) {
            ++n;
        }
    }
    return n;
}

std::string keepStart(const std::string& text, int columns) {
    if (columns <= 0) {
        return {};
    }
    int n = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The cut falls where the character after the last one kept begins: "été" in 2 columns
        // gives "ét", three bytes.
        if (!isContinuation(static_cast<unsigned char>(text[i])) && n++ == columns) {
            return text.substr(0, i);
        }
    }
    return text;
}

std::string keepEnd(const std::string& text, int columns) {
    if (columns <= 0) {
        return {};
    }
    if (displayWidth(text) <= columns) {
        return text;
    }
    // With one column keep would start at 0, the loop below would not stop on it and the whole
    // text would come back.
    if (columns == 1) {
        return kEllipsis;
    }
    int keep = columns - 1;  // one column for the ellipsis
    std::size_t i = text.size();
    while (i > 0) {
        --i;
        // Walks back to the first byte of the last character kept: "abcdef" in 4 columns gives
        // "…def".
        if (!isContinuation(static_cast<unsigned char>(text[i])) && --keep == 0) {
            break;
        }
    }
    return kEllipsis + text.substr(i);
}

std::string formatRate(double filesPerSecond) {
    // Written as a negation so that NaN is caught too.
    if (!(filesPerSecond > 0.0) || !std::isfinite(filesPerSecond)) {
        return "-- fichiers/s";
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", filesPerSecond);
    std::string text = buf;
    if (const auto dot = text.find('.'); dot != std::string::npos) {
        text[dot] = ',';
    }
    return text + " fichiers/s";
}

std::string formatDuration(std::chrono::seconds duration) {
    const long long total = duration.count() < 0 ? 0 : duration.count();
    const long long hours = total / 3600;
    const long long minutes = (total % 3600) / 60;
    const long long seconds = total % 60;
    char buf[48];
    // Only the two largest units are shown: 3725 s is "1 h 02 min", 125 s is "2 min 05 s".
    if (hours > 0) {
        std::snprintf(buf, sizeof buf, "%lld h %02lld min", hours, minutes);
    } else if (minutes > 0) {
        std::snprintf(buf, sizeof buf, "%lld min %02lld s", minutes, seconds);
    } else {
        std::snprintf(buf, sizeof buf, "%lld s", seconds);
    }
    return buf;
}

std::string formatProgressLine(const RunTally& tally, std::chrono::steady_clock::duration elapsed,
                               int columns) {
    const double secs = std::chrono::duration<double>(elapsed).count();
    const int done = tally.done();
    // Zero until a file is done, which avoids a division by zero and makes both rate and time left
    // show dashes.
    const double rate = (done > 0 && secs > 0.0) ? done / secs : 0.0;

    std::string left = "reste --";
    if (rate > 0.0) {
        // Rounded up: 5 files at 2 a second give 3 s, and 0 s does not appear while files remain.
        const auto remaining = static_cast<long long>(std::ceil(tally.notReached() / rate));
        left = "reste " + formatDuration(std::chrono::seconds(remaining));
    }
    const std::string counts = std::to_string(done) + "/" + std::to_string(tally.total);
    const std::string tail = " | " + formatRate(rate) + " | " + left;
    const std::string name = printableName(baseName(tally.current));

    // The file name gives way first: counts, rate and time left matter more.
    const int room = columns - displayWidth(counts) - displayWidth(tail) - 3;
    // The 3 taken off above is the separator " | ". With fewer than 4 columns left, the name is
    // dropped and the rest cut to fit.
    if (name.empty() || room < 4) {
        return keepStart(counts + tail, columns);
    }
    return counts + " | " + keepEnd(name, room) + tail;
}

std::string countOf(int n, const char* singular, const char* plural) {
    // French uses the singular for 0 as well as for 1.
    return std::to_string(n) + " " + (n >= 2 ? plural : singular);
}

std::string formatCounts(const RunTally& tally) {
    // A single unfinished file is enough to change the heading and add a fourth count.
    const int unfinished = tally.cancelled + tally.notReached();
    std::string text = unfinished > 0 ? "Annulé : " : "Terminé : ";
    text += countOf(tally.converted, "converti", "convertis") + ", " +
            countOf(tally.skipped, "ignoré", "ignorés") + ", " +
            countOf(tally.failed, "échec", "échecs");
    if (unfinished > 0) {
        text += ", " + countOf(unfinished, "non traité", "non traités");
    }
    return text;
}

std::string formatSummary(const RunTally& tally) {
    return formatCounts(tally) + ". Résultats dans " + printableName(tally.resultFolder);
}

}  // namespace convertimg
