// The real window on a real X server (run under xvfb-run): what the screen
// shows at the centres of the window and of its main controls.
#include <QColor>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTest>

#include "frontend/view/tests/Form1Fixture.h"

namespace frontend::view::test {
namespace {

struct Centre {
    const char* control;
    int x, y, w, h;  // the control's rectangle, twips of the window's client area
    int colour;      // what lies on top at its centre
};

// clang-format off
constexpr Centre kCentres[] = {
    {"Form1 (Label5 lies there)", 0, 0, 10335, 6765, 0xC0FFFF},
    {"Label1", 120, 120, 3735, 5895, 0xFFFF80},
    {"Frame3 (Option6 lies there)", 240, 600, 1695, 5295, 0xC0C0FF},
    {"Option1", 360, 1080, 1455, 375, 0xC0FFC0},
    {"Frame4 (Option16 lies there)", 2040, 600, 1695, 5295, 0x8080FF},
    {"Label5", 3960, 3000, 6255, 3015, 0xC0FFFF},
    {"Text1", 120, 6120, 10095, 495, 0xFFFF00},
};
// clang-format on

// The colour most pixels of a small square around `at` show: a caption's
// strokes crossing the centre do not hide the face colour behind them.
QRgb dominantColour(const QImage& image, QPoint at) {
    constexpr int kRadius = 4;
    QHash<QRgb, int> counts;
    for (int dy = -kRadius; dy <= kRadius; ++dy) {
        for (int dx = -kRadius; dx <= kRadius; ++dx) {
            const QPoint p = at + QPoint(dx, dy);
            if (image.rect().contains(p)) {
                ++counts[image.pixel(p) & 0xFFFFFF];
            }
        }
    }
    QRgb best = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            best = it.key();
            most = it.value();
        }
    }
    return best;
}

class Form1OnScreen : public Form1Fixture {
  protected:
    void SetUp() override {
        Form1Fixture::SetUp();
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        showWindow();
        QCoreApplication::processEvents();  // let the first paint land
        screen = window->screen()->grabWindow(0).toImage();
        origin = window->mapToGlobal(QPoint(0, 0)) - window->screen()->geometry().topLeft();
        const QByteArray keep = qgetenv("FORM1_SCREENSHOT");
        if (!keep.isEmpty()) {
            screen.copy(QRect(origin, window->size() * screen.devicePixelRatio()))
                .save(QString::fromLocal8Bit(keep));
        }
    }

    QImage screen;
    QPoint origin;
};

TEST_F(Form1OnScreen, ShowsTheTableColoursAtTheCentres) {
    for (const Centre& c : kCentres) {
        const QPoint centre(pixelsX(*window, c.x + c.w / 2), pixelsY(*window, c.y + c.h / 2));
        const QPoint at = (origin + centre) * screen.devicePixelRatio();
        ASSERT_TRUE(screen.rect().contains(at)) << c.control;
        const QRgb shown = dominantColour(screen, at);
        EXPECT_EQ(shown, static_cast<QRgb>(c.colour))
            << c.control << " shows " << QColor(shown).name().toStdString();
    }
}

TEST_F(Form1OnScreen, LiesCentredOnTheScreen) {
    const QRect area = window->screen()->geometry();
    const QPoint offset = window->frameGeometry().center() - area.center();
    EXPECT_LE(std::abs(offset.x()), 1);
    EXPECT_LE(std::abs(offset.y()), 1);
}

}  // namespace
}  // namespace frontend::view::test
