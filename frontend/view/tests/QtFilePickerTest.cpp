// CommonDialog1 driven as a user drives it: the real Qt file dialog, its name
// box typed into, accepted or cancelled.
#include <QAbstractItemView>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

#include <gtest/gtest.h>

#include "frontend/view/QtFilePicker.h"

namespace frontend::view {
namespace {

constexpr int kListingWaitMs = 10000;
constexpr int kGuardMs = 30000;

class QtFilePickerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        for (const char* name : {"B.BMP", "a.bmp", "c.png", "d.bmp.txt"}) {
            QFile file(folder.filePath(QString::fromLatin1(name)));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
    }

    // Runs `user` once the dialog is on screen, then picks with the filter. A
    // dialog still open long after is cancelled, so that a fault fails the test
    // instead of hanging it.
    platform::PickedFile pickWhile(const QString& filter,
                                   const std::function<void(QFileDialog&)>& user) {
        QTimer::singleShot(0, &picker.dialog(), [this, user] { user(picker.dialog()); });
        QTimer guard;
        guard.setSingleShot(true);
        bool guardFired = false;
        QObject::connect(&guard, &QTimer::timeout, &picker.dialog(), [&] {
            guardFired = true;
            picker.dialog().reject();
        });
        guard.start(kGuardMs);
        platform::PickedFile picked = picker.pickFile(filter);
        EXPECT_FALSE(guardFired) << "the dialog stayed open";
        return picked;
    }

    QLineEdit* nameBox() { return picker.dialog().findChild<QLineEdit*>("fileNameEdit"); }

    void pressButton(QDialogButtonBox::StandardButton which) {
        auto* buttons = picker.dialog().findChild<QDialogButtonBox*>();
        ASSERT_NE(buttons, nullptr);
        ASSERT_NE(buttons->button(which), nullptr);
        QTest::mouseClick(buttons->button(which), Qt::LeftButton);
    }

    // Opens the test's folder, types a name into the file-name box and presses "Open".
    void typeAndAccept(const QString& name) {
        picker.dialog().setDirectory(folder.path());
        QLineEdit* box = nameBox();
        ASSERT_NE(box, nullptr);
        box->clear();
        QTest::keyClicks(box, name);
        if (box->completer() != nullptr && box->completer()->popup() != nullptr) {
            box->completer()->popup()->hide();  // the user looks past the suggestions
        }
        pressButton(QDialogButtonBox::Open);
    }

    // The host path in the Windows form of drive Z: (every host path outside drive_c).
    static QString onDriveZ(const QString& hostPath) {
        return QStringLiteral("Z:") +
               QString(hostPath).replace(QLatin1Char('/'), QLatin1Char('\\'));
    }

    QTemporaryDir folder;
    platform::DriveMap drives = platform::DriveMap::forUser();
    QtFilePicker picker{drives};
};

TEST_F(QtFilePickerTest, TypedNameAcceptedGivesItsWindowsForm) {
    const QString path = folder.filePath(QStringLiteral("B.BMP"));
    const QString picked = pickWhile(QStringLiteral("Images Bmp (*.bmp)"), [&](QFileDialog&) {
                               typeAndAccept(QStringLiteral("B.BMP"));
                           }).path.text();
    EXPECT_EQ(picked, onDriveZ(path));
    EXPECT_EQ(picker.dialog().nameFilters(), QStringList({"Images Bmp (*.bmp)"}));
    EXPECT_TRUE(picker.dialog().testOption(QFileDialog::DontUseNativeDialog));
}

TEST_F(QtFilePickerTest, CancelGivesAnEmptyName) {
    const QString picked = pickWhile(QStringLiteral("Images Bmp (*.bmp)"), [&](QFileDialog&) {
                               picker.dialog().setDirectory(folder.path());
                               QTest::keyClicks(nameBox(), QStringLiteral("a.bmp"));
                               if (QCompleter* completer = nameBox()->completer()) {
                                   completer->popup()->hide();
                               }
                               pressButton(QDialogButtonBox::Cancel);
                           }).path.text();
    EXPECT_EQ(picked, QString());
}

TEST_F(QtFilePickerTest, KeepsTheLastNameForTheNextRun) {
    const QString path = folder.filePath(QStringLiteral("a.bmp"));
    ASSERT_EQ(pickWhile(QStringLiteral("Images Bmp (*.bmp)"),
                        [&](QFileDialog&) { typeAndAccept(QStringLiteral("a.bmp")); })
                  .path.text(),
              onDriveZ(path));
    QString shownName;
    const QString again = pickWhile(QStringLiteral("Images Bmp (*.bmp)"), [&](QFileDialog&) {
                              shownName = nameBox()->text();
                              pressButton(QDialogButtonBox::Open);
                          }).path.text();
    EXPECT_EQ(shownName, QStringLiteral("a.bmp"));
    EXPECT_EQ(again, onDriveZ(path));
}

TEST_F(QtFilePickerTest, PatternListsNamesWithoutRegardToCase) {
    QStringList listed;
    pickWhile(QStringLiteral("Images Bmp (*.bmp)"), [&](QFileDialog& dialog) {
        auto* model = dialog.findChild<QFileSystemModel*>();
        auto* list = dialog.findChild<QListView*>("listView");
        ASSERT_NE(model, nullptr);
        ASSERT_NE(list, nullptr);
        QSignalSpy loaded(model, &QFileSystemModel::directoryLoaded);
        dialog.setDirectory(folder.path());  // the user opens the folder
        ASSERT_TRUE(QTest::qWaitFor([&] { return !loaded.isEmpty(); }, kListingWaitMs));
        // The view's filter and sort run on later events; on a loaded machine the rows
        // can still be missing right after the listing has arrived.
        // Checked below, row by row.
        static_cast<void>(QTest::qWaitFor(
            [&] { return list->model()->rowCount(list->rootIndex()) >= 2; }, kListingWaitMs));
        for (int row = 0; row < list->model()->rowCount(list->rootIndex()); ++row) {
            listed.append(list->model()->index(row, 0, list->rootIndex()).data().toString());
        }
        dialog.reject();
    });
    listed.sort();
    EXPECT_EQ(listed, QStringList({"B.BMP", "a.bmp"}));
}

TEST_F(QtFilePickerTest, PathWithoutAWindowsFormIsToldApart) {
    // A backslash inside a host file name cannot be written in Windows form.
    const QString odd = folder.filePath(QStringLiteral("x\\y.bmp"));
    QFile file(odd);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const platform::PickedFile picked =
        pickWhile(QStringLiteral("Images Bmp (*.bmp)"),
                  [&](QFileDialog&) { typeAndAccept(QStringLiteral("x\\y.bmp")); });
    EXPECT_TRUE(picked.noWindowsForm);
    EXPECT_EQ(picked.path.text(), QString());
}

}  // namespace
}  // namespace frontend::view

namespace frontend::view {
namespace {

TEST_F(QtFilePickerTest, CompletionListStaysHiddenOnceTheDialogHasClosed) {
    pickWhile(QStringLiteral("Images Bmp (*.bmp)"),
              [&](QFileDialog&) { typeAndAccept(QStringLiteral("a.bmp")); });
    QAbstractItemView* list = nameBox()->completer()->popup();
    // The list's model finishing late shows it after the dialog is gone.
    list->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !list->isVisible(); }, 2000))
        << "the completion list stayed over the window after the dialog closed";
}

TEST_F(QtFilePickerTest, DialogSpeaksFrench) {
    QString cancelText;
    pickWhile(QStringLiteral("Images Bmp (*.bmp)"), [&](QFileDialog&) {
        auto* buttons = picker.dialog().findChild<QDialogButtonBox*>();
        if (buttons != nullptr && buttons->button(QDialogButtonBox::Cancel) != nullptr) {
            cancelText = buttons->button(QDialogButtonBox::Cancel)->text();
        }
        pressButton(QDialogButtonBox::Cancel);
    });
    EXPECT_EQ(cancelText, QStringLiteral("Annuler"));
}

}  // namespace
}  // namespace frontend::view
