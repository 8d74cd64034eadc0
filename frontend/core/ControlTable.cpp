/*
 * Holds the main window as one constant table, a row per control, and hands it out whole or by
 * name. Positions are in twips from the container's corner: Option1 at 120, 480 in Frame3 at 240,
 * 600 lies at 360, 1080 in the window, while Option10 names Form1 and carries window coordinates
 * although it sits over Frame4. A container must be the name of another row, or its offset is lost
 * when positions are added up along the chain.
 */
#include "frontend/core/ControlTable.h"

#include <algorithm>
#include <array>

namespace frontend {
namespace {

using K = ControlKind;
// Keeps the rows short. Form1 uses it for its second colour only; the buttons, the slider, the
// line and the file dialog use it for both.
constexpr int P = kPlatformColour;
// Rows without a font of their own, such as Form1 and Slider1, hold nullptr with size 0, so a
// reader of the table has to expect a null font name.
constexpr const char* kSerif = "MS Serif";
constexpr const char* kSans = "MS Sans Serif";

// Layers: the labels behind the frames, the frames behind the controls placed
// directly on the window (the write buttons over Frame4, the line over Label5).
constexpr int kWindowLayer = 0;
// Label1 spans 120 to 3855 across and 120 to 6015 down, so it lies beneath both Frame3 and Frame4
// and would cover them on a higher layer.
constexpr int kLabelLayer = 1;
// Frame4 spans 2040 to 3735 across and the write buttons 2160 to 3615, yet they belong to the
// window and not to the frame, so they need the layer above it to stay visible.
constexpr int kFrameLayer = 2;
// Also given to the controls inside frames and to Line1, whose four numbers are two end points,
// 4080, 4680 and 10080, 4680, not a corner and a size.
constexpr int kTopLayer = 3;

// clang-format off
constexpr std::array kRows = {
    ControlRow{"Form1", K::Window, "", "Conversion d'images", 0, 0, 10335, 6765, 0xC0C0FF, P, nullptr, 0, false, kNoTab, kWindowLayer},
    ControlRow{"Label1", K::Label, "Form1", " Extensions traitées", 120, 120, 3735, 5895, 0xFFFF80, 0xC04000, kSerif, 18, true, 0, kLabelLayer},
    ControlRow{"Label5", K::Label, "Form1", " Options de Conversion", 3960, 3000, 6255, 3015, 0xC0FFFF, 0x000080, kSerif, 13.5, true, 2, kLabelLayer},

    ControlRow{"Frame3", K::Frame, "Form1", " Lecture", 240, 600, 1695, 5295, 0xC0C000, 0x008000, kSerif, 13.5, true, 12, kFrameLayer},
    ControlRow{"Option1", K::Option, "Frame3", " Bmp", 120, 480, 1455, 375, 0xC0FFC0, 0x000080, kSans, 12, true, 27, kTopLayer},
    ControlRow{"Option4", K::Option, "Frame3", " Pcx", 120, 960, 1455, 375, 0xFFC0C0, 0x000080, kSans, 12, true, 28, kTopLayer},
    ControlRow{"Option5", K::Option, "Frame3", " Tga", 120, 1440, 1455, 855, 0xC0FFC0, 0x000080, kSans, 12, true, 29, kTopLayer},
    ControlRow{"Option6", K::Option, "Frame3", " Gif", 120, 2400, 1455, 375, 0xC0C0FF, 0x000080, kSans, 12, true, 30, kTopLayer},
    ControlRow{"Option7", K::Option, "Frame3", " Jpg", 120, 2880, 1455, 375, 0xC0FFFF, 0x000080, kSans, 12, true, 31, kTopLayer},
    ControlRow{"Option8", K::Option, "Frame3", " Tif", 120, 3360, 1455, 1335, 0xFFC0C0, 0x000080, kSans, 12, true, 32, kTopLayer},
    ControlRow{"Option9", K::Option, "Frame3", " Png", 120, 4800, 1455, 375, 0xC0FFC0, 0x000080, kSans, 12, true, 33, kTopLayer},

    // Frame4 only draws the box and caption: the write buttons are the window's own.
    ControlRow{"Frame4", K::Frame, "Form1", " Ecriture", 2040, 600, 1695, 5295, 0xFFC080, 0xC00000, kSerif, 13.5, true, 13, kFrameLayer},
    ControlRow{"Option10", K::Option, "Form1", " Bmp", 2160, 1080, 1455, 375, 0x80FF80, 0x800080, kSans, 12, true, 14, kTopLayer},
    ControlRow{"Option13", K::Option, "Form1", " Pcx", 2160, 1560, 1455, 375, 0xFF80FF, 0x800080, kSans, 12, true, 15, kTopLayer},
    ControlRow{"Option14", K::Option, "Form1", " Tga", 2160, 2040, 1455, 375, 0xC0FFC0, 0x800080, kSans, 12, true, 16, kTopLayer},
    ControlRow{"Option15", K::Option, "Form1", " Tga Rle", 2160, 2520, 1455, 375, 0x80FF80, 0x800080, kSans, 12, true, 17, kTopLayer},
    ControlRow{"Option16", K::Option, "Form1", " Gif", 2160, 3000, 1455, 375, 0x8080FF, 0x800080, kSans, 12, true, 18, kTopLayer},
    ControlRow{"Option17", K::Option, "Form1", " Jpg", 2160, 3480, 1455, 375, 0x80FFFF, 0x800080, kSans, 12, true, 19, kTopLayer},
    ControlRow{"Option18", K::Option, "Form1", " Tif", 2160, 3960, 1455, 375, 0xFFC0FF, 0x800080, kSans, 12, true, 20, kTopLayer},
    ControlRow{"Option19", K::Option, "Form1", " Tif Pck", 2160, 4440, 1455, 375, 0xFF80FF, 0x800080, kSans, 9.75, true, 21, kTopLayer},
    ControlRow{"Option20", K::Option, "Form1", " Tif Lzw", 2160, 4920, 1455, 375, 0xFF80FF, 0x800080, kSans, 9.75, true, 22, kTopLayer},
    ControlRow{"Option22", K::Option, "Form1", " Png", 2160, 5400, 1455, 375, 0x80FF80, 0x800080, kSans, 12, true, 23, kTopLayer},

    ControlRow{"Frame5", K::Frame, "Form1", "Mode de Conversion", 3960, 120, 3135, 1695, 0xC0FFC0, 0x008000, kSerif, 13.5, true, 24, kFrameLayer},
    ControlRow{"Option23", K::Option, "Frame5", " Monoconversion", 120, 480, 2895, 495, 0x80FFFF, 0x0000C0, kSans, 12, true, 26, kTopLayer},
    ControlRow{"Option24", K::Option, "Frame5", " Multiconversion", 120, 1080, 2895, 495, 0x008080, 0x80FFFF, kSans, 12, true, 25, kTopLayer},

    ControlRow{"Command1", K::Button, "Form1", "Ouvrir", 7560, 120, 2655, 735, P, P, kSans, 18, true, 3, kTopLayer},
    ControlRow{"Command2", K::Button, "Form1", "Quitter", 7560, 1080, 2655, 735, P, P, kSans, 18, true, 4, kTopLayer},
    ControlRow{"Command3", K::Button, "Form1", "A Propos", 4200, 2040, 2655, 735, P, P, kSans, 18, true, 5, kTopLayer},
    ControlRow{"Command4", K::Button, "Form1", "Aide", 7560, 2040, 2655, 735, P, P, kSans, 18, true, 6, kTopLayer},

    ControlRow{"Frame2", K::Frame, "Form1", "Qualité Jpeg (0 à 100)", 4080, 3480, 6015, 975, 0xC0FFFF, 0x800080, kSans, 12, true, 10, kFrameLayer},
    ControlRow{"Slider1", K::Slider, "Frame2", "", 120, 360, 5775, 495, P, P, nullptr, 0, false, 11, kTopLayer},
    ControlRow{"Line1", K::Line, "Form1", "", 4080, 4680, 10080, 4680, P, P, nullptr, 0, false, kNoTab, kTopLayer},

    ControlRow{"Frame1", K::Frame, "Form1", "Ajustement de la couleur (Dither)", 4080, 5040, 6015, 855, 0xC0FFFF, 0x800080, kSans, 12, true, 7, kFrameLayer},
    ControlRow{"Option25", K::Option, "Frame1", " Oui", 240, 360, 1575, 375, 0xC0C0FF, 0x008000, kSans, 9.75, true, 8, kTopLayer},
    ControlRow{"Option26", K::Option, "Frame1", "Non", 2520, 360, 1575, 375, 0xFFE0C0, 0x800000, kSans, 12, true, 9, kTopLayer},

    // The status box names the real result folder from the start (Load writes the same text).
    ControlRow{"Text1", K::TextBox, "Form1", "Résultat en C:\\Windows\\Temp\\Pelvar", 120, 6120, 10095, 495, 0xFFFF00, 0xFF0000, kSerif, 12, true, 1, kTopLayer},
    ControlRow{"CommonDialog1", K::FileDialog, "Form1", "", 0, 0, 0, 0, P, P, nullptr, 0, false, kNoTab, kTopLayer},
};
// clang-format on

}  // namespace

// The span views static storage, so it stays valid for the whole run. Row order isn't tab order:
// Option23, with tab number 26, comes before Option24 with 25. The tab numbers run from 0 to 33
// without gap or repeat, which an added row should preserve.
std::span<const ControlRow> controlTable() {
    return kRows;
}

// Compares by text, case included, and takes the first match, so names must stay unique in the
// table. An unknown or empty name gives nullptr; a found row stays valid for the whole run.
const ControlRow* findControl(std::string_view name) {
    const auto* it = std::find_if(kRows.begin(), kRows.end(),
                                  [name](const ControlRow& row) { return row.name == name; });
    return it == kRows.end() ? nullptr : &*it;
}

}  // namespace frontend
