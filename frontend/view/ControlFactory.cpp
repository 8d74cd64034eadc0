/*
 * Turns one control table row into a ready widget. createControl has makeWidget build the bare
 * widget by kind, then adds what the kinds share: name, place, palette, font and background. The
 * parent passed in owns the result, and the row's position counts from that parent's corner.
 */
#include "frontend/view/ControlFactory.h"

#include <QApplication>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

#include "frontend/view/OptionButton.h"
#include "frontend/view/QualitySlider.h"
#include "viewkit/core/Twips.h"
#include "viewkit/view/CommandButton.h"
#include "viewkit/view/ControlLook.h"

namespace frontend::view {
namespace {

// Slider1: 0..100, a tick every 10, arrows by 5, page keys and the track by 10.
constexpr int kSliderMax = 100;
constexpr int kSliderTick = 10;
constexpr int kSliderArrowStep = 5;
constexpr int kSliderPageStep = 10;

QWidget* makeWidget(const ControlRow& row, QWidget* container) {
    const QString caption = QString::fromUtf8(row.caption);
    switch (row.kind) {
        case ControlKind::Label: {
            // A coloured panel with its title in the top-left corner.
            auto* label = new QLabel(caption, container);
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            return label;
        }
        case ControlKind::Frame:
            return new QGroupBox(caption, container);
        case ControlKind::Option:
            return new OptionButton(caption, container);
        case ControlKind::Button:
            // No default or cancel button: Enter presses the focused button only.
            return new viewkit::CommandButton(caption, container);
        case ControlKind::TextBox:
            return new QLineEdit(caption, container);
        case ControlKind::Slider: {
            auto* slider = new QualitySlider(container);
            slider->setRange(0, kSliderMax);
            slider->setTickPosition(QSlider::TicksBelow);
            // With the range 0..100 this gives 11 ticks, both ends included.
            slider->setTickInterval(kSliderTick);
            slider->setSingleStep(kSliderArrowStep);
            slider->setPageStep(kSliderPageStep);
            return slider;
        }
        case ControlKind::Line: {
            auto* line = new QFrame(container);
            line->setFrameShape(QFrame::HLine);
            // Plain draws the line in the palette's foreground colour, so the row's colour shows;
            // a raised or sunken shadow would use the light and dark shades instead.
            line->setFrameShadow(QFrame::Plain);
            line->setLineWidth(1);
            return line;
        }
        // These kinds have no child widget; the null result tells createControl to stop before it
        // touches the widget.
        case ControlKind::Window:
        case ControlKind::FileDialog:
            break;
    }
    return nullptr;
}

}  // namespace

QRect pixelRect(const ControlRow& row, double dpiX, double dpiY) {
    const int left = viewkit::twipsToPixels(row.x, dpiX);
    const int top = viewkit::twipsToPixels(row.y, dpiY);
    // A line's w holds its right end, not its width. With x = 120 and w = 1560 the length is 1440
    // twips, one inch, so 96 pixels at 96 dpi. Its h is not read.
    if (row.kind == ControlKind::Line) {
        return {left, top, viewkit::twipsToPixels(row.w - row.x, dpiX), 1};
    }
    return {left, top, viewkit::twipsToPixels(row.w, dpiX), viewkit::twipsToPixels(row.h, dpiY)};
}

QWidget* createControl(const ControlRow& row, QWidget* container, double dpiX, double dpiY) {
    QWidget* widget = makeWidget(row, container);
    if (widget == nullptr) {
        return nullptr;
    }
    // Form1 files the widget under this name, so lookups by table name depend on it.
    widget->setObjectName(QString::fromLatin1(row.name));
    widget->setGeometry(pixelRect(row, dpiX, dpiY));
    // Built over the platform's look, not over the container's colours and font.
    widget->setPalette(viewkit::paletteFor(row, QApplication::palette(widget)));
    widget->setFont(viewkit::fontFor(row.font, QApplication::font(widget)));
    // Labels and similar widgets leave their background unpainted unless this is on, and the row's
    // back colour would not show. A line has only its stroke, and a text box paints its own field.
    widget->setAutoFillBackground(row.kind != ControlKind::Line &&
                                  row.kind != ControlKind::TextBox);
    return widget;
}

}  // namespace frontend::view
