#include <QApplication>
#include <QImage>
#include <QMap>
#include <QWidget>

#include "frontend/core/ControlTable.h"
#include "frontend/view/tests/Form1Fixture.h"
#include "viewkit/core/Contrast.h"

namespace frontend::view::test {
namespace {

int rgbOf(QRgb pixel) {
    return static_cast<int>(pixel & 0xFFFFFF);
}

// The colour most of the control's pixels have: its face.
int faceOf(const QImage& image) {
    QMap<int, int> counts;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            ++counts[rgbOf(image.pixel(x, y))];
        }
    }
    int face = 0;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            face = it.key();
        }
    }
    return face;
}

bool takesFocus(ControlKind kind) {
    return kind == ControlKind::Option || kind == ControlKind::Button ||
           kind == ControlKind::TextBox || kind == ControlKind::Slider;
}

class FocusRing : public Form1Fixture {};

// Once the keyboard has moved the focus in the window, every control that
// takes the focus shows a solid ring two pixels wide around it, each of its
// pixels 3:1 or more against the control's face.
TEST_F(FocusRing, SeenOnEveryFaceOnceTheKeyboardMovesTheFocus) {
    showWindow();
    if (!window->isActiveWindow()) {
        GTEST_SKIP() << "the platform gives no window the focus";
    }
    window->setAttribute(Qt::WA_KeyboardFocusChange, true);
    int checked = 0;
    for (const ControlRow& row : controlTable()) {
        if (!takesFocus(row.kind)) {
            continue;
        }
        QWidget* widget = control(row.name);
        ASSERT_NE(widget, nullptr) << row.name;
        if (QWidget* focus = QApplication::focusWidget()) {
            focus->clearFocus();
        }
        QApplication::processEvents();
        const QImage before = widget->grab().toImage();
        // Not Tab itself: a text box would select its text as well.
        widget->setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
        ASSERT_TRUE(widget->hasFocus()) << row.name;
        const QImage after = widget->grab().toImage();
        ASSERT_EQ(before.size(), after.size()) << row.name;

        const int face = faceOf(before);
        QRect box;
        for (int y = 0; y < after.height(); ++y) {
            for (int x = 0; x < after.width(); ++x) {
                if (before.pixel(x, y) != after.pixel(x, y)) {
                    box |= QRect(x, y, 1, 1);
                }
            }
        }
        ASSERT_GE(box.width(), 8) << row.name << ": no ring";
        ASSERT_GE(box.height(), 8) << row.name << ": no ring";
        // Two pixels all round that box, each standing out from the face.
        const QRect inner = box.adjusted(2, 2, -2, -2);
        int band = 0;
        int seen = 0;
        for (int y = box.top(); y <= box.bottom(); ++y) {
            for (int x = box.left(); x <= box.right(); ++x) {
                if (inner.contains(x, y)) {
                    continue;
                }
                ++band;
                if (viewkit::contrastRatio(rgbOf(after.pixel(x, y)), face) >= 3.0) {
                    ++seen;
                }
            }
        }
        EXPECT_EQ(seen, band) << row.name << " on face " << std::hex << face << ": " << std::dec
                              << band - seen << " of " << band << " ring pixels under 3:1";
        ++checked;
    }
    EXPECT_EQ(checked, 27);  // 21 options, 4 buttons, the status box, the slider
}

}  // namespace
}  // namespace frontend::view::test
