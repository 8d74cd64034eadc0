// Whole reads and writes go on through signals and short counts, from where
// they stopped; they end at the end of a file, and keep the error that stops
// them. The system's answers are scripted where a real file cannot give them
// (pread of a local file is never interrupted), and met for real on a pipe.
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <ostream>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include "convertimg/core/Error.h"
#include "convertimg/core/UniqueFd.h"
#include "convertimg/core/WholeTransfer.h"
#include "convertimg/testsupport/TestFiles.h"

namespace convertimg {
namespace {

struct ScriptCase {
    const char* name;
    Direction direction;
    std::size_t size;
    std::vector<long> answers;  // the system call's returns; -e fails with errno e
    std::size_t bytes;
    int error;
    std::vector<std::size_t> startedAt;  // `done` at each call
};

void PrintTo(const ScriptCase& c, std::ostream* os) {
    *os << c.name;
}

class Scripted : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(Scripted, MovesWhatTheSystemAllows) {
    const ScriptCase& c = GetParam();
    std::vector<std::size_t> startedAt;
    const Transfer t = transferWhole(c.size, c.direction, [&](std::size_t done) -> ssize_t {
        startedAt.push_back(done);
        if (startedAt.size() > c.answers.size()) {
            ADD_FAILURE() << "called after the script ended";
            errno = EIO;
            return -1;
        }
        const long answer = c.answers[startedAt.size() - 1];
        if (answer < 0) {
            errno = static_cast<int>(-answer);
            return -1;
        }
        return answer;
    });
    EXPECT_EQ(t.bytes, c.bytes);
    EXPECT_EQ(t.error, c.error);
    EXPECT_EQ(startedAt, c.startedAt);
}

const ScriptCase kScripts[] = {
    {"whole at once", Direction::Read, 10, {10}, 10, 0, {0}},
    {"short counts go on from where they stopped",
     Direction::Write,
     10,
     {4, 1, 5},
     10,
     0,
     {0, 4, 5}},
    {"interrupted calls are made again",
     Direction::Read,
     10,
     {-EINTR, 3, -EINTR, -EINTR, 7},
     10,
     0,
     {0, 0, 3, 3, 3}},
    {"a read ends at the end of the file", Direction::Read, 10, {6, 0}, 6, 0, {0, 6}},
    {"a write that moves nothing is a full disk", Direction::Write, 10, {6, 0}, 6, ENOSPC, {0, 6}},
    {"an error stops and is kept", Direction::Write, 10, {5, -EIO}, 5, EIO, {0, 5}},
    {"an error after a signal is kept", Direction::Read, 10, {-EINTR, -EBADF}, 0, EBADF, {0, 0}},
    {"nothing to move makes no call", Direction::Write, 0, {}, 0, 0, {}},
};

INSTANTIATE_TEST_SUITE_P(Answers, Scripted, ::testing::ValuesIn(kScripts));

std::vector<std::uint8_t> counting(std::size_t n) {
    std::vector<std::uint8_t> bytes(n);
    for (std::size_t i = 0; i < n; ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 13 + 5);
    }
    return bytes;
}

TEST(WholeTransfer, ReadsAtAnOffsetUpToTheEndOfTheFile) {
    test::TempDir dir;
    const auto bytes = counting(1000);
    test::writeFile(dir.file("in.bin"), bytes);
    const UniqueFd fd(::open(dir.file("in.bin").c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(fd);
    struct Case {
        std::uint64_t offset;
        std::size_t asked;
        std::size_t got;
    };
    for (const Case c : {Case{0, 1000, 1000}, Case{100, 50, 50}, Case{950, 100, 50},
                         Case{1000, 10, 0}, Case{5000, 10, 0}, Case{10, 0, 0}}) {
        std::vector<std::uint8_t> into(c.asked, 0xEE);
        const Transfer t = readFullyAt(fd.get(), into, c.offset);
        EXPECT_EQ(t.bytes, c.got) << "at " << c.offset;
        EXPECT_EQ(t.error, 0) << "at " << c.offset;
        for (std::size_t i = 0; i < c.got; ++i) {
            ASSERT_EQ(into[i], bytes[c.offset + i]) << "at " << c.offset << " + " << i;
        }
        for (std::size_t i = c.got; i < c.asked; ++i) {
            ASSERT_EQ(into[i], 0xEE) << "past the end, at " << c.offset << " + " << i;
        }
    }
}

TEST(WholeTransfer, WritesAtAnOffsetPastTheEnd) {
    test::TempDir dir;
    const auto path = dir.file("out.bin");
    const UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    ASSERT_TRUE(fd);
    const auto bytes = counting(300);
    ASSERT_EQ(writeFullyAt(fd.get(), bytes, 4096).bytes, bytes.size());
    const std::uint8_t head[] = {'I', 'I', 42, 0};
    ASSERT_EQ(writeFullyAt(fd.get(), head, 0).error, 0);

    std::vector<std::uint8_t> expected(4096, 0);
    std::copy(std::begin(head), std::end(head), expected.begin());
    expected.insert(expected.end(), bytes.begin(), bytes.end());
    EXPECT_TRUE(test::readFile(path) == expected);
}

TEST(WholeTransfer, KeepsTheErrorOfTheSystem) {
    const auto bytes = counting(100);
    const UniqueFd full(::open("/dev/full", O_WRONLY | O_CLOEXEC));
    ASSERT_TRUE(full);
    EXPECT_EQ(writeFully(full.get(), bytes).error, ENOSPC);

    const UniqueFd readOnly(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(readOnly);
    const Transfer refused = writeFullyAt(readOnly.get(), bytes, 0);
    EXPECT_EQ(refused.bytes, 0u);
    EXPECT_EQ(refused.error, EBADF);

    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    const UniqueFd in(ends[0]), out(ends[1]);
    std::uint8_t into[4];
    EXPECT_EQ(readFullyAt(in.get(), into, 0).error, ESPIPE);
}

std::atomic<int> gSignals{0};

void countSignal(int) {
    gSignals.fetch_add(1);
}

// A write into a full pipe waits; a signal then ends it early, with what it
// moved so far or, when it moved nothing yet, with EINTR. Taken without SA_RESTART, as a handler of
// a program's own may be.
TEST(WholeTransfer, GoesOnThroughSignalsAndShortWritesOfAPipe) {
    struct sigaction action {};
    action.sa_handler = countSignal;
    sigemptyset(&action.sa_mask);
    struct sigaction before {};
    ASSERT_EQ(::sigaction(SIGUSR1, &action, &before), 0);
    gSignals = 0;

    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    UniqueFd in(ends[0]);
    UniqueFd out(ends[1]);
    const auto bytes = counting(std::size_t{1} << 20);  // 16 times a pipe's buffer
    Transfer written;
    std::atomic<bool> writing{true};
    std::thread writer([&] {
        written = writeFully(out.get(), bytes);
        out.reset();  // the reader sees the end
        writing = false;
    });

    std::vector<std::uint8_t> received;
    std::vector<std::uint8_t> chunk(16 << 10);
    for (;;) {
        // Time to fill the pipe and wait in write(), then a signal there: the
        // first ends a write that moved some bytes, the second one that moved none.
        for (int signal = 0; signal < 2 && writing; ++signal) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            ::pthread_kill(writer.native_handle(), SIGUSR1);
        }
        const ssize_t n = ::read(in.get(), chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        ASSERT_GE(n, 0) << systemReason(errno);
        if (n == 0) {
            break;
        }
        received.insert(received.end(), chunk.begin(), chunk.begin() + n);
    }
    writer.join();
    ::sigaction(SIGUSR1, &before, nullptr);

    EXPECT_GT(gSignals.load(), 0);
    EXPECT_EQ(written.error, 0);
    EXPECT_EQ(written.bytes, bytes.size());
    EXPECT_TRUE(received == bytes) << received.size() << " bytes received";
}

}  // namespace
}  // namespace convertimg
