// Prints where to click a control of a window, in pixels from the top-left
// corner of the window's client area, so that the desktop test clicks what the
// window was built from rather than hard-coded points.
//
//   e2e-control-centre WINDOW CONTROL CLIENT_WIDTH_PX CLIENT_HEIGHT_PX
//
// WINDOW is Form1 (the main window; CONTROL is a row of its control table) or
// Form2/Form3 (the About and Help windows; CONTROL is their button, Command1):
// every window is built from a table of the same rows.
// The client size is the one measured on screen: its ratio to the twips size
// is the scale the window was laid out at, whatever the display's resolution.
//
//   e2e-control-centre --printed Form2|Form3
//
// prints the text the About or Help window prints when it opens, its lines
// joined by line feeds.
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QStringList>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "frontend/core/ControlTable.h"
#include "infowindows/core/InfoTexts.h"
#include "infowindows/core/InfoWindowLayout.h"

namespace {

struct TwipsLayout {
    QSize client;
    QRect control;  // inside the client area
};

std::span<const viewkit::ControlRow> tableOf(std::string_view window) {
    if (window == "Form1") {
        return frontend::controlTable();
    }
    if (window == "Form2") {
        return infowindows::aboutTable();
    }
    if (window == "Form3") {
        return infowindows::helpTable();
    }
    return {};
}

// A control's rectangle inside its window, its containers' offsets added.
std::optional<TwipsLayout> layoutOf(std::string_view window, std::string_view control) {
    using viewkit::ControlKind;
    const std::span<const viewkit::ControlRow> table = tableOf(window);
    const viewkit::ControlRow* form = viewkit::findRow(table, window);
    const viewkit::ControlRow* row = viewkit::findRow(table, control);
    if (form == nullptr || row == nullptr || row->kind == ControlKind::Window ||
        row->kind == ControlKind::Line || row->kind == ControlKind::FileDialog) {
        return std::nullopt;
    }
    QRect rect(row->x, row->y, row->w, row->h);
    for (const viewkit::ControlRow* up = viewkit::findRow(table, row->container);
         up != nullptr && up->kind != ControlKind::Window;
         up = viewkit::findRow(table, up->container)) {
        rect.translate(up->x, up->y);
    }
    return TwipsLayout{QSize(form->w, form->h), rect};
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
    if (argc == 3 && std::string_view(argv[1]) == "--printed") {
        const std::string_view window = argv[2];
        if (window != "Form2" && window != "Form3") {
            return 2;
        }
        const QStringList lines =
            window == "Form2" ? infowindows::aboutText() : infowindows::helpText();
        std::fputs(lines.join(QLatin1Char('\n')).toStdString().c_str(), stdout);
        return 0;
    }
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
