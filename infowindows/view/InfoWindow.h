#pragma once

#include <QWidget>
#include <span>

#include "infowindows/core/InfoWindowLayout.h"
#include "infowindows/core/PrintedPage.h"

class QPushButton;

namespace infowindows {

// A top-level information window of a fixed size: built from its table, it is
// centred by its frame at Load (each showing after it was closed), prints lines
// at a moving print position and paints them again whenever it is drawn. Its
// `Command1` closes it. Closing ends the showing, not the object.
class InfoWindow : public QWidget {
    Q_OBJECT
  public:
    // table: the window's row first, then its button Command1.
    InfoWindow(std::span<const viewkit::ControlRow> table, const QIcon& icon);

    // Shows the window modeless and makes it the active window, as the main
    // window's buttons do; an open window is raised and activated again.
    void showAndActivate();

    const PrintedPage& page() const { return page_; }
    QPushButton* command1() const { return command1_; }
    // The client area the table asks for, in pixels at this screen's DPI.
    QSize clientSize() const { return clientSize_; }

  protected:
    // Called each time the window becomes the active window from another window
    // of this program (not when the program itself comes back to the front).
    virtual void activated() = 0;
    void printAll(const QStringList& lines);

    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    QPushButton* command1_ = nullptr;
    QSize clientSize_;
    PrintedPage page_;
};

}  // namespace infowindows
