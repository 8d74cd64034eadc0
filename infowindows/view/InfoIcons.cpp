/*
 * Draws the two window icons with QPainter on a transparent 32x32 pixmap, painting from back to
 * front so that later shapes cover earlier ones.
 */
#include "infowindows/view/InfoIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace infowindows {
namespace {

constexpr int kIconSize = 32;

// A new pixmap has undefined contents, so it is cleared before painting.
QPixmap blankIcon() {
    QPixmap pixmap(kIconSize, kIconSize);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

}  // namespace

QIcon eyeIcon() {
    QPixmap pixmap = blankIcon();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);

    QPainterPath almond;
    almond.moveTo(2, 16);
    // The curve reaches only halfway to its control point: its top is at y = (16 + 2 * 2 + 16) / 4
    // = 9, just where the iris of radius 7 around y = 16 ends.
    almond.quadTo(16, 2, 30, 16);
    almond.quadTo(16, 30, 2, 16);
    p.setPen(QPen(QColor(0x20, 0x20, 0x20), 1.5));
    p.setBrush(Qt::white);
    p.drawPath(almond);

    // Set after the outline is drawn, as it would cut off the outer half of that stroke.
    p.setClipPath(almond);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x2A, 0x7A, 0xD5));  // iris
    p.drawEllipse(QPointF(16, 16), 7, 7);
    p.setBrush(Qt::black);  // pupil
    p.drawEllipse(QPointF(16, 16), 3.5, 3.5);
    p.setBrush(Qt::white);  // glint
    p.drawEllipse(QPointF(18.5, 13.5), 1.5, 1.5);
    p.end();
    return QIcon(pixmap);
}

QIcon notepadIcon() {
    QPixmap pixmap = blankIcon();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);

    const QRectF sheet(5.5, 5.5, 22, 25);
    p.setPen(QPen(QColor(0x50, 0x50, 0x50), 1));
    p.setBrush(QColor(0xFF, 0xFC, 0xD8));
    p.drawRect(sheet);

    p.setPen(QPen(QColor(0x7F, 0xB2, 0xE5), 1));  // ruled lines
    // Gives y = 12, 15 up to 27, six lines; the added 0.5 centres the one-pixel pen on a pixel
    // row.
    for (int y = 12; y <= 28; y += 3) {
        p.drawLine(QPointF(7, y + 0.5), QPointF(26, y + 0.5));
    }
    p.setPen(QPen(QColor(0xE0, 0x40, 0x40), 1));  // margin
    p.drawLine(QPointF(10.5, 8), QPointF(10.5, 30));

    // The spiral: rings through the top edge of the sheet.
    p.setPen(QPen(QColor(0x30, 0x30, 0x30), 1.5));
    p.setBrush(Qt::NoBrush);
    // Five rings, each 3 wide with a gap of 1, reaching from y = 2 to 8 across the sheet's edge at
    // 5.5.
    for (int x = 8; x <= 24; x += 4) {
        p.drawEllipse(QRectF(x, 2, 3, 6));
    }
    p.end();
    return QIcon(pixmap);
}

}  // namespace infowindows
