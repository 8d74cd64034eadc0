/*
 * Draws the focus mark in two hooks and leaves the rest to the base style. Each hook takes a face
 * colour from the option's palette, ringOn turns it into a ring colour and drawRing paints it.
 * Sliders and text fields are drawn by the base style first, so that the ring lies on top.
 */
#include "viewkit/view/FocusRingStyle.h"

#include <QPainter>
#include <QStyleOption>
#include <QWidget>

#include "viewkit/core/Contrast.h"

namespace viewkit {
namespace {

bool hasFocus(const QStyleOption& option) {
    return option.state.testFlag(QStyle::State_HasFocus);
}

bool keyboardFocused(const QStyleOption& option) {
    return option.state.testFlag(QStyle::State_HasFocus) &&
           option.state.testFlag(QStyle::State_KeyboardFocusChange);
}

// A ring of `width` pixels just inside `rect`.
void drawRing(QPainter& painter, const QRect& rect, const QColor& colour, int width) {
    painter.fillRect(QRect(rect.left(), rect.top(), rect.width(), width), colour);
    // QRect::bottom() is the last row inside, hence the + 1: with top 0, height 20 and width 2 it
    // is 19, and the strip fills rows 18 and 19.
    painter.fillRect(QRect(rect.left(), rect.bottom() - width + 1, rect.width(), width), colour);
    painter.fillRect(QRect(rect.left(), rect.top(), width, rect.height()), colour);
    painter.fillRect(QRect(rect.right() - width + 1, rect.top(), width, rect.height()), colour);
}

QColor ringOn(const QColor& face) {
    // The mask drops the alpha byte, so the value fits a non-negative int.
    return QColor::fromRgb(
        static_cast<QRgb>(focusRingColour(static_cast<int>(face.rgb() & 0xFFFFFF))));
}

}  // namespace

void FocusRingStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                        QPainter* painter, const QWidget* widget) const {
    const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(option);
    // Scroll bars also come with a QStyleOptionSlider, so the cast alone does not single out
    // sliders.
    if (control != CC_Slider || slider == nullptr || !hasFocus(*option)) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    // The focus flag is cleared on a copy, as the option is const; with it set, the base style
    // could draw its own focus frame too.
    QStyleOptionSlider unfocused = *slider;
    unfocused.state &= ~State_HasFocus;
    QProxyStyle::drawComplexControl(control, &unfocused, painter, widget);
    const QPalette::ColorRole face =
        widget != nullptr ? widget->backgroundRole() : QPalette::Window;
    drawRing(*painter, option->rect, ringOn(option->palette.color(face)), kWidth);
}

void FocusRingStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                   QPainter* painter, const QWidget* widget) const {
    if (element == PE_FrameFocusRect && hasFocus(*option)) {
        // The face the frame is drawn on: the control's own background.
        const QPalette::ColorRole face =
            widget != nullptr ? widget->backgroundRole() : QPalette::Button;
        // One pixel out of the style's frame, so that the ring clears the caption.
        QRect rect = option->rect.adjusted(-1, -1, 1, 1);
        // A frame starting at 0 grows to -1, where the widget's edge would cut off half the ring;
        // the intersection brings it back to 0.
        if (widget != nullptr) {
            rect &= widget->rect();
        }
        drawRing(*painter, rect, ringOn(option->palette.color(face)), kWidth);
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    if (element == PE_FrameLineEdit && keyboardFocused(*option)) {
        // The field's frame becomes the ring, against the field's own colour.
        drawRing(*painter, option->rect, ringOn(option->palette.color(QPalette::Base)), kWidth);
    }
}

}  // namespace viewkit
