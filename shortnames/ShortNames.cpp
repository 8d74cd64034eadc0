#include "shortnames/ShortNames.h"

#include <algorithm>
#include <limits>

namespace shortnames {
namespace {

// The string functions the algorithm is written in, with 1-based positions.
// A count below one gives the empty string; a count past the end gives the
// whole string; a position outside the string gives no character.
QString leftOf(const QString& s, qsizetype n) {
    return n <= 0 ? QString() : s.left(n);
}

QString rightOf(const QString& s, qsizetype n) {
    return n <= 0 ? QString() : s.right(n);
}

QString fromPosition(const QString& s, qsizetype position) {
    return s.mid(position < 1 ? 0 : position - 1);
}

QString charAt(const QString& s, qsizetype position) {
    return (position < 1 || position > s.size()) ? QString() : s.mid(position - 1, 1);
}

// The number written by the leading digits of s (0 when there are none).
int numberIn(const QString& s) {
    int n = 0;
    for (const QChar c : s) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            break;
        }
        n = n * 10 + (c.unicode() - '0');
    }
    return n;
}

QString withoutBlanks(QString s) {
    return s.remove(QLatin1Char(' '));
}

const QString kTilde = QStringLiteral("~");
const QString kBackslash = QStringLiteral("\\");

}  // namespace

void ShortNames::MakeShortPath() {
    const QString u = sPath.toUpper();
    QString output = leftOf(u, 2);
    QString rest = fromPosition(u, 4);

    // Folders: the length is tested before the blanks go; no numbering.
    for (qsizetype k = rest.indexOf(kBackslash) + 1; k > 0; k = rest.indexOf(kBackslash) + 1) {
        const QString folder = leftOf(rest, k - 1);
        const qsizetype lengthWithBlanks = folder.size();
        const QString compact = withoutBlanks(folder);
        if (lengthWithBlanks > 8) {
            output += kBackslash + leftOf(compact, 6) + QStringLiteral("~1");
        } else {
            output += kBackslash + compact;
        }
        rest = fromPosition(rest, k + 1);
    }

    // Cut from sPath itself: upper case may change a name's length (ß gives SS).
    const qsizetype lastCut = sPath.lastIndexOf(kBackslash);
    const QString givenName = sPath.mid(lastCut >= 3 ? lastCut + 1 : 3);
    QString name = rest;
    if (leftOf(rightOf(name, 4), 1) != QStringLiteral(".")) {
        return;  // no three-letter extension: the path stays as it was
    }
    if (name.size() <= 12) {
        sPath = output + kBackslash + name;
        return;
    }

    name = withoutBlanks(name);
    QString candidate =
        output + kBackslash + leftOf(name, 6) + QStringLiteral("~1") + rightOf(name, 4);

    qint16 rows = nNames;
    if (rows < 0) {
        return;  // a table the maker did not size: nothing sound to add to
    }
    if (rows != 0) {
        for (qint16 i = rows; i >= 1; --i) {
            const QString s = sShortNames.value(i);
            const qsizetype m = s.size();
            const qsizetype k = candidate.size();

            // Prefix test: one-digit rows end ~d.EXT, two-digit rows ~dd.EXT.
            const bool oneDigitRow = charAt(s, m - 6) != kTilde;
            const bool samePrefix = oneDigitRow ? leftOf(s, m - 5) == leftOf(candidate, k - 5)
                                                : leftOf(s, m - 7) == leftOf(candidate, k - 7);
            if (!samePrefix) {
                continue;
            }

            // Long-name test: always against the most recently added row.
            if (leftOf(sLongNames.value(rows), 8) != leftOf(name, 8)) {
                break;
            }

            // Extension test.
            if (rightOf(candidate, 3) != rightOf(s, 3)) {
                continue;
            }
            const QString tail = fromPosition(s, m - 5);
            int number = 0;
            QString head;
            if (charAt(tail, 1) != kTilde) {
                number = numberIn(leftOf(tail, 2)) + 1;
                head = leftOf(candidate, k - 7) + kTilde;
            } else {
                number = numberIn(charAt(tail, 2)) + 1;
                head = number > 9 ? leftOf(candidate, k - 7) + kTilde : leftOf(candidate, k - 5);
            }
            candidate = head + QString::number(number) + rightOf(candidate, 4);
            break;
        }
    }
    // The count is 16-bit: past its limit the call fails and changes nothing.
    if (rows == std::numeric_limits<qint16>::max()) {
        return;
    }
    rows = static_cast<qint16>(rows + 1);

    nNames = rows;
    sShortNames.resize(rows + 1);
    sLongNames.resize(rows + 1);
    sShortNames[rows] = candidate;
    sLongNames[rows] = name;
    givenNames_.resize(rows + 1);
    givenNames_[rows] = givenName;
    sPath = candidate;
}

std::optional<QString> ShortNames::givenNameFor(const QString& shortPath) const {
    const qsizetype last =
        std::min<qsizetype>(nNames, std::min(sShortNames.size(), givenNames_.size()) - 1);
    for (qsizetype i = last; i >= 1; --i) {
        if (sShortNames.at(i).compare(shortPath, Qt::CaseInsensitive) == 0) {
            return givenNames_.at(i);
        }
    }
    return std::nullopt;
}

}  // namespace shortnames
