#pragma once

#include <QString>
#include <QStringList>

namespace infowindows {

// What a window has printed on its surface, line by line from the top-left
// corner. The lines are kept so that the view can paint them again whenever the
// window is drawn; the print position is the row below the last line.
class PrintedPage {
  public:
    // Prints one line at the print position and moves the position down one
    // line. An empty line only moves the position.
    void print(const QString& line);
    void printAll(const QStringList& lines);

    // Back to an empty surface with the position at the top (a new showing).
    void clear();

    const QStringList& lines() const { return lines_; }
    // The row, counted from 0 at the top, where the next line goes.
    qsizetype printRow() const { return lines_.size(); }
    // The top edge, in pixels, of the line at `row` for a given line height.
    static qint64 lineTop(qsizetype row, int lineHeight);

  private:
    QStringList lines_;
};

}  // namespace infowindows
