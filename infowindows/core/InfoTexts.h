#pragma once

#include <QStringList>

namespace infowindows {

// The lines each window prints at activation, in order. An empty string is an
// empty print (it only moves the print position down); leading blanks are the
// indentation and are part of the line.
QStringList aboutText();
QStringList helpText();

}  // namespace infowindows
