/*
 * Compares names with patterns by folding the case of both and running one scan that falls back to
 * the latest star on a mismatch. A pattern ending in ".*" that fails gets a second scan without
 * those two characters.
 */
#include "platform/Wildcard.h"

namespace platform {
namespace {

bool globMatch(const QString& pattern, const QString& name) {
    qsizetype p = 0;
    qsizetype n = 0;
    qsizetype starP = -1;  // position after the last '*' seen
    qsizetype starN = 0;   // name position that '*' currently covers up to
    while (n < name.size()) {
        // The star is tested before the plain comparison, so a '*' in the pattern is never used up
        // as a literal by a name that contains one.
        if (p < pattern.size() && pattern.at(p) == QLatin1Char('*')) {
            starP = ++p;
            starN = n;
        } else if (p < pattern.size() &&
                   (pattern.at(p) == QLatin1Char('?') || pattern.at(p) == name.at(n))) {
            ++p;
            ++n;
        } else if (starP >= 0) {
            // The star takes one more character and the rest is tried again: "*ab" on "aab" first
            // fails at the second 'a', then matches with the star covering one 'a'.
            p = starP;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern.at(p) == QLatin1Char('*')) {
        ++p;
    }
    return p == pattern.size();
}

}  // namespace

bool matchesWildcard(const QString& pattern, const QString& name) {
    const QString p = pattern.toCaseFolded();
    const QString n = name.toCaseFolded();
    if (globMatch(p, n)) {
        return true;
    }
    return p.endsWith(QStringLiteral(".*")) && globMatch(p.chopped(2), n);
}

bool hasWildcard(const QString& text) {
    return text.contains(QLatin1Char('*')) || text.contains(QLatin1Char('?'));
}

}  // namespace platform
