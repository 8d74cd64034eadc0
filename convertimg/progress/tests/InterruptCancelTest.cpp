/*
 * Raises real SIGINTs in the test process and checks how InterruptCancel and InterruptibleSink
 * turn them into a cancel request, or into the end of the program.
 */
#include "progress/InterruptCancel.h"

#include "RecordingSink.h"

#include <gtest/gtest.h>

#include <csignal>

namespace convertimg {
namespace {

TEST(InterruptCancel, FirstCtrlCAsksTheRunToStop) {
    testing_support::RecordingSink inner;
    InterruptibleSink sink(inner);
    {
        InterruptCancel guard;
        EXPECT_FALSE(sink.cancelRequested());
        std::raise(SIGINT);  // would end the test program without the guard
        EXPECT_TRUE(sink.cancelRequested());
        sink.finished();
        EXPECT_EQ(inner.calls.back(), "finished");
    }
    // With a null new action sigaction only reads the handler now in place, once the guard's scope
    // has ended.
    struct sigaction now {};
    sigaction(SIGINT, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL) << "the previous handler is back";
}

TEST(InterruptCancel, SecondCtrlCEndsTheProgram) {
    // The block runs in a child process; exit(0) is reached only if the second signal did not kill
    // it, and then the test fails.
    EXPECT_EXIT(
        {
            InterruptCancel guard;
            std::raise(SIGINT);
            std::raise(SIGINT);
            std::exit(0);
        },
        testing::KilledBySignal(SIGINT), "");
}

TEST(InterruptCancel, InnerCancelStillCounts) {
    testing_support::RecordingSink inner;
    InterruptibleSink sink(inner);
    InterruptCancel guard;
    inner.cancel = true;
    EXPECT_TRUE(sink.cancelRequested());
}

}  // namespace
}  // namespace convertimg
