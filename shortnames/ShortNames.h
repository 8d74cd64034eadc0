#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace shortnames {

// Synthesises upper-case 8.3 paths and remembers, for the program's run, the
// long file names it has shortened so that colliding names are numbered.
// The state is public on purpose: callers hand a path over in sPath, call
// MakeShortPath() and read the result back from sPath.
class ShortNames {
  public:
    QString sPath;
    qint16 nNames = 0;
    // Indexes 0..nNames once sized; row 0 stays empty.
    QStringList sShortNames;
    QStringList sLongNames;

    void MakeShortPath();

    // The long name (upper case, blanks removed) recorded for a full short
    // path that MakeShortPath issued, or nothing. Changes nothing.
    std::optional<QString> longNameFor(const QString& shortPath) const;
};

}  // namespace shortnames
