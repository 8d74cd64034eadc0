#pragma once

#include <QString>
#include <QStringList>
#include <ostream>

// Qt strings in failure messages as their text, not as bytes. In the global
// namespace, beside QString's own, for GoogleTest to find them.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList& list, std::ostream* os) {
    *os << '{';
    for (const QString& text : list) {
        *os << ' ';
        PrintTo(text, os);
    }
    *os << " }";
}
