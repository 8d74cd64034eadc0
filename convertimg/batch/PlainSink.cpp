#include "batch/PlainSink.h"

#include "batch/StopSignal.h"

namespace convertimg {

namespace {
std::string printable(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return out;
}
}  // namespace

std::string failureLine(const FileReport& report) {
    return "Échec de la conversion de " + printable(report.source) + " : " +
           printable(report.reason);
}

void PlainSink::fileFinished(const FileReport& report) {
    if (report.outcome != Outcome::Failed) return;
    std::fprintf(out_, "%s\n", failureLine(report).c_str());
    std::fflush(out_);
}

bool PlainSink::cancelRequested() {
    return stopRequested();
}

}  // namespace convertimg
