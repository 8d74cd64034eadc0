#pragma once

#include <QProxyStyle>

namespace viewkit {

// The platform style with a keyboard focus ring that can be seen on every
// face: where the style draws its focus frame (a dotted line, about 1.9:1 on
// the teal " Multiconversion"), and around a text field with the focus, a
// solid ring of two pixels in black or white, whichever stands out more from
// the control's own face (at least 4.5:1). Shown where the style would show
// its frame, and around the text field once the keyboard has moved the focus
// in that window (the focus starts there); nothing else of the look changes.
class FocusRingStyle : public QProxyStyle {
    Q_OBJECT
  public:
    using QProxyStyle::QProxyStyle;

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override;
    // A slider's ring goes over its handle, which would hide part of it.
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget) const override;

    // The ring's width in pixels.
    static constexpr int kWidth = 2;
};

}  // namespace viewkit
