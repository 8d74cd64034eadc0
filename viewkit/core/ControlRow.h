#pragma once

#include <span>
#include <string_view>

namespace viewkit {

// Every window of the program is built from a table of these rows: the window
// itself first, then each container before its contents.
enum class ControlKind { Window, Label, Frame, Option, Button, TextBox, Slider, Line, FileDialog };

// A colour that the platform chooses (buttons, slider, line).
inline constexpr int kPlatformColour = -1;
// A control that takes no place in the tab order.
inline constexpr int kNoTab = -1;

struct FontSpec {
    const char* family = nullptr;  // nullptr: the platform's font
    double points = 0;
    bool bold = false;
};

struct ControlRow {
    const char* name = "";
    ControlKind kind = ControlKind::Window;
    const char* container = "";  // "" for the window itself (on the screen)
    const char* caption = "";    // UTF-8, leading blanks are part of it
    // Twips inside the container. A line holds x1, y1, x2, y2; a window its
    // client-area size in w, h.
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    int back = kPlatformColour;  // 0xRRGGBB or kPlatformColour
    int fore = kPlatformColour;
    FontSpec font;     // a window's: the font it prints in
    int tab = kNoTab;  // its place in the tab order, or kNoTab
    int layer = 0;     // drawing order among siblings, back to front
};

// The row of that name in a table, or nullptr.
const ControlRow* findRow(std::span<const ControlRow> table, std::string_view name);

}  // namespace viewkit
