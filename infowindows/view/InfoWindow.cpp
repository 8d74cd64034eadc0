/*
 * Builds a fixed-size window from a table of control rows and keeps its printed lines in a page
 * that is painted again on demand. An activation that comes from within the program reaches
 * event(), which calls the subclass's activated(); that may call printAll(), which extends the
 * page, asks for a repaint and notifies assistive technology. The button and Escape both end in
 * close(), and closeEvent() empties the page for the next showing.
 */
#include "infowindows/view/InfoWindow.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>

#include "infowindows/view/InfoWindowAccessible.h"
#include "viewkit/core/Twips.h"
#include "viewkit/view/AccessibleControl.h"
#include "viewkit/view/CommandButton.h"
#include "viewkit/view/ControlLook.h"
#include "viewkit/view/FontSubstitutes.h"
#include "viewkit/view/FrameCentring.h"
#include "viewkit/view/ProgramActivation.h"

namespace infowindows {
namespace {

QColor fromRgb(int rgb) {
    return QColor::fromRgb(static_cast<QRgb>(rgb));
}

// The name must be present in the table, since the row is dereferenced; the returned reference
// points to what findRow() found and is not a copy.
const viewkit::ControlRow& rowOf(std::span<const viewkit::ControlRow> table, const char* name) {
    const viewkit::ControlRow* row = viewkit::findRow(table, name);
    Q_ASSERT(row != nullptr);
    return *row;
}

}  // namespace

InfoWindow::InfoWindow(std::span<const viewkit::ControlRow> table, const QIcon& icon)
    : QWidget(nullptr) {
    // Comes before the fontFor() calls below, so that the substitutes are in place when the fonts
    // are chosen.
    viewkit::installFontSubstitutes();
    installInfoWindowAccessible();
    const viewkit::ControlRow& window = table.front();
    const viewkit::ControlRow& button = rowOf(table, "Command1");

    setObjectName(QString::fromLatin1(window.name));
    setWindowTitle(QString::fromUtf8(window.caption));
    setWindowIcon(icon);
    setFont(viewkit::fontFor(window.font, font()));
    // With kPlatformColour the palette is left alone and the window keeps the platform's own
    // background.
    if (window.back != viewkit::kPlatformColour) {
        QPalette pal = palette();
        pal.setColor(QPalette::Window, fromRgb(window.back));
        setPalette(pal);
        setAutoFillBackground(true);
    }

    // The client size and the button's geometry use this same value, so they stay in proportion.
    const double dpi = screen()->logicalDotsPerInch();
    clientSize_ =
        QSize(viewkit::twipsToPixels(window.w, dpi), viewkit::twipsToPixels(window.h, dpi));
    // Fixed, like the main window: the window manager offers no resizing.
    setFixedSize(clientSize_);
    new viewkit::FrameCentring(*this);
    viewkit::followProgramFocus();

    command1_ = new viewkit::CommandButton(QString::fromUtf8(button.caption), this);
    command1_->setObjectName(QString::fromLatin1(button.name));
    command1_->setFont(viewkit::fontFor(button.font, font()));
    command1_->setGeometry(
        viewkit::twipsToPixels(QRect(button.x, button.y, button.w, button.h), dpi));
    command1_->setAccessibleDescription(QStringLiteral("Fermer la fenêtre"));
    connect(command1_, &QPushButton::clicked, this, &QWidget::close);
    // Read as a dialog with its printed text, not as the plain widget Qt
    // described while it was being built.
    viewkit::renewAccessible(*this);
}

void InfoWindow::showAndActivate() {
    // Comes before show() because showing can itself lead to the activation that event() examines.
    viewkit::activationRequested();
    show();
    raise();
    activateWindow();
}

void InfoWindow::printAll(const QStringList& lines) {
    // Taken before the page changes, since it is the offset where the new text begins. With "ab"
    // and "c" already printed, the text has 4 characters; printing "d" announces a line feed and
    // "d" at offset 4.
    const qsizetype before = page_.lines().join(QLatin1Char('\n')).size();
    const QString added = (page_.lines().isEmpty() ? QString() : QStringLiteral("\n")) +
                          lines.join(QLatin1Char('\n'));
    page_.printAll(lines);
    update();
    announcePrinted(*this, static_cast<int>(before), added);
}

bool InfoWindow::event(QEvent* event) {
    // The base class goes first, so QWidget has finished its own handling of the activation before
    // a subclass prints or reacts to it.
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::WindowActivate && viewkit::activatedWithinProgram(*this)) {
        activated();
    }
    return handled;
}

void InfoWindow::keyPressEvent(QKeyEvent* event) {
    // Escape closes the window as its button does.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // Going through click() emits clicked just as a mouse press does, and that signal is
        // connected to close(). Escape with a modifier, such as Shift, falls through to QWidget.
        command1_->click();
        return;
    }
    QWidget::keyPressEvent(event);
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
        // Rows run downwards, so the first one below the dirty area ends the loop. With a line
        // height of 14 and a dirty area from y = 30 to 50, rows 0 and 1 are skipped, rows 2 and 3
        // are drawn, and row 4 at 56 stops it.
        const qint64 top = PrintedPage::lineTop(row, lineHeight);
        if (top > dirty.bottom()) {
            break;
        }
        if (top + lineHeight <= dirty.top() || lines[row].isEmpty()) {
            continue;
        }
        // drawText() takes the baseline, hence the added ascent. Narrowing top to int loses
        // nothing, as it is at most dirty.bottom() here.
        painter.drawText(0, static_cast<int>(top) + metrics.ascent(), lines[row]);
    }
}

}  // namespace infowindows
