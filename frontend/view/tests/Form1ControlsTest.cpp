// Every control of the main window against the layout it must have: kind,
// container, caption, geometry, colours and font, and what is drawn on top.
#include <QApplication>
#include <QFontInfo>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QSlider>

#include "frontend/view/tests/Form1Fixture.h"

namespace frontend::view::test {
namespace {

// Marks a colour left to the platform. Being negative, it cannot be mistaken for a colour between
// 0x000000 and 0xFFFFFF.
constexpr int kPlatform = -1;
// Both families must be installed where the tests run, because the font test looks at the family
// really used, not the one asked for.
constexpr const char* kSerif = "Liberation Serif";
constexpr const char* kSans = "Liberation Sans";

// One row per control. Positions are relative to the container, so moving a control to another
// container changes its numbers too: Option1 is at 120, 480 inside Frame3, not inside the window.
struct Expected {
    const char* name;
    const char* qtClass;
    const char* container;
    const char* caption;
    int x, y, w, h;  // twips inside the container
    // Red, green and blue as 0xRRGGBB, or kPlatform.
    int back, fore;
    const char* family;  // installed family, nullptr for the platform font
    double points;
};

// clang-format off
constexpr Expected kControls[] = {
    {"Label1", "QLabel", "Form1", " Extensions traitées", 120, 120, 3735, 5895, 0xFFFF80, 0xC04000, kSerif, 18},
    {"Frame3", "QGroupBox", "Form1", " Lecture", 240, 600, 1695, 5295, 0xC0C000, 0x008000, kSerif, 13.5},
    {"Option1", "QRadioButton", "Frame3", " Bmp", 120, 480, 1455, 375, 0xC0FFC0, 0x000080, kSans, 12},
    {"Option4", "QRadioButton", "Frame3", " Pcx", 120, 960, 1455, 375, 0xFFC0C0, 0x000080, kSans, 12},
    {"Option5", "QRadioButton", "Frame3", " Tga", 120, 1440, 1455, 855, 0xC0FFC0, 0x000080, kSans, 12},
    {"Option6", "QRadioButton", "Frame3", " Gif", 120, 2400, 1455, 375, 0xC0C0FF, 0x000080, kSans, 12},
    {"Option7", "QRadioButton", "Frame3", " Jpg", 120, 2880, 1455, 375, 0xC0FFFF, 0x000080, kSans, 12},
    {"Option8", "QRadioButton", "Frame3", " Tif", 120, 3360, 1455, 1335, 0xFFC0C0, 0x000080, kSans, 12},
    {"Option9", "QRadioButton", "Frame3", " Png", 120, 4800, 1455, 375, 0xC0FFC0, 0x000080, kSans, 12},
    {"Frame4", "QGroupBox", "Form1", " Ecriture", 2040, 600, 1695, 5295, 0xFFC080, 0xC00000, kSerif, 13.5},
    {"Option10", "QRadioButton", "Form1", " Bmp", 2160, 1080, 1455, 375, 0x80FF80, 0x800080, kSans, 12},
    {"Option13", "QRadioButton", "Form1", " Pcx", 2160, 1560, 1455, 375, 0xFF80FF, 0x800080, kSans, 12},
    {"Option14", "QRadioButton", "Form1", " Tga", 2160, 2040, 1455, 375, 0xC0FFC0, 0x800080, kSans, 12},
    {"Option15", "QRadioButton", "Form1", " Tga Rle", 2160, 2520, 1455, 375, 0x80FF80, 0x800080, kSans, 12},
    {"Option16", "QRadioButton", "Form1", " Gif", 2160, 3000, 1455, 375, 0x8080FF, 0x800080, kSans, 12},
    {"Option17", "QRadioButton", "Form1", " Jpg", 2160, 3480, 1455, 375, 0x80FFFF, 0x800080, kSans, 12},
    {"Option18", "QRadioButton", "Form1", " Tif", 2160, 3960, 1455, 375, 0xFFC0FF, 0x800080, kSans, 12},
    {"Option19", "QRadioButton", "Form1", " Tif Pck", 2160, 4440, 1455, 375, 0xFF80FF, 0x800080, kSans, 9.75},
    {"Option20", "QRadioButton", "Form1", " Tif Lzw", 2160, 4920, 1455, 375, 0xFF80FF, 0x800080, kSans, 9.75},
    {"Option22", "QRadioButton", "Form1", " Png", 2160, 5400, 1455, 375, 0x80FF80, 0x800080, kSans, 12},
    {"Frame5", "QGroupBox", "Form1", "Mode de Conversion", 3960, 120, 3135, 1695, 0xC0FFC0, 0x008000, kSerif, 13.5},
    {"Option23", "QRadioButton", "Frame5", " Monoconversion", 120, 480, 2895, 495, 0x80FFFF, 0x0000C0, kSans, 12},
    {"Option24", "QRadioButton", "Frame5", " Multiconversion", 120, 1080, 2895, 495, 0x008080, 0x80FFFF, kSans, 12},
    {"Command1", "QPushButton", "Form1", "Ouvrir", 7560, 120, 2655, 735, kPlatform, kPlatform, kSans, 18},
    {"Command2", "QPushButton", "Form1", "Quitter", 7560, 1080, 2655, 735, kPlatform, kPlatform, kSans, 18},
    {"Command3", "QPushButton", "Form1", "A Propos", 4200, 2040, 2655, 735, kPlatform, kPlatform, kSans, 18},
    {"Command4", "QPushButton", "Form1", "Aide", 7560, 2040, 2655, 735, kPlatform, kPlatform, kSans, 18},
    {"Label5", "QLabel", "Form1", " Options de Conversion", 3960, 3000, 6255, 3015, 0xC0FFFF, 0x000080, kSerif, 13.5},
    {"Frame2", "QGroupBox", "Form1", "Qualité Jpeg (0 à 100)", 4080, 3480, 6015, 975, 0xC0FFFF, 0x800080, kSans, 12},
    {"Slider1", "QSlider", "Frame2", "", 120, 360, 5775, 495, kPlatform, kPlatform, nullptr, 0},
    {"Line1", "QFrame", "Form1", "", 4080, 4680, 6000, 15, kPlatform, kPlatform, nullptr, 0},
    {"Frame1", "QGroupBox", "Form1", "Ajustement de la couleur (Dither)", 4080, 5040, 6015, 855, 0xC0FFFF, 0x800080, kSans, 12},
    {"Option25", "QRadioButton", "Frame1", " Oui", 240, 360, 1575, 375, 0xC0C0FF, 0x008000, kSans, 9.75},
    {"Option26", "QRadioButton", "Frame1", "Non", 2520, 360, 1575, 375, 0xFFE0C0, 0x800000, kSans, 12},
    {"Text1", "QLineEdit", "Form1", "Résultat en C:\\Windows\\Temp\\Pelvar", 120, 6120, 10095, 495, 0xFFFF00, 0xFF0000, kSerif, 12},
};
// clang-format on

QString captionOf(const QWidget& widget) {
    // The widget classes keep their caption under different names, so the kind is found by
    // casting.
    if (const auto* label = qobject_cast<const QLabel*>(&widget)) {
        return label->text();
    }
    if (const auto* frame = qobject_cast<const QGroupBox*>(&widget)) {
        return frame->title();
    }
    // The common base class covers both push buttons and option buttons.
    if (const auto* button = qobject_cast<const QAbstractButton*>(&widget)) {
        return button->text();
    }
    if (const auto* box = qobject_cast<const QLineEdit*>(&widget)) {
        return box->text();
    }
    // Slider1 and Line1 end here, which matches the empty captions in their rows.
    return {};
}

// Runs its tests once for each row of kControls, with a new window each time.
class Form1Control : public Form1Fixture, public ::testing::WithParamInterface<Expected> {};

TEST_P(Form1Control, HasItsKindContainerCaptionAndGeometry) {
    const Expected& e = GetParam();
    QWidget* widget = control(e.name);
    ASSERT_NE(widget, nullptr);
    // Accepts a subclass of the named Qt class, so a control may have a class of its own.
    EXPECT_TRUE(widget->inherits(e.qtClass)) << widget->metaObject()->className();
    ASSERT_NE(widget->parentWidget(), nullptr);
    // The write options from Option10 to Option22 belong to Form1 although they lie over Frame4,
    // so their parent is the window and not the frame.
    EXPECT_EQ(widget->parentWidget()->objectName(), QString::fromLatin1(e.container));
    EXPECT_EQ(captionOf(*widget), QString::fromUtf8(e.caption));

    const QWidget& w = *window;
    // Line1 must be one pixel high at any DPI, whereas its 15 twips would become 2 pixels at 192
    // DPI. Comparing with a string_view compares the text, not the pointers.
    const int height = e.qtClass == std::string_view("QFrame") ? 1 : pixelsY(w, e.h);
    // Position and size are rounded one by one. At 96 DPI a pixel is 15 twips, so Option1 with
    // 120, 480, 1455, 375 must be at 8, 32 with a size of 97 by 25.
    EXPECT_EQ(widget->geometry(), QRect(pixelsX(w, e.x), pixelsY(w, e.y), pixelsX(w, e.w), height));
}

TEST_P(Form1Control, HasItsColoursAndFont) {
    const Expected& e = GetParam();
    QWidget* widget = control(e.name);
    ASSERT_NE(widget, nullptr);
    // The roles the widget fills its face with and writes its caption in.
    const QPalette::ColorRole backRole = widget->backgroundRole();
    const QPalette::ColorRole foreRole = widget->foregroundRole();
    // The application's palette for this kind of widget, the reference for controls that set no
    // colours of their own.
    const QPalette platform = QApplication::palette(widget);
    // Building a QColor from a QRgb ignores the alpha byte, so the table values without one still
    // give opaque colours.
    const QColor back = e.back == kPlatform ? platform.color(backRole) : QColor(QRgb(e.back));
    const QColor fore = e.fore == kPlatform ? platform.color(foreRole) : QColor(QRgb(e.fore));
    EXPECT_EQ(widget->palette().color(backRole), back)
        << widget->palette().color(backRole).name().toStdString();
    EXPECT_EQ(widget->palette().color(foreRole), fore)
        << widget->palette().color(foreRole).name().toStdString();

    // Slider1 and Line1 name no family, so their font is not checked.
    if (e.family != nullptr) {
        // QFontInfo tells which font is really used. The family stored in the widget's font would
        // match even if another one had been substituted.
        EXPECT_EQ(QFontInfo(widget->font()).family(), QString::fromLatin1(e.family));
        // The exact size is compared, so 9.75 or 13.5 points rounded to a whole number would fail.
        EXPECT_DOUBLE_EQ(widget->font().pointSizeF(), e.points);
        EXPECT_TRUE(widget->font().bold());
    }
}

// Names each case after its control, so a failure can be found and run alone. The names must stay
// unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(EveryControl, Form1Control, ::testing::ValuesIn(kControls),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Form1Fixture, HoldsTheTableControlsAndNoOthers) {
    QSet<QString> expected;
    for (const Expected& e : kControls) {
        expected.insert(QString::fromLatin1(e.name));
    }
    QSet<QString> built;
    for (const QWidget* child : window->findChildren<QWidget*>()) {
        // findChildren also returns widgets that Qt creates inside others. Those without a name,
        // or that the window does not give back under their name, are not counted.
        if (!child->objectName().isEmpty() && window->control(child->objectName()) == child) {
            built.insert(child->objectName());
        }
    }
    // Comparing whole sets catches both a missing control and an additional one that has no row in
    // the table.
    EXPECT_EQ(built, expected);
}

TEST_F(Form1Fixture, WindowHasItsCaptionColourAndFixedClientArea) {
    EXPECT_EQ(window->objectName(), QStringLiteral("Form1"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Conversion d'images"));
    EXPECT_EQ(window->palette().color(QPalette::Window), QColor(0xC0, 0xC0, 0xFF));
    // At 96 DPI this is 10335 / 15 = 689 by 6765 / 15 = 451 pixels. Equal minimum and maximum
    // sizes keep the user from resizing the window.
    const QSize client(pixelsX(*window, 10335), pixelsY(*window, 6765));
    EXPECT_EQ(window->size(), client);
    EXPECT_EQ(window->minimumSize(), client);
    EXPECT_EQ(window->maximumSize(), client);
    const Qt::WindowFlags flags = window->windowFlags();
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    const QIcon icon = window->windowIcon();
    ASSERT_FALSE(icon.isNull());
    // With no sizes, value(0) gives an invalid size, so the comparison fails instead of reading
    // past the end of an empty list.
    EXPECT_EQ(icon.availableSizes().value(0), QSize(32, 32));
}

// What the window shows at a point (twips of the window's client area): the
// face of the control on top there. Chosen points show the drawing order: the
// write buttons over Frame4, the frames over the labels, the line over Label5.
struct ShownColour {
    const char* what;
    int x, y;
    // As 0xRRGGBB; kPlatform has no meaning here, since the drawn pixel is compared directly.
    int colour;
};

// clang-format off
constexpr ShownColour kShown[] = {
    {"window below Text1", 5167, 6700, 0xC0C0FF},
    {"window between Label1 and Frame5", 3907, 3000, 0xC0C0FF},
    {"Label1 between Frame3 and Frame4", 1987, 3067, 0xFFFF80},
    {"Label1 below the frames", 1987, 5955, 0xFFFF80},
    {"Frame3 between Option1 and Option4", 1087, 1507, 0xC0C000},
    {"Option6 over Frame3, right part", 1750, 3187, 0xC0C0FF},
    {"Frame4 between Option10 and Option13", 2887, 1507, 0xFFC080},
    {"Option16 over Frame4, right part", 3550, 3187, 0x8080FF},
    {"Option22 over Frame4, right part", 3550, 5587, 0x80FF80},
    {"Frame5 right of its options", 7020, 1100, 0xC0FFC0},
    {"Option24 right part", 6950, 1450, 0x008080},
    {"Label5 between Frame2 and Line1", 7087, 4507, 0xC0FFFF},
    {"Line1 over Label5", 7087, 4680, 0x000000},
    {"Frame2 over Label5, left of the slider", 4140, 4000, 0xC0FFFF},
    {"Option26 over Frame1, right part", 8100, 5587, 0xFFE0C0},
    {"Text1 right part", 10100, 6367, 0xFFFF00},
};
// clang-format on

class Form1Shows : public Form1Fixture, public ::testing::WithParamInterface<ShownColour> {};

TEST_P(Form1Shows, TheTableColourOnTop) {
    const ShownColour& s = GetParam();
    // Renders the window with its children into an image, which works without showing it on a
    // screen.
    const QImage image = window->grab().toImage();
    // The image holds device pixels, so the point is scaled after the conversion from twips. At 96
    // DPI, 5167 twips give 344, and with a ratio of 2 the pixel read is 688. Line1 is one pixel
    // high, and its point uses the line's own y of 4680, so both round to the same row.
    const qreal scale = image.devicePixelRatio();
    const QPoint at(static_cast<int>(pixelsX(*window, s.x) * scale),
                    static_cast<int>(pixelsY(*window, s.y) * scale));
    // The mask drops the alpha byte, which the table values do not have.
    EXPECT_EQ(image.pixelColor(at).rgb() & 0xFFFFFF, static_cast<QRgb>(s.colour))
        << s.what << " shows " << image.pixelColor(at).name().toStdString();
}

// The descriptions contain spaces and commas and cannot serve as test names, so the cases are
// numbered and the failure message says which point it was.
INSTANTIATE_TEST_SUITE_P(AtPoints, Form1Shows, ::testing::ValuesIn(kShown));

}  // namespace
}  // namespace frontend::view::test
