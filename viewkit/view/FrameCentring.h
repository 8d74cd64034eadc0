#pragma once

#include <QObject>
#include <QPoint>

class QWidget;

namespace viewkit {

// Keeps a top-level window centred on its screen by its outer frame (title bar
// and borders included), on its first showing and on every later one. A
// window manager frames a window only once it is mapped, so the window is
// placed first with the frame of the last window of the program that had one,
// and moved once more when its own frame is known. Showings by the window
// system (a window restored from the task bar) are left where they are.
class FrameCentring : public QObject {
  public:
    // Centres the window now, then at each showing for its life (this becomes
    // the window's child). Call it once the window has its size.
    explicit FrameCentring(QWidget& window);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QPoint centredFrameTopLeft() const;

    QWidget& window_;
    bool frameAwaited_ = false;
};

}  // namespace viewkit
