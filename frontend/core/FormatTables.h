#pragma once

#include <QString>
#include <array>

namespace frontend {

// A read button and the filter it stands for: description, bar, pattern.
struct ReadRow {
    const char* option;
    const char* filec;
};

// A write button and the converter's format word.
struct WriteRow {
    const char* option;
    const char* fiecr;
};

// In the order the buttons are tested: the first checked one wins.
inline constexpr std::array<ReadRow, 7> kReadTable{{
    {"Option1", "Bmp|*.bmp"},
    {"Option4", "Pcx|*.pcx"},
    {"Option5", "Tga|*.tga"},
    {"Option6", "Gif|*.gif"},
    {"Option7", "Jpg|*.jpg"},
    {"Option8", "Tif|*.tif"},
    {"Option9", "Png|*.png"},
}};

inline constexpr std::array<WriteRow, 10> kWriteTable{{
    {"Option10", "bmp"},
    {"Option13", "pcx"},
    {"Option14", "tga"},
    {"Option15", "tgaRle"},
    {"Option16", "gif"},
    {"Option17", "jpg"},
    {"Option18", "tiff"},
    {"Option19", "tifPck"},
    {"Option20", "tifLZW"},
    {"Option22", "png"},
}};

// Pieces cut from filec where needed, never stored.
QString readExtension(const QString& filec);  // last three characters: bmp
QString readPattern(const QString& filec);    // last five characters: *.bmp

// The file dialog's filter, "Images " followed by filec, as a Qt name filter:
// "Bmp|*.bmp" gives "Images Bmp (*.bmp)".
QString dialogNameFilter(const QString& filec);

// GIF output only from bmp, tga or png.
bool gifRuleRefuses(const QString& readExt, const QString& fiecr);
// Exact comparison: tif may be written as tiff, tga as tgaRle.
bool sameFormatRefuses(const QString& readExt, const QString& fiecr);

}  // namespace frontend
