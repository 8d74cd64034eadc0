#include "viewkit/view/ControlLook.h"

#include <QColor>

namespace viewkit {
namespace {

QColor rgb(int value) {
    return QColor::fromRgb(static_cast<QRgb>(value));
}

// A palette with every role set, so that nothing is inherited from a parent.
QPalette resolvedCopy(const QPalette& from) {
    QPalette palette;
    for (int group = 0; group < QPalette::NColorGroups; ++group) {
        const auto g = static_cast<QPalette::ColorGroup>(group);
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            const auto r = static_cast<QPalette::ColorRole>(role);
            if (r == QPalette::NoRole) {
                continue;
            }
            palette.setBrush(g, r, from.brush(g, r));
        }
    }
    return palette;
}

}  // namespace

QPalette paletteFor(const ControlRow& row, const QPalette& platform) {
    QPalette palette = resolvedCopy(platform);
    // A text box paints its field in Base; every other control its whole face in
    // Window, or Button for the buttons.
    const bool field = row.kind == ControlKind::TextBox;
    if (row.back != kPlatformColour) {
        if (field) {
            palette.setColor(QPalette::Base, rgb(row.back));
        } else {
            palette.setColor(QPalette::Window, rgb(row.back));
            palette.setColor(QPalette::Button, rgb(row.back));
        }
    }
    if (row.fore != kPlatformColour) {
        palette.setColor(field ? QPalette::Text : QPalette::WindowText, rgb(row.fore));
        palette.setColor(QPalette::ButtonText, rgb(row.fore));
    }
    return palette;
}

QFont fontFor(const FontSpec& spec, const QFont& platform) {
    if (spec.family == nullptr) {
        return platform;
    }
    QFont font(QString::fromLatin1(spec.family));
    font.setPointSizeF(spec.points);
    font.setBold(spec.bold);
    return font;
}

}  // namespace viewkit
