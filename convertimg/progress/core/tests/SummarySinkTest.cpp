/*
 * Runs the sink in front of a recording one and reads back what it printed to a temporary file.
 * This shows that calls are passed on in order, that nothing is printed before the end, and that
 * cancellation is the inner sink's decision.
 */
#include <cstdio>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "convertimg/progress/core/SummarySink.h"
#include "convertimg/progress/core/tests/RecordingSink.h"

namespace convertimg {
namespace {

using test::RecordingSink;

// Reads until end of file, which is also the point where C allows writing to resume without a
// seek. The test relies on this, as the sink prints to the same file after the first check.
std::string contents(std::FILE* file) {
    std::rewind(file);
    std::string text;
    char buf[256];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, file)) > 0;) {
        text.append(buf, n);
    }
    return text;
}

TEST(SummarySink, PassesEverythingOnAndEndsWithOneSummaryLine) {
    // Declared before the sink, so the file is still open for as long as the sink holds the
    // pointer.
    std::unique_ptr<std::FILE, decltype(&std::fclose)> out(std::tmpfile(), &std::fclose);
    ASSERT_NE(out, nullptr);
    RecordingSink inner;
    SummarySink sink(inner, out.get());

    sink.started(3, "/home/ana/out");
    sink.fileStarted("/in/a.bmp");
    sink.fileFinished({"/in/a.bmp", "/home/ana/out/a.png", Outcome::Converted, ""});
    sink.fileStarted("/in/b.bmp");
    sink.fileFinished({"/in/b.bmp", "", Outcome::Failed, "fichier tronqué"});
    EXPECT_EQ(contents(out.get()), "") << "no progress line before the end";
    sink.fileStarted("/in/c.bmp");
    sink.fileFinished({"/in/c.bmp", "/home/ana/out/c.png", Outcome::Skipped, ""});
    sink.finished();

    EXPECT_EQ(contents(out.get()),
              "Terminé : 1 converti, 1 ignoré, 1 échec. Résultats dans /home/ana/out\n");
    EXPECT_EQ(inner.calls,
              (std::vector<std::string>{"started 3 /home/ana/out", "file /in/a.bmp",
                                        "done /in/a.bmp", "file /in/b.bmp", "done /in/b.bmp",
                                        "file /in/c.bmp", "done /in/c.bmp", "finished"}));
}

TEST(SummarySink, CancelComesFromTheInnerSink) {
    RecordingSink inner;
    SummarySink sink(inner, stderr);
    EXPECT_FALSE(sink.cancelRequested());
    inner.cancel = true;
    EXPECT_TRUE(sink.cancelRequested());
}

}  // namespace
}  // namespace convertimg
