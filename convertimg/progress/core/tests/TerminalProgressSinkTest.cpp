/*
 * Drives the sink against a real pseudo-terminal and compares the exact bytes it receives. Time
 * comes from a clock the tests move by hand, so throttling and rates are repeatable. The inner
 * sink writes its failure lines to the same terminal where their order relative to the progress
 * line matters. Each test that reads the output does so after its last call to the sink, because
 * reading closes the terminal.
 */
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include "convertimg/progress/core/ProgressText.h"
#include "convertimg/progress/core/TerminalProgressSink.h"
#include "convertimg/progress/core/tests/RecordingSink.h"

namespace convertimg {
namespace {

using namespace std::chrono_literals;
using test::RecordingSink;

// Carriage return, then the sequence that erases to the end of the line: four bytes, a length the
// frame splitting below depends on.
constexpr const char* kClear = "\r\x1b[K";

// A pseudo-terminal of a given width whose output a thread collects.
class Terminal {
  public:
    explicit Terminal(unsigned short columns) {
        winsize size{};
        size.ws_col = columns;
        size.ws_row = 24;
        if (::openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) {
            return;
        }
        termios mode{};
        ::tcgetattr(slave_, &mode);
        ::cfmakeraw(&mode);  // bytes as written, no "\n" -> "\r\n"
        ::tcsetattr(slave_, TCSANOW, &mode);
        // Drains the terminal while the test writes: its buffer is limited, and a write could
        // block once it is full.
        reader_ = std::thread([this] {
            char buf[512];
            for (;;) {
                const ssize_t n = ::read(master_, buf, sizeof buf);
                if (n <= 0) {
                    break;  // EIO once the slave side is closed
                }
                output_.append(buf, static_cast<std::size_t>(n));
            }
        });
    }
    // The slave side is closed first because that is what ends the reader's blocking read; joining
    // before it would hang. The master is closed last, once no thread reads from it.
    ~Terminal() {
        if (slave_ >= 0) {
            ::close(slave_);
        }
        if (reader_.joinable()) {
            reader_.join();
        }
        if (master_ >= 0) {
            ::close(master_);
        }
    }
    bool ok() const { return slave_ >= 0; }
    int fd() const { return slave_; }
    // Everything written, once the writer is done.
    std::string output() {
        ::close(slave_);
        // Keeps the destructor from closing the same descriptor again, by when its number might
        // belong to another file.
        slave_ = -1;
        // The reader has finished appending once this returns, so the text can be read without a
        // lock.
        reader_.join();
        return output_;
    }

  private:
    int master_ = -1;
    int slave_ = -1;
    // Started in the constructor's body, when output_ is already built, and joined before either
    // member is destroyed.
    std::thread reader_;
    std::string output_;
};

// The function handed to the sink captures this object's address, so the clock must stay in place
// and outlive the sink's use of it.
struct FakeClock {
    std::chrono::steady_clock::time_point now{};
    TerminalProgressSink::Clock function() {
        return [this] { return now; };
    }
};

TEST(TerminalProgressSink, RewritesOneLineThrottledThenSummary) {
    Terminal term(80);
    ASSERT_TRUE(term.ok());
    FakeClock clock;
    RecordingSink inner(term.fd());
    TerminalProgressSink sink(inner, {term.fd(), 100ms, clock.function()});

    sink.started(3, "/tmp/out");
    clock.now += 10ms;
    sink.fileStarted("/in/a.bmp");  // too soon: dropped
    clock.now += 40ms;
    sink.fileFinished({"/in/a.bmp", "/tmp/out/a.jpg", Outcome::Converted, ""});  // dropped
    clock.now += 100ms;
    // At 150 ms the limit has passed and the line is drawn: 1 file in 0.15 s gives 6,7 per second,
    // and the 0.3 s left shows as 1 s. The calls that follow come at the same instant and are
    // dropped, so the next output is the summary.
    sink.fileStarted("/in/b.bmp");
    sink.fileFinished({"/in/b.bmp", "/tmp/out/b.jpg", Outcome::Skipped, ""});
    sink.fileStarted("/in/c.bmp");
    sink.fileFinished({"/in/c.bmp", "/tmp/out/c.jpg", Outcome::Converted, ""});
    sink.finished();

    EXPECT_EQ(term.output(), std::string(kClear) + "0/3 | -- fichiers/s | reste --" + kClear +
                                 "1/3 | b.bmp | 6,7 fichiers/s | reste 1 s" + kClear +
                                 "Terminé : 2 convertis, 1 ignoré, 0 échec. Résultats dans "
                                 "/tmp/out\n");
    EXPECT_EQ(inner.calls.size(), 8u) << "every call reaches the inner sink";
}

TEST(TerminalProgressSink, FailureLineStandsOnItsOwnLine) {
    Terminal term(80);
    ASSERT_TRUE(term.ok());
    FakeClock clock;
    RecordingSink inner(term.fd());
    TerminalProgressSink sink(inner, {term.fd(), 100ms, clock.function()});

    sink.started(1, "/out");
    clock.now += 1s;
    sink.fileStarted("/in/bad.bmp");
    // Only 10 ms after the last draw, so a redraw below the failure can only come from the forced
    // path.
    clock.now += 10ms;
    sink.fileFinished({"/in/bad.bmp", "", Outcome::Failed, "fichier tronqué"});
    sink.finished();

    const std::string out = term.output();
    const std::string failure = std::string(kClear) + "/in/bad.bmp : fichier tronqué\n";
    ASSERT_NE(out.find(failure), std::string::npos) << out;
    // The line is drawn again at once below the failure, throttle or not.
    const std::string after = out.substr(out.find(failure) + failure.size());
    // rfind() limited to position 0 tests for a prefix: nothing may come between the failure and
    // the new line.
    EXPECT_EQ(after.rfind(std::string(kClear) + "1/1 | bad.bmp | ", 0), 0u) << after;
    EXPECT_NE(out.find(std::string(kClear) + "Terminé : 0 converti, 0 ignoré, 1 échec. Résultats"),
              std::string::npos)
        << out;
}

class TerminalWidth : public testing::TestWithParam<unsigned short> {};

TEST_P(TerminalWidth, NoLineReachesTheLastColumn) {
    const int columns = GetParam();
    Terminal term(static_cast<unsigned short>(columns));
    ASSERT_TRUE(term.ok());
    FakeClock clock;
    RecordingSink inner;
    // With no minimum interval every call draws, so each width is tested on all the frames.
    TerminalProgressSink sink(inner, {term.fd(), 0ms, clock.function()});
    sink.started(1000, "/out");
    for (int i = 0; i < 5; ++i) {
        clock.now += 700ms;
        const std::string name =
            "/in/un_nom_de_fichier_très_très_long_numéro_" + std::to_string(i) + ".bmp";
        sink.fileStarted(name);
        sink.fileFinished({name, "", Outcome::Converted, ""});
    }
    // finished() is left out on purpose: its summary ends in a newline and is not cut to the
    // width, so it would break both checks below.
    std::string out = term.output();

    int frames = 0;
    for (std::size_t at = out.find(kClear); at != std::string::npos;) {
        const std::size_t from = at + 4;
        const std::size_t next = out.find(kClear, from);
        // For the last frame next is npos; the count is then far too large and substr() stops at
        // the end of the text.
        const std::string frame = out.substr(from, next - from);
        EXPECT_LT(displayWidth(frame), columns) << frame;
        EXPECT_EQ(frame.find('\n'), std::string::npos);
        ++frames;
        at = next;
    }
    // One frame from started() and two for each of the five files.
    EXPECT_EQ(frames, 11);
}

INSTANTIATE_TEST_SUITE_P(Widths, TerminalWidth, testing::Values(20, 40, 60, 132));

TEST(TerminalProgressSink, CancelComesFromTheInnerSink) {
    RecordingSink inner;
    TerminalProgressSink sink(inner, {-1, 100ms, [] { return std::chrono::steady_clock::now(); }});
    EXPECT_FALSE(sink.cancelRequested());
    inner.cancel = true;
    EXPECT_TRUE(sink.cancelRequested());
}

// Descriptor -1 makes each write fail and the width query too, which falls back to the default.
// The calls must still be counted and reach the inner sink.
TEST(TerminalProgressSink, ClosedTerminalDoesNotStopTheRun) {
    RecordingSink inner;
    TerminalProgressSink sink(inner, {-1, 0ms, [] { return std::chrono::steady_clock::now(); }});
    sink.started(1, "/out");
    sink.fileStarted("/in/a.bmp");
    sink.fileFinished({"/in/a.bmp", "", Outcome::Failed, "x"});
    sink.finished();
    EXPECT_EQ(sink.tally().failed, 1);
    EXPECT_EQ(inner.calls.back(), "finished");
}

}  // namespace
}  // namespace convertimg
