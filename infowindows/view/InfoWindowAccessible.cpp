/*
 * Presents an information window to assistive technology as a dialog with readable text. A factory
 * registered with QAccessible creates the interface for InfoWindow objects, and that interface
 * works out its answers from the window's current page and font. Offsets count characters in the
 * printed lines joined by line feeds, and the text, geometry and insert notifications must all
 * keep to that count. After printing, announcePrinted() reports the change.
 */
#include "infowindows/view/InfoWindowAccessible.h"

#include <QAccessibleWidget>
#include <QFontMetrics>

#include "infowindows/view/InfoWindow.h"

namespace infowindows {
namespace {

// The printed lines as one text, a line feed after each line but the last.
QString printedText(const PrintedPage& page) {
    return page.lines().join(QLatin1Char('\n'));
}

// The text lines alone, without their indentation: what a screen reader says.
QString spokenText(const PrintedPage& page) {
    QStringList spoken;
    for (const QString& line : page.lines()) {
        if (!line.trimmed().isEmpty()) {
            spoken.append(line.trimmed());
        }
    }
    return spoken.join(QLatin1Char('\n'));
}

// Keeps no copy of the text, so printing or clearing the page shows at the next query. The two
// text() overloads differ: one answers by kind, such as name or description, the other returns a
// range of the printed text.
class InfoWindowAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
  public:
    explicit InfoWindowAccessible(InfoWindow* window)
        : QAccessibleWidget(window, QAccessible::Dialog) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Description) {
            return spokenText(info()->page());
        }
        // The other kinds come from QAccessibleWidget, which answers Name with the window title.
        return QAccessibleWidget::text(t);
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) {
            // The cast matters because the result is a void pointer: Qt turns it straight back
            // into a QAccessibleTextInterface, and that base does not start at the same address as
            // the whole object.
            return static_cast<QAccessibleTextInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }

    // The printed text is read, never selected or edited.
    void selection(int, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = 0;
    }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = offset;
        return {};
    }

    QString text(int startOffset, int endOffset) const override {
        // endOffset is exclusive: on "ab", line feed, "c", the range 1 to 4 gives "b", the line
        // feed and "c".
        return printedText(info()->page()).mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override {
        return static_cast<int>(printedText(info()->page()).size());
    }

    // Where a character was printed: its line's row, its advance along it.
    QRect characterRect(int offset) const override {
        const QStringList& lines = info()->page().lines();
        const QFontMetrics metrics(info()->font());
        // Offset of the current row's first character. For lines "abc" and "de", offset 3 is the
        // line feed and gives a zero-width rectangle after "c"; offset 5 is past row 0, so start
        // becomes 4 and column 1 is "e". An offset beyond the end gives an empty rectangle.
        int start = 0;
        for (qsizetype row = 0; row < lines.size(); ++row) {
            const auto column = static_cast<qsizetype>(offset - start);
            if (column <= lines[row].size()) {
                const int x = metrics.horizontalAdvance(lines[row].left(column));
                const int w =
                    column < lines[row].size() ? metrics.horizontalAdvance(lines[row][column]) : 0;
                const auto top = static_cast<int>(PrintedPage::lineTop(row, metrics.height()));
                // Accessibility rectangles are in screen coordinates, so the window position is
                // mapped.
                return {info()->mapToGlobal(QPoint(x, top)), QSize(w, metrics.height())};
            }
            start += static_cast<int>(lines[row].size()) + 1;
        }
        return {};
    }
    // The inverse of characterRect(): takes a screen point and returns -1 where no character was
    // printed, which includes the space below the last row and after the end of a line.
    int offsetAtPoint(const QPoint& point) const override {
        const QStringList& lines = info()->page().lines();
        const QFontMetrics metrics(info()->font());
        const QPoint local = info()->mapFromGlobal(point);
        if (local.y() < 0 || metrics.height() <= 0) {
            return -1;
        }
        const qsizetype row = local.y() / metrics.height();
        if (row >= lines.size()) {
            return -1;
        }
        int start = 0;
        for (qsizetype r = 0; r < row; ++r) {
            start += static_cast<int>(lines[r].size()) + 1;
        }
        for (qsizetype column = 0; column < lines[row].size(); ++column) {
            // Measures the whole prefix, as characterRect() does, so both agree on where a
            // character starts. If the prefixes are 6, 13 and 18 wide, x = 10 falls in column 1,
            // because 13 is the first width above it.
            if (metrics.horizontalAdvance(lines[row].left(column + 1)) > local.x()) {
                return start + static_cast<int>(column);
            }
        }
        return -1;
    }

  private:
    // The static cast holds because the constructor accepts nothing but an InfoWindow.
    InfoWindow* info() const { return static_cast<InfoWindow*>(widget()); }
};

// qobject_cast also matches subclasses such as Form2 and Form3. Returning null for other objects
// leaves them to Qt's remaining factories.
QAccessibleInterface* infoWindowFactory(const QString&, QObject* object) {
    if (auto* window = qobject_cast<InfoWindow*>(object)) {
        return new InfoWindowAccessible(window);
    }
    return nullptr;
}

}  // namespace

// Runs in every InfoWindow constructor; the flag makes calls after the first do nothing.
void installInfoWindowAccessible() {
    static bool installed = false;
    if (!installed) {
        QAccessible::installFactory(infoWindowFactory);
        installed = true;
    }
}

// Must be called once the page holds the new lines, because a client may read the text back while
// handling the event. The description is built from the same lines, so its change is reported too.
// Both events can live on the stack, as updateAccessibility() does not take ownership.
void announcePrinted(InfoWindow& window, int fromOffset, const QString& added) {
    QAccessibleTextInsertEvent inserted(&window, fromOffset, added);
    QAccessible::updateAccessibility(&inserted);
    QAccessibleEvent described(&window, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&described);
}

}  // namespace infowindows
