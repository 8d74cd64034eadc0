#pragma once

#include <QImage>
#include <QRect>

class QWidget;

namespace infowindows::test {

// Delivers everything queued: window-system events (activation), posted events
// and zero-delay timers.
void settle();
// Makes `window` the active window as a click on it would, and settles.
void activate(QWidget& window);
// Pixels in `area` dark enough to be printed text.
int darkPixels(const QImage& image, const QRect& area);

}  // namespace infowindows::test

#include <QEvent>
#include <QObject>
#include <vector>

namespace infowindows::test {

// Records the show, activation and hide events a window receives.
class WindowEventLog : public QObject {
  public:
    explicit WindowEventLog(QWidget& window);
    const std::vector<QEvent::Type>& events() const { return events_; }
    int count(QEvent::Type type) const;
    void reset() { events_.clear(); }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    std::vector<QEvent::Type> events_;
};

}  // namespace infowindows::test
