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

    // The file name, exactly as it was handed over (case and blanks kept), that
    // MakeShortPath shortened into a full short path, or nothing. Two names that
    // differ only by blanks share a long name, so the name as given is what tells
    // their copies apart. Changes nothing.
    std::optional<QString> givenNameFor(const QString& shortPath) const;

  private:
    // Row i (from 1) beside sShortNames(i): the file name before upper case and
    // blank removal.
    QStringList givenNames_;
};

}  // namespace shortnames
