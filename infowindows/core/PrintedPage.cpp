/*
 * Appends printed lines to a kept list and turns row numbers into pixel offsets.
 */
#include "infowindows/core/PrintedPage.h"

namespace infowindows {

void PrintedPage::print(const QString& line) {
    lines_.append(line);
}

void PrintedPage::printAll(const QStringList& lines) {
    lines_.append(lines);
}

void PrintedPage::clear() {
    lines_.clear();
}

// Row 3 at 15 pixels a line starts at 45; the product is computed in 64 bits.
qint64 PrintedPage::lineTop(qsizetype row, int lineHeight) {
    return static_cast<qint64>(row) * lineHeight;
}

}  // namespace infowindows
