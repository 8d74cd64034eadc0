/*
 * Paints the portrait with vector shapes on a transparent image, from back to front, so the order
 * of the drawing calls decides what covers what.
 */
#include "viewkit/view/ProgramIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace viewkit {

QImage programIconImage(int size) {
    constexpr double kDrawnFor = 32;
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Coordinates below are in 32nds of the side: at size 64 the factor is 2, and the frame's
    // corner at 1.5 lands on pixel 3. The divisor is a double, so size 16 gives 0.5 and not 0.
    p.scale(size / kDrawnFor, size / kDrawnFor);

    // Gilt frame with a darker inner edge.
    p.setPen(QPen(QColor(0x80, 0x50, 0x10), 1));
    p.setBrush(QColor(0xD8, 0xA8, 0x30));
    p.drawRect(QRectF(1.5, 1.5, 29, 29));
    p.setBrush(QColor(0xA0, 0x70, 0x20));
    p.drawRect(QRectF(4.5, 4.5, 23, 23));

    // The canvas: a sky behind the sitter.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x90, 0xC0, 0xF0));
    p.drawRect(QRectF(6, 6, 20, 20));

    p.save();
    // The shoulders reach down to 33, but the canvas ends at 26; the clip keeps them off the
    // frame.
    p.setClipRect(QRectF(6, 6, 20, 20));
    // Shoulders, then the head.
    p.setBrush(QColor(0x30, 0x40, 0x90));
    p.drawEllipse(QRectF(8, 19, 16, 14));
    p.setBrush(QColor(0xF0, 0xC8, 0xA0));
    p.drawEllipse(QRectF(12, 9, 8, 10));
    // Hair.
    QPainterPath hair;
    hair.moveTo(11.5, 14);
    hair.cubicTo(11, 7, 21, 7, 20.5, 14);
    hair.cubicTo(19, 10, 13, 10, 11.5, 14);
    p.setBrush(QColor(0x50, 0x30, 0x10));
    p.drawPath(hair);
    p.restore();
    p.end();
    return image;
}

QIcon programIcon() {
    QIcon icon;
    icon.addPixmap(QPixmap::fromImage(programIconImage(32)));
    return icon;
}

}  // namespace viewkit
