#pragma once

#include "convertimg/core/Error.h"

// The one rule for a pixel index the colour map does not define, in every
// palette format we read: the file is refused. Drawing such a pixel black (or
// in any colour of our choosing) would give a picture the file does not hold,
// and readers disagree on which; ImageMagick refuses it too.
//
// A map's entries: BMP's colour table (its colours-used count, or 2^bits, as
// far as the file holds it); TGA's map, from its first entry index on. PCX
// defines every index its depths can give (16 header colours for up to 4 bits,
// 256 at the end for 8), so its files cannot break the rule; an 8-bit PCX
// without its 256 colours is gray levels, as PIL reads it.
namespace convertimg::detail {

struct PaletteEntries {
    unsigned first = 0;
    unsigned count = 256;
    bool holds(unsigned index) const { return index - first < count; }
};

inline Error indexPastPalette() {
    return fail(ErrorCode::Corrupt, "indice de couleur hors de la palette");
}

}  // namespace convertimg::detail
