#pragma once

#include <span>
#include <string_view>

namespace frontend {

enum class ControlKind { Window, Label, Frame, Option, Button, TextBox, Slider, Line, FileDialog };

// A colour that the platform chooses (buttons, slider, line).
inline constexpr int kPlatformColour = -1;
// A control that takes no place in the tab order.
inline constexpr int kNoTab = -1;

// One control of the main window, as the window is built from it.
struct ControlRow {
    const char* name;
    ControlKind kind;
    const char* container;  // "" for the window itself (on the screen)
    const char* caption;    // UTF-8, leading blanks are part of it
    // Twips inside the container. A line holds x1, y1, x2, y2; the window its
    // client-area size in w, h.
    int x, y, w, h;
    int back, fore;    // 0xRRGGBB or kPlatformColour
    const char* font;  // nullptr: the platform's font
    double points;
    bool bold;
    int tab;    // 0..33 or kNoTab
    int layer;  // drawing order among siblings, back to front
};

// Every control of Form1, the window first, each container before its contents.
std::span<const ControlRow> controlTable();

// The row of a control, or nullptr.
const ControlRow* findControl(std::string_view name);

}  // namespace frontend
