// The window over the real batch runner: real files, real results.
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "convertimg/batch/BatchRunner.h"
#include "convertimg/batch/CommandLine.h"
#include "convertimg/batch/PlainSink.h"
#include "convertimg/progress/view/WindowSession.h"
#include "convertimg/testsupport/TestFiles.h"

namespace convertimg {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Writes an uncompressed 24-bit BMP, its headers taking 14 + 40 = 54 bytes and its pixel bytes all
// 0x7F. The stream is a temporary, so the file is closed and complete when this returns.
void writeBmp(const fs::path& path, int w, int h) {
    // BMP rows are padded to a multiple of four bytes: a width of 2 needs 6 bytes and takes (6 +
    // 3) / 4 * 4 = 8, while a width of 4 needs 12 and stays at 12.
    const int stride = (w * 3 + 3) / 4 * 4;
    std::vector<unsigned char> b(54 + static_cast<std::size_t>(stride * h), 0x7F);
    // Lowest byte first, as BMP requires: the size of a 4 by 3 image, 54 + 36 = 90, is stored as
    // 5A 00 00 00.
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            b[at + i] = static_cast<unsigned char>(v >> (8 * i));
        }
    };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, static_cast<std::uint32_t>(b.size()));
    put32(6, 0);
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<std::uint32_t>(w));
    put32(22, static_cast<std::uint32_t>(h));
    // Two 16-bit fields, one colour plane and 24 bits per pixel, written bytewise because put32
    // would cover both at once.
    b[26] = 1;
    b[27] = 0;
    b[28] = 24;
    b[29] = 0;
    // The buffer was filled with 0x7F, so the remaining header fields must be cleared. The first
    // of them is the compression, where 0 means none.
    for (std::size_t at = 30; at < 54; at += 4) {
        put32(at, 0);
    }
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

class WindowRealRun : public testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(root_ / "in");
        fs::create_directories(root_ / "out");
    }
    void TearDown() override {
        withdrawStopRequest();  // "Annuler" stops the whole process's run
    }

    // The arguments are views into pattern and out, which have to outlive the parsing; as locals
    // they last until the run is over.
    int run(WindowSession& session) {
        const std::string pattern = (root_ / "in" / "*.bmp").string();
        const std::string out = (root_ / "out").string();
        const std::vector<std::string_view> args{"/tga", pattern, out};
        auto line = parseCommandLine(args);
        EXPECT_TRUE(line.ok());
        return session.run([&](ProgressSink& sink) { return runBatch(line.value(), sink); });
    }
    std::vector<std::string> results() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(root_ / "out")) {
            names.push_back(e.path().filename());
        }
        // A directory is listed in no particular order; sorting lets the tests compare with a
        // fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }

    test::TempDir scratch_;
    // Initialised from scratch_, so it must stay declared after it.
    fs::path root_ = scratch_.path();
};

TEST_F(WindowRealRun, CountsAndFailureListFollowGoodAndBadFiles) {
    writeBmp(root_ / "in" / "a.bmp", 4, 3);
    writeBmp(root_ / "in" / "b.bmp", 2, 2);
    // Two ways to fail: this file has the right signature and nothing after it, the next has no
    // BMP signature at all.
    std::ofstream(root_ / "in" / "casse.bmp") << "BM";
    std::ofstream(root_ / "in" / "texte.bmp") << "bonjour";
    PlainSink plain(stderr);
    WindowSession session(plain, requestStop, {0ms});
    ProgressWindow& w = session.window();
    QStringList failures;
    QString converted, failed;
    QObject::connect(&w, &ProgressWindow::shownFinished, &w, [&] {
        converted = w.findChild<QLabel*>("converted")->text();
        failed = w.findChild<QLabel*>("failed")->text();
        auto* tree = w.findChild<QTreeWidget*>("failures");
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            failures << tree->topLevelItem(i)->text(0);
        }
        w.close();
    });

    EXPECT_EQ(run(session), 1);
    EXPECT_EQ(converted, "Convertis : 2");
    EXPECT_EQ(failed, "En échec : 2");
    // Sorted so that the comparison does not depend on the order in which the files failed.
    failures.sort();
    EXPECT_EQ(failures,
              (QStringList{QString::fromStdString((root_ / "in" / "casse.bmp").string()),
                           QString::fromStdString((root_ / "in" / "texte.bmp").string())}));
    // The two bad files must leave nothing in the folder, not even an empty result.
    EXPECT_EQ(results(), (std::vector<std::string>{"a.tga", "b.tga"}));
}

// Hands every call on, and presses "Annuler" once, as the first or the tenth
// file starts, then waits until the press is seen. No other file starts
// meanwhile; those started before may be done by then. (Pressed once the
// first had finished, every file of a small folder could be written already:
// a result is reported once it is on the disk.)
class PressAnnuler : public ProgressSink {
  public:
    enum class When { FirstStarted, TenthStarted };
    PressAnnuler(WindowProgressSink& window, ProgressWindow& w, When when)
        : inner_(window), w_(w), when_(when) {}
    void started(int n, const std::string& folder) override { inner_.started(n, folder); }
    void fileStarted(const std::string& s) override {
        inner_.fileStarted(s);
        // Equal for a single value of the count, so later starts do not press again. The count and
        // pressed_ are plain members, which relies on fileStarted() calls not overlapping.
        if (++started_ == (when_ == When::FirstStarted ? 1 : 10)) {
            press();
        }
    }
    void fileFinished(const FileReport& r) override { inner_.fileFinished(r); }
    void finished() override { inner_.finished(); }
    bool cancelRequested() override { return inner_.cancelRequested(); }

  private:
    void press() {
        if (pressed_) {
            return;
        }
        pressed_ = true;
        // The button may be clicked on the GUI thread only, and this runs on the runner's side.
        // The object must outlive the queued call, so the tests create it before the run.
        QMetaObject::invokeMethod(
            &w_, [this] { w_.findChild<QPushButton*>("cancel")->click(); }, Qt::QueuedConnection);
        // Keeps the runner inside fileStarted() until the cancel is visible, but gives up after
        // some ten seconds so that a lost click cannot hang the test.
        for (int i = 0; i < 10000 && !inner_.cancelRequested(); ++i) {
            std::this_thread::sleep_for(1ms);
        }
    }

    WindowProgressSink& inner_;
    ProgressWindow& w_;
    const When when_;
    int started_ = 0;
    bool pressed_ = false;
};

TEST_F(WindowRealRun, AnnulerLeavesOnlyCompleteResultsAndExitsNonZero) {
    constexpr int kFiles = 40;
    for (int i = 0; i < kFiles; ++i) {
        writeBmp(root_ / "in" / ("p" + std::to_string(i) + ".bmp"), 64, 64);
    }
    PlainSink plain(stderr);
    WindowSession session(plain, requestStop, {0ms});
    ProgressWindow& w = session.window();
    QObject::connect(&w, &ProgressWindow::shownFinished, &w, [&] { w.close(); });
    // Wraps the session's own sink, so reports still reach the window and the plain sink.
    PressAnnuler pressing(session.sink(), w, PressAnnuler::When::TenthStarted);

    const std::string pattern = (root_ / "in" / "*.bmp").string();
    const std::string out = (root_ / "out").string();
    const std::vector<std::string_view> args{"/tga", pattern, out};
    auto line = parseCommandLine(args);
    ASSERT_TRUE(line.ok());
    // The sink passed to the lambda is left unused: it is the one that pressing already hands its
    // calls to. Giving it to runBatch directly would bypass the press.
    const int status = session.run([&](ProgressSink&) { return runBatch(line.value(), pressing); });

    EXPECT_NE(status, 0);
    EXPECT_EQ(w.windowTitle(), "Conversion annulée");
    const auto names = results();
    // The press comes with the tenth start and holds back the others, so at most ten of the 40
    // files can have a result.
    EXPECT_LE(names.size(), 10u) << "a file started after the press";
    EXPECT_EQ(static_cast<int>(names.size()), w.tally().converted);
    for (const auto& name : names) {
        // Any other ending would be a partly written file that the cancel left in the folder. For
        // 64 by 64 pixels the size must reach 18 + 12288 = 12306 bytes.
        EXPECT_TRUE(name.ends_with(".tga")) << "left behind: " << name;
        // Header and every pixel at least; all results of one size.
        EXPECT_GE(fs::file_size(root_ / "out" / name), 18u + 64u * 64u * 3u) << name;
        EXPECT_EQ(fs::file_size(root_ / "out" / name), fs::file_size(root_ / "out" / names[0]));
    }
}

// "Annuler" while a file is being converted abandons that file too: it does
// not wait for it to finish.
TEST_F(WindowRealRun, AnnulerAbandonsTheFileInProgress) {
    writeBmp(root_ / "in" / "seul.bmp", 64, 64);
    PlainSink plain(stderr);
    WindowSession session(plain, requestStop, {0ms});
    ProgressWindow& w = session.window();
    QObject::connect(&w, &ProgressWindow::shownFinished, &w, [&] { w.close(); });
    PressAnnuler pressing(session.sink(), w, PressAnnuler::When::FirstStarted);

    const std::string source = (root_ / "in" / "seul.bmp").string();
    const std::string out = (root_ / "out").string();
    const std::vector<std::string_view> args{"/tga", source, out};
    auto line = parseCommandLine(args);
    ASSERT_TRUE(line.ok());
    // The single file is held at its start until the cancel is seen, so it has no chance to finish
    // first. It counts as cancelled, neither converted nor failed, and leaves no result.
    EXPECT_EQ(session.run([&](ProgressSink&) { return runBatch(line.value(), pressing); }), 1);
    EXPECT_EQ(w.tally().cancelled, 1);
    EXPECT_EQ(w.tally().converted, 0);
    EXPECT_EQ(w.windowTitle(), "Conversion annulée");
    EXPECT_TRUE(results().empty());
}

}  // namespace
}  // namespace convertimg
