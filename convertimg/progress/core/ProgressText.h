#pragma once

#include <chrono>
#include <string>

#include "convertimg/progress/core/RunTally.h"

namespace convertimg {

// The last component of a host path ("/a/b/photo.jpg" -> "photo.jpg").
std::string baseName(const std::string& path);

// Number of characters (UTF-8 code points) in text.
int displayWidth(const std::string& text);

// text cut to at most columns characters; when cut from the left the kept end
// is preceded by "…" ("…tres_long.jpg").
std::string keepEnd(const std::string& text, int columns);
std::string keepStart(const std::string& text, int columns);

// "3,4 fichiers/s"; "-- fichiers/s" while no rate is known.
std::string formatRate(double filesPerSecond);

// "42 s", "2 min 05 s", "1 h 05 min".
std::string formatDuration(std::chrono::seconds duration);

// The progress line, at most columns characters:
// "12/500 | photo.jpg | 3,4 fichiers/s | reste 2 min 25 s".
std::string formatProgressLine(const RunTally& tally, std::chrono::steady_clock::duration elapsed,
                               int columns);

// "Terminé : 3 convertis, 1 ignoré, 2 échecs"; "Annulé : ..., 4 non traités".
std::string formatCounts(const RunTally& tally);

// formatCounts(), then ". Résultats dans /tmp/out".
std::string formatSummary(const RunTally& tally);

// "1 converti" / "3 convertis": French plural from two on.
std::string countOf(int n, const char* singular, const char* plural);

}  // namespace convertimg
