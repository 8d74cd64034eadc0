#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "frontend/core/Form1Options.h"

namespace frontend {

// What the converter's command line is made of, read from the window.
struct CommandInputs {
    QString chemin;  // program folder, no trailing backslash
    QString fiecr;
    bool dither = false;
    int quality = kDefaultQuality;
    bool singleMode = false;
    QString nom;  // the source as the run leaves it
    QString filec;
    QString result;
};

// chemin + "\ConvertImg.exe"
QString converterPath(const QString& chemin);

// The converter's path followed by its arguments; joined by single blanks this is
// the command line the window would type. Nothing in folder mode when the source
// holds no backslash to cut at.
std::optional<QStringList> buildCommand(const CommandInputs& in);

}  // namespace frontend
