// Prints where to click a control of a window, in pixels from the top-left
// corner of the window's client area, so that the desktop test clicks what the
// window was built from rather than hard-coded points.
//
//   e2e-control-centre WINDOW CONTROL CLIENT_WIDTH_PX CLIENT_HEIGHT_PX
//
// WINDOW is Form1 (the main window; CONTROL is a row of its control table) or
// Form2/Form3 (the About and Help windows; CONTROL is their button, Command1).
// The client size is the one measured on screen: its ratio to the twips size
// is the scale the window was laid out at, whatever the display's resolution.
#include <QPoint>
#include <QRect>
#include <QSize>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "frontend/core/ControlTable.h"
#include "infowindows/core/InfoWindowLayout.h"

namespace {

struct TwipsLayout {
    QSize client;
    QRect control;  // inside the client area
};

// A control's rectangle inside the window, its containers' offsets added.
std::optional<QRect> form1Rect(std::string_view name) {
    const frontend::ControlRow* row = frontend::findControl(name);
    if (row == nullptr || row->kind == frontend::ControlKind::Window ||
        row->kind == frontend::ControlKind::Line ||
        row->kind == frontend::ControlKind::FileDialog) {
        return std::nullopt;
    }
    QRect rect(row->x, row->y, row->w, row->h);
    for (const frontend::ControlRow* up = frontend::findControl(row->container);
         up != nullptr && up->kind != frontend::ControlKind::Window;
         up = frontend::findControl(up->container)) {
        rect.translate(up->x, up->y);
    }
    return rect;
}

std::optional<TwipsLayout> layoutOf(std::string_view window, std::string_view control) {
    if (window == "Form1") {
        const frontend::ControlRow* form = frontend::findControl("Form1");
        const std::optional<QRect> rect = form1Rect(control);
        if (form == nullptr || !rect) {
            return std::nullopt;
        }
        return TwipsLayout{QSize(form->w, form->h), *rect};
    }
    for (const infowindows::InfoWindowLayout* info :
         {&infowindows::aboutLayout(), &infowindows::helpLayout()}) {
        if (window == info->name && control == "Command1") {
            return TwipsLayout{info->clientTwips, info->buttonTwips};
        }
    }
    return std::nullopt;
}

std::optional<int> positive(const char* text) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value <= 0 || value > 100000) {
        return std::nullopt;
    }
    return static_cast<int>(value);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s WINDOW CONTROL CLIENT_WIDTH_PX CLIENT_HEIGHT_PX\n",
                     argv[0]);
        return 2;
    }
    const std::optional<TwipsLayout> layout = layoutOf(argv[1], argv[2]);
    const std::optional<int> width = positive(argv[3]);
    const std::optional<int> height = positive(argv[4]);
    if (!layout) {
        std::fprintf(stderr, "%s: no control %s in %s\n", argv[0], argv[2], argv[1]);
        return 1;
    }
    if (!width || !height) {
        std::fprintf(stderr, "%s: bad client size %s x %s\n", argv[0], argv[3], argv[4]);
        return 2;
    }
    const QPoint centre = layout->control.center();
    const long x = std::lround(centre.x() * double(*width) / layout->client.width());
    const long y = std::lround(centre.y() * double(*height) / layout->client.height());
    std::printf("%ld %ld\n", x, y);
    return 0;
}
