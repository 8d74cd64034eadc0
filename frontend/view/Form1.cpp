/*
 * Builds the main window from the control table and joins it to Form1Logic. The constructor
 * creates the widgets and files them by name in controls_; access texts, tab order, signal
 * connections and the logic's reads and writes then go through that lookup. Clicks run either to
 * the logic or straight to the window and the information windows. Closing runs the logic's unload
 * once, then emits unloaded().
 */
#include "frontend/view/Form1.h"

#include <QCloseEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <algorithm>
#include <vector>

#include "frontend/core/ControlTable.h"
#include "frontend/view/ControlAccess.h"
#include "frontend/view/ControlFactory.h"
#include "infowindows/view/InfoWindows.h"
#include "viewkit/view/ControlLook.h"
#include "viewkit/view/FrameCentring.h"
#include "viewkit/view/ProgramIcon.h"

namespace frontend::view {
namespace {

constexpr const char* kWindowName = "Form1";

// The table must hold a Form1 row, since the result is dereferenced without a test.
const ControlRow& windowRow() {
    return *findControl(kWindowName);
}

// Rows in the order they are created: containers first, and among siblings the
// drawing order, so that later widgets lie over earlier ones.
std::vector<const ControlRow*> rowsInDrawingOrder() {
    std::vector<const ControlRow*> rows;
    for (const ControlRow& row : controlTable()) {
        rows.push_back(&row);
    }
    // Stable, so rows of one layer keep their table order. A container needs a lower layer than
    // its contents, or an earlier place in the same layer.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const ControlRow* a, const ControlRow* b) { return a->layer < b->layer; });
    return rows;
}

bool takesFocus(ControlKind kind) {
    return kind == ControlKind::Option || kind == ControlKind::Button ||
           kind == ControlKind::TextBox || kind == ControlKind::Slider;
}

// Tab enters an option group on its checked button (arrow keys move within the
// group); with none checked every button is a tab stop.
void tabIntoCheckedButton(const QButtonGroup& group) {
    // The other buttons stay clickable but leave the tab chain. With none checked they all stay in
    // it, or the keyboard could not enter the group.
    const QAbstractButton* checked = group.checkedButton();
    for (QAbstractButton* button : group.buttons()) {
        const bool stop = checked == nullptr || button == checked;
        button->setFocusPolicy(stop ? Qt::StrongFocus : Qt::ClickFocus);
    }
}

}  // namespace

Form1::Form1(platform::Host host, shortnames::ShortNames& names, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint) {
    const ControlRow& row = windowRow();
    setObjectName(QString::fromLatin1(row.name));
    setWindowTitle(QString::fromUtf8(row.caption));
    setWindowIcon(viewkit::programIcon());
    setPalette(viewkit::paletteFor(row, palette()));
    setAutoFillBackground(true);
    // Only the size is used; the row's position is dropped because the window is centred.
    setFixedSize(pixelRect(row, logicalDpiX(), logicalDpiY()).size());

    // The order matters: the steps below look widgets up in controls_, connectButtons needs logic_
    // as a receiver, and Form_Load may set controls only once they exist.
    buildControls();
    describeControls(*this, controls_);
    setTabOrderFromTable();
    logic_ = std::make_unique<Form1Logic>(*this, std::move(host), names);
    connectButtons();

    // Load: centred by its frame once shown.
    new viewkit::FrameCentring(*this);
    logic_->Form_Load();
    if (QWidget* status = control(QStringLiteral("Text1"))) {
        status->setFocus();
    }
}

// logic_ is destroyed before controls_, and the child widgets go last, with the QWidget base, so
// the logic never outlives the controls it works on.
Form1::~Form1() = default;

void Form1::buildControls() {
    const double dpiX = logicalDpiX();
    const double dpiY = logicalDpiY();
    for (const ControlRow* row : rowsInDrawingOrder()) {
        const QString containerName = QString::fromLatin1(row->container);
        // Finds only containers already created, which is why the rows come sorted by layer.
        QWidget* container = containerName == QLatin1String(kWindowName)
                                 ? this
                                 : controls_.value(containerName, nullptr);
        if (container == nullptr) {
            continue;  // the window's own row
        }
        QWidget* widget = createControl(*row, container, dpiX, dpiY);
        if (widget == nullptr) {
            continue;
        }
        controls_.insert(widget->objectName(), widget);
        if (auto* option = qobject_cast<QRadioButton*>(widget)) {
            // The first option of a container inserts a null entry here, and the reference lets
            // the new group be stored in it. Later options of that container join the same group.
            QButtonGroup*& group = groups_[containerName];
            if (group == nullptr) {
                group = new QButtonGroup(this);
                group->setExclusive(true);
                // A change of choice toggles two buttons, one off and one on, and the focus
                // policies are worked out again for both. The lambda copies the pointer, so it
                // does not depend on where the hash keeps its entry.
                connect(group, &QButtonGroup::buttonToggled, this,
                        [group] { tabIntoCheckedButton(*group); });
            }
            group->addButton(option);
        }
    }
}

void Form1::setTabOrderFromTable() {
    std::vector<const ControlRow*> rows;
    for (const ControlRow& row : controlTable()) {
        if (row.tab != kNoTab && takesFocus(row.kind)) {
            rows.push_back(&row);
        }
    }
    std::sort(rows.begin(), rows.end(),
              [](const ControlRow* a, const ControlRow* b) { return a->tab < b->tab; });
    // Links neighbours from front to back: tabs 0, 1, 2 give the pairs (0, 1) and (1, 2). Each
    // call puts the second widget after the first, so the order of calls counts. Fewer than two
    // rows give no pair.
    for (std::size_t i = 1; i < rows.size(); ++i) {
        QWidget::setTabOrder(control(QString::fromLatin1(rows[i - 1]->name)),
                             control(QString::fromLatin1(rows[i]->name)));
    }
}

void Form1::connectButtons() {
    auto button = [this](const char* name) {
        return qobject_cast<QPushButton*>(control(QString::fromLatin1(name)));
    };
    connect(button("Command1"), &QPushButton::clicked, logic_.get(), &Form1Logic::Command1_Click);
    // Goes through closeEvent, as the title bar's close button does, so both run the same unload.
    connect(button("Command2"), &QPushButton::clicked, this, &QWidget::close);
    connect(button("Command3"), &QPushButton::clicked, this, [] { infowindows::showAbout(); });
    connect(button("Command4"), &QPushButton::clicked, this, [] { infowindows::showHelp(); });
}

void Form1::closeEvent(QCloseEvent* event) {
    // The flag is set before the logic runs, so a second close, even one made during Form_Unload,
    // does not unload again.
    if (!unloaded_) {
        unloaded_ = true;
        logic_->Form_Unload();
        emit unloaded();
    }
    event->accept();
}

// Gives null for an unknown name; the readers below then return false, 0 or an empty text, and the
// setters do nothing.
QWidget* Form1::control(const QString& name) const {
    return controls_.value(name, nullptr);
}

bool Form1::isChecked(const QString& option) const {
    const auto* button = qobject_cast<const QRadioButton*>(control(option));
    return button != nullptr && button->isChecked();
}

void Form1::check(const QString& option) {
    if (auto* button = qobject_cast<QRadioButton*>(control(option))) {
        // The group is exclusive, so this also unchecks the button chosen before.
        button->setChecked(true);
    }
}

int Form1::sliderValue() const {
    const auto* slider = qobject_cast<const QSlider*>(control(QStringLiteral("Slider1")));
    return slider != nullptr ? slider->value() : 0;
}

void Form1::setSliderValue(int value) {
    if (auto* slider = qobject_cast<QSlider*>(control(QStringLiteral("Slider1")))) {
        // QSlider clamps to its range: 120 is stored as 100.
        slider->setValue(value);
    }
}

QString Form1::statusText() const {
    const auto* box = qobject_cast<const QLineEdit*>(control(QStringLiteral("Text1")));
    return box != nullptr ? box->text() : QString();
}

void Form1::setStatusText(const QString& text) {
    if (auto* box = qobject_cast<QLineEdit*>(control(QStringLiteral("Text1")))) {
        box->setText(text);
    }
}

}  // namespace frontend::view
