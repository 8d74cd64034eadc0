/*
 * Drives ProgressWindow through scripted runs and checks what its widgets show, how it closes and
 * which exit status the session gives. Most tests build a WindowSession, connect to shownFinished
 * to read or close the window, and then block in session.run(), which puts FakeRun on a worker
 * thread while this thread turns the event loop. The hooks must therefore be connected before
 * run(). Widgets belong to the GUI thread, so code called from the runner reaches them through
 * onGuiThread(). The tests without a session call the window's slots directly.
 */
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <chrono>
#include <csignal>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "convertimg/progress/core/tests/RecordingSink.h"
#include "convertimg/progress/view/ProgressWindow.h"
#include "convertimg/progress/view/WindowSession.h"

namespace convertimg {
namespace {

using namespace std::chrono_literals;
using test::RecordingSink;

// What the person sees, read off the window's widgets.
struct Shown {
    QString title, converted, skipped, failed, status, bar;
    QStringList failures;  // "file | reason"
    bool visible = false;
};

// Finds the widgets by object name, so renaming one in the window breaks these reads: findChild()
// gives null for an unknown name and the pointer is used unchecked. Call it on the GUI thread.
Shown shownBy(ProgressWindow& w) {
    Shown s;
    s.title = w.windowTitle();
    s.converted = w.findChild<QLabel*>("converted")->text();
    s.skipped = w.findChild<QLabel*>("skipped")->text();
    s.failed = w.findChild<QLabel*>("failed")->text();
    s.status = w.findChild<QLabel*>("status")->text();
    auto* tree = w.findChild<QTreeWidget*>("failures");
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        s.failures << tree->topLevelItem(i)->text(0) + " | " + tree->topLevelItem(i)->text(1);
    }
    s.visible = w.isVisible();
    return s;
}

// Returns at once; the call runs when the event loop gets to it. The sink's reports are queued to
// the same window, and Qt keeps the order of such calls, so a snapshot asked for after file 2 sees
// the counts of two files and not yet those of the third. What the call captures by reference must
// live until then.
void onGuiThread(ProgressWindow& w, std::function<void()> call) {
    QMetaObject::invokeMethod(&w, std::move(call), Qt::QueuedConnection);
}

// Waits on the runner's thread, as a runner polling between files would.
bool waitForCancel(ProgressSink& sink) {
    // At least ten seconds in all (10000 turns of 1 ms): a cancel that never comes fails the test
    // instead of hanging it.
    for (int i = 0; i < 10000 && !sink.cancelRequested(); ++i) {
        std::this_thread::sleep_for(1ms);
    }
    return sink.cancelRequested();
}

// click() does nothing on a disabled button, so a test that relies on its effect also needs the
// button to be enabled.
void clickButton(ProgressWindow& w, const char* name) {
    w.findChild<QPushButton*>(name)->click();
}

// A runner stand-in: reports the scripted outcomes, and stops between files
// once a cancel is asked, as the real runner does.
struct FakeRun {
    std::vector<FileReport> files;
    std::function<void(ProgressSink&, std::size_t)> afterFile = [](ProgressSink&, std::size_t) {};

    // Announces the full number of files even if a cancel cuts the run short; the tally can then
    // tell how many were not reached. The cancel is looked at only before a file starts, so a
    // started file is reported as well.
    int operator()(ProgressSink& sink) const {
        sink.started(static_cast<int>(files.size()), "/home/ana/Résultats");
        for (std::size_t i = 0; i < files.size(); ++i) {
            if (sink.cancelRequested()) {
                break;
            }
            sink.fileStarted(files[i].source);
            sink.fileFinished(files[i]);
            afterFile(sink, i);
        }
        // Sent after a cancel too: the tests close the window from shownFinished and would
        // otherwise wait for it in vain.
        sink.finished();
        // Zero whatever happened to the files. A non-zero status from session.run() over a FakeRun
        // thus comes from the session's own look at tally().stopped().
        return 0;
    }
};

FileReport good(const char* name) {
    return {std::string("/in/") + name, std::string("/home/ana/Résultats/") + name,
            Outcome::Converted, ""};
}
// A failed file has no result path, only the reason that the window lists beside its source.
FileReport bad(const char* name, const char* reason) {
    return {std::string("/in/") + name, "", Outcome::Failed, reason};
}

TEST(ProgressWindow, CountsFollowTheRunAndFailuresStayListed) {
    RecordingSink inner;
    // With a delay of 0 ms, a window that wrongly closed itself after failures would be gone by
    // the time the last snapshot is taken 50 ms later.
    WindowSession session(inner, requestStop, {0ms});
    ProgressWindow& w = session.window();
    std::vector<Shown> seen;

    // Two converted, one skipped, two failed. The last name holds an escape character and the two
    // bytes C2 9B, which are one control character in UTF-8; each of the two characters must show
    // as a single question mark.
    FakeRun run{{good("a.bmp"),
                 bad("b.bmp", "fichier tronqué"),
                 good("c.bmp"),
                 {"/in/d.bmp", "/home/ana/Résultats/d.bmp", Outcome::Skipped, ""},
                 bad("e\x1b[2J\xC2\x9B.bmp", "en-tête invalide")}};
    // One snapshot per file, taken on the GUI thread. The vector is appended to on that thread
    // alone and read after run() has returned, so it needs no lock.
    run.afterFile = [&](ProgressSink&, std::size_t) {
        onGuiThread(w, [&] { seen.push_back(shownBy(w)); });
    };
    QObject::connect(&w, &ProgressWindow::shownFinished, &w, [&] {
        // Later than a close the window might have asked for itself.
        QTimer::singleShot(50ms, &w, [&] {
            seen.push_back(shownBy(w));
            clickButton(w, "close");
        });
    });

    EXPECT_EQ(session.run(run), 0);

    // Five snapshots after the files and one after the end. Had the window closed itself, the last
    // would show visible as false.
    ASSERT_EQ(seen.size(), 6u);
    EXPECT_EQ(seen[0].converted, "Convertis : 1");
    EXPECT_EQ(seen[1].failed, "En échec : 1");
    EXPECT_EQ(seen[1].failures, QStringList{"/in/b.bmp | fichier tronqué"});
    EXPECT_EQ(seen[2].converted, "Convertis : 2");
    EXPECT_EQ(seen[3].skipped, "Ignorés : 1");
    const Shown& end = seen.back();
    EXPECT_TRUE(end.visible) << "after failures the window waits to be closed";
    EXPECT_EQ(end.title, "Conversion terminée");
    EXPECT_EQ(end.converted, "Convertis : 2");
    EXPECT_EQ(end.failed, "En échec : 2");
    EXPECT_EQ(end.status, "Résultat en /home/ana/Résultats");
    EXPECT_EQ(end.failures,
              (QStringList{"/in/b.bmp | fichier tronqué", "/in/e?[2J?.bmp | en-tête invalide"}))
        << "control characters in a name reach no widget";
    EXPECT_FALSE(w.isVisible());
    // One started, two calls for each of the five files and one finished: 1 + 10 + 1 = 12. The
    // polls for a cancel are not among them.
    EXPECT_EQ(inner.calls.size(), 12u) << "the plain sink still hears every call";
}

TEST(ProgressWindow, EverythingConvertedClosesByItself) {
    RecordingSink inner;
    WindowSession session(inner, requestStop, {0ms});
    ProgressWindow& w = session.window();
    bool closedByTest = false;
    QObject::connect(&w, &ProgressWindow::shownFinished, &w, [&] {
        // A way out for a window that fails to close: it sets the flag checked below, so the test
        // fails rather than hangs. When the window closes itself first, the timer is dropped with
        // its context, w, before it is due.
        QTimer::singleShot(20s, &w, [&] {
            closedByTest = true;
            w.close();
        });
    });

    EXPECT_EQ(session.run(FakeRun{{good("a.bmp"), good("b.bmp")}}), 0);
    EXPECT_FALSE(closedByTest);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.tally().converted, 2);
}

struct StopCase {
    const char* name;
    std::function<void(ProgressWindow&)> stop;
};

// GoogleTest finds this by its name and signature and uses it to print the parameter in messages.
void PrintTo(const StopCase& c, std::ostream* out) {
    *out << c.name;
}

class StoppingTheRun : public testing::TestWithParam<StopCase> {};

// The first file is finished when the stop is made, and the runner is held until it can see the
// cancel. The second file then cannot start, which gives exact counts: 1 converted and 4 - 1 = 3
// not reached.
TEST_P(StoppingTheRun, EndsAfterTheFileInProgressNonZero) {
    RecordingSink inner;
    WindowSession session(inner, requestStop, {0ms});
    ProgressWindow& w = session.window();
    Shown end;
    FakeRun run{{good("a.bmp"), good("b.bmp"), good("c.bmp"), good("d.bmp")}};
    run.afterFile = [&](ProgressSink& sink, std::size_t i) {
        if (i != 0) {
            return;
        }
        // The stop acts on widgets, so it is queued to the GUI thread while the runner waits
        // below. Running it here would touch them from the worker.
        onGuiThread(w, [&] { GetParam().stop(w); });
        ASSERT_TRUE(waitForCancel(sink));
    };
    QObject::connect(&w, &ProgressWindow::shownFinished, &w, [&] {
        end = shownBy(w);
        w.close();
    });

    // FakeRun itself returned 0; the session turned that into 1 because the tally says the run was
    // stopped.
    EXPECT_NE(session.run(run), 0);
    EXPECT_EQ(w.tally().converted, 1);
    EXPECT_EQ(w.tally().notReached(), 3);
    EXPECT_EQ(end.title, "Conversion annulée");
    withdrawStopRequest();  // "Annuler" stops the whole process's run
}

INSTANTIATE_TEST_SUITE_P(
    Ways, StoppingTheRun,
    testing::Values(StopCase{"Annuler", [](ProgressWindow& w) { clickButton(w, "cancel"); }},
                    StopCase{"ClosingTheWindow", [](ProgressWindow& w) { w.close(); }},
                    StopCase{"EnterOnAnnuler",
                             [](ProgressWindow& w) {
                                 // Sent to the button itself, so the case checks what the key does
                                 // there and not which widget has the focus.
                                 QTest::keyClick(w.findChild<QPushButton*>("cancel"),
                                                 Qt::Key_Return);
                             }},
                    StopCase{"Escape",
                             [](ProgressWindow& w) { QTest::keyClick(&w, Qt::Key_Escape); }}),
    [](const auto& info) { return std::string(info.param.name); });

// After a run with failures the window waits; Escape, or Enter on the focused
// "Fermer", closes it as the button does.
class ClosingKey : public testing::TestWithParam<Qt::Key> {};

TEST_P(ClosingKey, ClosesTheFinishedWindow) {
    RecordingSink inner;
    WindowSession session(inner, requestStop, {0ms});
    ProgressWindow& w = session.window();
    bool shownAtTheKey = false;
    QObject::connect(&w, &ProgressWindow::shownFinished, &w, [&] {
        QTimer::singleShot(50ms, &w, [&] {
            shownAtTheKey = w.isVisible();
            auto* close = w.findChild<QPushButton*>("close");
            // Escape goes to the window, the two Enter keys to the button. The cast gives both
            // branches of the conditional one type, QWidget*.
            QTest::keyClick(GetParam() == Qt::Key_Escape ? static_cast<QWidget*>(&w) : close,
                            GetParam());
            // Nothing else closes it: a failed run's window stays.
            QTimer::singleShot(20s, &w, &QWidget::close);
        });
    });
    // The limit of 10 s lies between the key, 50 ms after the end, and the fallback close at 20 s.
    // A window closed only by the fallback therefore fails the time check.
    const auto began = std::chrono::steady_clock::now();

    EXPECT_EQ(session.run(FakeRun{{bad("a.bmp", "fichier tronqué")}}), 0);

    EXPECT_TRUE(shownAtTheKey);
    EXPECT_FALSE(w.isVisible());
    EXPECT_LT(std::chrono::steady_clock::now() - began, 10s) << "the key did not close it";
}

INSTANTIATE_TEST_SUITE_P(Keys, ClosingKey,
                         testing::Values(Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter),
                         [](const auto& info) {
                             // Becomes part of the test's name, for which GoogleTest accepts only
                             // letters, digits and underscores.
                             return info.param == Qt::Key_Escape   ? "Escape"
                                    : info.param == Qt::Key_Return ? "Return"
                                                                   : "Enter";
                         });

// QDesktopServices calls its handler as a slot looked up by name, so this has to be a QObject with
// Q_OBJECT. Being declared in a .cpp file, it also needs the .moc include at the end.
class UrlRecorder : public QObject {
    Q_OBJECT
  public:
    QList<QUrl> urls;
  public slots:
    void open(const QUrl& url) { urls << url; }
};

// A long reason is read whole: its row grows to the lines it wraps to, and
// nothing of it is cut, whatever width the column is given.
TEST(ProgressWindow, ALongReasonWrapsWhole) {
    ProgressWindow w;
    w.show();
    w.runStarted(1, "/home/ana/Résultats");
    const std::string reason =
        "fichier tronqué : données de 2880000 octets attendues, 6 présentes dans le fichier";
    w.fileFinished(bad("tronquée-par-le-milieu-du-transfert.bmp", reason.c_str()));
    auto* tree = w.findChild<QTreeWidget*>("failures");
    QTreeWidgetItem* item = tree->topLevelItem(0);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(1).toStdString(), reason);
    // The reason's column takes what the window leaves it.
    for (const int windowWidth : {680, 520}) {
        w.resize(windowWidth, w.height());
        // Lets the layout and the rows settle after the resize; the sizes read next would
        // otherwise still be those of the former width.
        QCoreApplication::processEvents();
        const int column = tree->header()->sectionSize(1);
        const int line = tree->fontMetrics().height();
        // The height the text takes when wrapped to the column less 6 pixels. The 10000 is merely
        // room to grow downwards, and does not enter the result.
        const int needed =
            tree->fontMetrics()
                .boundingRect(QRect(0, 0, column - 6, 10000), Qt::TextWordWrap, item->text(1))
                .height();
        // Makes sure that the reason really wraps at this width. If it fitted on one line, the
        // next check would prove nothing about wrapping.
        EXPECT_GE(needed, 2 * line) << windowWidth;
        EXPECT_GE(tree->visualItemRect(item).height(), needed) << windowWidth;
    }
}

// The file manager runs elsewhere: it gets the folder whole, never relative.
TEST(ProgressWindow, OpenFolderShowsTheResultFolderByItsAbsolutePath) {
    struct Case {
        QString given, opened;
    };
    // An absolute path stays as it is, a bare name is joined to the current directory, and ".." is
    // resolved: from /a/b the third becomes /a/sorties/jpeg.
    const Case cases[] = {
        {"/home/ana/Résultats", "/home/ana/Résultats"},
        {"pout5", QDir::current().absoluteFilePath("pout5")},
        {"../sorties/jpeg", QDir::cleanPath(QDir::current().absoluteFilePath("../sorties/jpeg"))},
    };
    for (const Case& c : cases) {
        UrlRecorder recorder;
        // Takes over "file" addresses for this turn, so that no file manager opens. It is unset
        // again before the recorder goes out of scope.
        QDesktopServices::setUrlHandler("file", &recorder, "open");
        ProgressWindow w;
        w.runStarted(1, c.given);
        clickButton(w, "openFolder");
        QDesktopServices::unsetUrlHandler("file");
        EXPECT_EQ(recorder.urls, QList<QUrl>{QUrl::fromLocalFile(c.opened)})
            << c.given.toStdString();
    }
}

// The signal handler only marks the stop; the window, whatever it shows (here
// a failure, which waits for "Fermer"), closes once the mark is seen.
int gSignalled = 0;
// Given to the session in place of stopSignal, so the test can mark a stop without raising a real
// signal.
int markedSignal() noexcept {
    return gSignalled;
}

TEST(ProgressWindow, AStopSignalClosesTheWindowWhateverItShows) {
    RecordingSink inner;
    // A global keeps its value between repeats of the test in one process; a mark left over would
    // close the window too early.
    gSignalled = 0;
    WindowSession session(inner, requestStop, {0ms}, markedSignal);
    ProgressWindow& w = session.window();
    bool shownFinished = false;
    QObject::connect(&w, &ProgressWindow::shownFinished, &w, [&] {
        shownFinished = true;
        // Left open, as a person would leave it; the signal comes later.
        QTimer::singleShot(200ms, &w, [] { gSignalled = SIGTERM; });
    });
    // Without the watch the window would wait for "Fermer": ends the test then.
    QTimer::singleShot(20s, &w, [&w] { w.close(); });
    const FakeRun run{{bad("a.bmp", "fichier tronqué")}};
    const auto start = std::chrono::steady_clock::now();
    // The run was already over when the window closed, so nothing counts as stopped and the
    // batch's 0 stands.
    EXPECT_EQ(session.run(run), 0);
    EXPECT_TRUE(shownFinished);
    EXPECT_FALSE(w.isVisible());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s) << "the window held the program";
    withdrawStopRequest();
}

TEST(ProgressWindow, FrenchCaptions) {
    ProgressWindow w;
    EXPECT_EQ(w.windowTitle(), "Conversion en cours");
    EXPECT_EQ(w.findChild<QPushButton*>("cancel")->text(), "Annuler");
    EXPECT_EQ(w.findChild<QPushButton*>("openFolder")->text(), "Ouvrir le dossier");
    EXPECT_FALSE(w.findChild<QPushButton*>("openFolder")->isEnabled()) << "no folder yet";
}

}  // namespace
}  // namespace convertimg

#include "ProgressWindowTest.moc"
