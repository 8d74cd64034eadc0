#include "infowindows/view/InfoWindow.h"

#include <QCloseEvent>
#include <QFont>
#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>

#include "viewkit/FrameCentring.h"
#include "viewkit/ProgramActivation.h"
#include "viewkit/core/Twips.h"

namespace infowindows {
namespace {

QFont makeFont(const FontSpec& spec) {
    QFont font(QString::fromLatin1(spec.family));
    font.setPointSizeF(spec.pointSize);
    font.setBold(spec.bold);
    return font;
}

QColor fromRgb(std::uint32_t rgb) {
    return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

}  // namespace

InfoWindow::InfoWindow(const InfoWindowLayout& layout, const QIcon& icon) : QWidget(nullptr) {
    // The layouts name the classic bitmap serif; Linux has its metric twin.
    QFont::insertSubstitution(QStringLiteral("MS Serif"), QStringLiteral("Liberation Serif"));

    setObjectName(QString::fromLatin1(layout.name));
    setWindowTitle(QString::fromUtf8(layout.caption));
    setWindowIcon(icon);
    setFont(makeFont(layout.font));
    if (layout.background) {
        QPalette pal = palette();
        pal.setColor(QPalette::Window, fromRgb(*layout.background));
        setPalette(pal);
        setAutoFillBackground(true);
    }

    const double dpi = screen()->logicalDotsPerInch();
    clientSize_ = QSize(viewkit::twipsToPixels(layout.clientTwips.width(), dpi),
                        viewkit::twipsToPixels(layout.clientTwips.height(), dpi));
    // Fixed, like the main window: the window manager offers no resizing.
    setFixedSize(clientSize_);
    new viewkit::FrameCentring(*this);
    viewkit::followProgramFocus();

    command1_ = new QPushButton(QString::fromUtf8(layout.buttonCaption), this);
    command1_->setObjectName(QStringLiteral("Command1"));
    command1_->setFont(makeFont(layout.buttonFont));
    command1_->setGeometry(viewkit::twipsToPixels(layout.buttonTwips, dpi));
    connect(command1_, &QPushButton::clicked, this, &QWidget::close);
}

void InfoWindow::showAndActivate() {
    show();
    raise();
    activateWindow();
}

void InfoWindow::printAll(const QStringList& lines) {
    page_.printAll(lines);
    update();
}

bool InfoWindow::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::WindowActivate && viewkit::activatedWithinProgram(*this)) {
        activated();
    }
    return handled;
}

void InfoWindow::closeEvent(QCloseEvent* event) {
    // Unload: the next showing is a new Load on a blank surface.
    page_.clear();
    QWidget::closeEvent(event);
}

void InfoWindow::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::WindowText));
    const QFontMetrics metrics(font());
    const int lineHeight = metrics.height();
    const QRect dirty = event->rect();
    const QStringList& lines = page_.lines();
    for (qsizetype row = 0; row < lines.size(); ++row) {
        const qint64 top = PrintedPage::lineTop(row, lineHeight);
        if (top > dirty.bottom()) break;
        if (top + lineHeight <= dirty.top() || lines[row].isEmpty()) continue;
        painter.drawText(0, static_cast<int>(top) + metrics.ascent(), lines[row]);
    }
}

}  // namespace infowindows
