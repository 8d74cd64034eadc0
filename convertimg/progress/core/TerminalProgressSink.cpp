#include "convertimg/progress/core/TerminalProgressSink.h"

#include <cstdio>
#include <iostream>

#include <sys/ioctl.h>

#include "convertimg/core/WholeTransfer.h"
#include "convertimg/progress/core/ProgressText.h"

namespace convertimg {

namespace {

constexpr const char* kClearLine = "\r\x1b[K";
constexpr int kDefaultColumns = 80;

}  // namespace

TerminalProgressSink::TerminalProgressSink(ProgressSink& inner, Options options)
    : inner_(inner), options_(std::move(options)) {}

void TerminalProgressSink::started(int totalFiles, const std::string& resultFolder) {
    inner_.started(totalFiles, resultFolder);
    tally_.start(totalFiles, resultFolder);
    start_ = options_.now();
    draw(true);
}

void TerminalProgressSink::fileStarted(const std::string& source) {
    inner_.fileStarted(source);
    tally_.fileStarted(source);
    draw(false);
}

void TerminalProgressSink::fileFinished(const FileReport& report) {
    tally_.fileFinished(report);
    if (report.outcome == Outcome::Failed) {
        // The inner sink prints the failure on the same stream: give it a clean line.
        clearLine();
        inner_.fileFinished(report);
        draw(true);
        return;
    }
    inner_.fileFinished(report);
    draw(false);
}

void TerminalProgressSink::finished() {
    clearLine();
    inner_.finished();
    tally_.finish();
    write(formatSummary(tally_) + "\n");
}

void TerminalProgressSink::draw(bool force) {
    const auto now = options_.now();
    if (!force && lineShown_ && now - lastDraw_ < options_.minInterval) {
        return;
    }
    lastDraw_ = now;
    // One column short of the width: writing the last column wraps on some terminals.
    write(kClearLine + formatProgressLine(tally_, now - start_, columns() - 1));
    lineShown_ = true;
}

void TerminalProgressSink::clearLine() {
    if (!lineShown_) {
        return;
    }
    write(kClearLine);
    lineShown_ = false;
}

void TerminalProgressSink::write(const std::string& text) {
    // Whatever the inner sink wrote through iostreams or stdio goes out first.
    std::cerr.flush();
    std::fflush(stderr);
    // A closed terminal must not stop the conversion: its error is not kept.
    (void)writeFully(options_.fd,
                     {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

int TerminalProgressSink::columns() const {
    winsize size{};
    if (::ioctl(options_.fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
        return size.ws_col;
    }
    return kDefaultColumns;
}

}  // namespace convertimg
