// Results placed on threads of their own: each file is told of once, after
// its result is whole under its name; what cannot be placed fails in French
// and leaves nothing; a file with nothing written is told of at once.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "convertimg/batch/ResultPlacer.h"
#include "convertimg/batch/tests/BatchTestSupport.h"

namespace convertimg::test {
namespace {

class ResultPlacerTest : public ScratchFolder {
  protected:
    // A result written whole under its temporary name, as a worker leaves it.
    WrittenFile written(const std::string& name, const std::string& content) {
        const fs::path result = out / name;
        WrittenFile file{FileReport{(in / name).string(), result.string(), Outcome::Failed, {}},
                         std::nullopt};
        auto created = PendingResult::create(result.string(), 0644);
        EXPECT_TRUE(created) << message(created.error());
        file.result.emplace(std::move(created.value()));
        writeText(file.result->temporaryPath(), content);
        return file;
    }

    ResultPlacer::Finished record() {
        return [this](const FileReport& report) {
            std::lock_guard lock(mutex_);
            told.push_back(report);
        };
    }
    std::vector<FileReport> toldSoFar() {
        std::lock_guard lock(mutex_);
        return told;
    }
    // Each file told of once, converted, its result whole under its name, and
    // nothing else in the folder.
    void expectEachResultNew() {
        std::vector<std::string> names;
        for (const FileReport& report : told) {
            EXPECT_EQ(report.outcome, Outcome::Converted) << report.result << ": " << report.reason;
            names.push_back(fs::path(report.result).filename().string());
            const std::string number = names.back().substr(1, names.back().size() - 5);
            EXPECT_EQ(contentOf(report.result), "content " + number);
        }
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, namesIn(out)) << "one report a result, and no temporary file left";
    }

    std::mutex mutex_;
    std::vector<FileReport> told;
};

// More results than threads and queue together: the workers' hands wait,
// nothing is lost. Over earlier results, each earlier one replaced is gone
// by the end, removed by whichever thread was free.
TEST_F(ResultPlacerTest, EveryResultIsPlacedWholeAndToldOfOnce) {
    constexpr int kFiles = 60;
    for (const bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "over earlier results" : "into an empty folder");
        fs::remove_all(out);
        fs::create_directories(out);
        told.clear();
        if (replace) {
            for (int i = 0; i < kFiles; ++i) {
                writeText(out / ("r" + std::to_string(i) + ".bmp"), "earlier");
            }
        }
        {
            ResultPlacer placer(replace, record());
            for (int i = 0; i < kFiles; ++i) {
                const std::string name = "r" + std::to_string(i) + ".bmp";
                placer.place(written(name, "content " + std::to_string(i)));
            }
            placer.finish();
            EXPECT_EQ(toldSoFar().size(), static_cast<std::size_t>(kFiles));
        }
        expectEachResultNew();
    }
}

// While the disk is slow (here, while telling of a file waits), a worker's
// hand waits once every thread has a result and as many more are queued, so
// that a run holds a bounded number of open results.
TEST_F(ResultPlacerTest, WorkersWaitOnceThreadsAndQueueAreFull) {
    constexpr std::size_t kHeld = ResultPlacer::kHeld;
    constexpr int kFiles = static_cast<int>(kHeld) + 8;
    std::mutex gateMutex;
    std::condition_variable gateOpened;
    bool open = false;
    std::atomic<int> handed = 0;
    ResultPlacer placer(false, [&](const FileReport& report) {
        std::unique_lock lock(gateMutex);
        gateOpened.wait(lock, [&] { return open; });
        lock.unlock();
        record()(report);
    });
    std::vector<WrittenFile> files;
    for (int i = 0; i < kFiles; ++i) {
        files.push_back(written("r" + std::to_string(i) + ".bmp", "x"));
    }
    std::thread worker([&] {
        for (WrittenFile& file : files) {
            placer.place(std::move(file));
            ++handed;
        }
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (handed.load() < static_cast<int>(kHeld) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::this_thread::sleep_for(
        std::chrono::milliseconds(50));  // room to go further, were there any
    EXPECT_EQ(handed.load(), static_cast<int>(kHeld));
    {
        std::lock_guard lock(gateMutex);
        open = true;
    }
    gateOpened.notify_all();
    worker.join();
    placer.finish();
    EXPECT_EQ(toldSoFar().size(), static_cast<std::size_t>(kFiles));
}

// Results that queue while every thread is busy (each telling of one result)
// are taken at once by the first thread free, flushed together and placed in
// the order they came; each is whole under its name when told of.
TEST_F(ResultPlacerTest, QueuedResultsArePlacedTogetherInTheirOrder) {
    constexpr int kBusy = static_cast<int>(ResultPlacer::kThreads);
    constexpr int kQueued = 10;
    std::mutex gateMutex;
    std::condition_variable gateOpened;
    bool open = false;
    std::vector<std::string> wrong;
    std::map<std::string, std::thread::id> toldOn;  // result name -> the thread that told of it
    int entered = 0;
    std::condition_variable enteredMore;
    ResultPlacer placer(false, [&](const FileReport& report) {
        std::unique_lock lock(gateMutex);
        toldOn[fs::path(report.result).filename().string()] = std::this_thread::get_id();
        ++entered;
        enteredMore.notify_all();
        gateOpened.wait(lock, [&] { return open; });
        const std::string name = fs::path(report.result).filename().string();
        if (report.outcome != Outcome::Converted ||
            contentOf(report.result) != "content " + name.substr(1, name.size() - 5)) {
            wrong.push_back(name + " " + report.reason);
        }
        lock.unlock();
        record()(report);
    });
    for (int i = 0; i < kBusy + kQueued; ++i) {
        placer.place(written("r" + std::to_string(i) + ".bmp", "content " + std::to_string(i)));
        if (i >= kBusy) {
            continue;
        }
        std::unique_lock lock(gateMutex);  // one thread more holds a result
        const bool held =
            enteredMore.wait_for(lock, std::chrono::seconds(20), [&] { return entered == i + 1; });
        EXPECT_TRUE(held) << "result " << i << " not taken alone by a thread of its own";
        if (!held) {
            break;
        }
    }
    {
        std::lock_guard lock(gateMutex);
        open = true;
    }
    gateOpened.notify_all();
    placer.finish();
    EXPECT_TRUE(wrong.empty()) << wrong.front();
    std::vector<int> queuedOrder;
    std::set<std::thread::id> queuedThreads;
    for (const FileReport& report : told) {
        const std::string name = fs::path(report.result).filename().string();
        const int number = std::stoi(name.substr(1));
        if (number < kBusy) {
            continue;
        }
        queuedOrder.push_back(number);
        queuedThreads.insert(toldOn.at(name));
    }
    ASSERT_EQ(queuedOrder.size(), static_cast<std::size_t>(kQueued));
    // One at a time, the threads set free would have shared them out.
    EXPECT_EQ(queuedThreads.size(), 1u) << "the results queued together were not taken together";
    EXPECT_TRUE(std::is_sorted(queuedOrder.begin(), queuedOrder.end()))
        << "the results queued together were told of out of their order";
    EXPECT_EQ(namesIn(out).size(), static_cast<std::size_t>(kBusy + kQueued));
}

TEST_F(ResultPlacerTest, AFileWithNothingWrittenIsToldOfAtOnce) {
    ResultPlacer placer(false, record());
    placer.place(WrittenFile{
        FileReport{"a.bmp", (out / "a.png").string(), Outcome::Failed, "fichier illisible"},
        std::nullopt});
    const std::vector<FileReport> now = toldSoFar();
    ASSERT_EQ(now.size(), 1u);
    EXPECT_EQ(now[0].outcome, Outcome::Failed);
    EXPECT_EQ(now[0].reason, "fichier illisible");
}

struct InTheWayCase {
    const char* name;
    bool replace;
    bool folder;  // a folder has the result's name, else a file
    Outcome outcome;
};

void PrintTo(const InTheWayCase& c, std::ostream* os) {
    *os << c.name;
}

class ResultInTheWay : public ResultPlacerTest,
                       public ::testing::WithParamInterface<InTheWayCase> {};

// What holds the result's name is kept: a file without /R (the result is
// skipped), a folder even with /R (the file fails, naming its result).
TEST_P(ResultInTheWay, IsKeptAndNoTemporaryIsLeft) {
    const InTheWayCase& c = GetParam();
    const fs::path result = out / "photo.png";
    WrittenFile file = written("photo.png", "new");
    if (c.folder) {
        fs::create_directory(result);
    } else {
        writeText(result, "earlier");
    }
    {
        ResultPlacer placer(c.replace, record());
        placer.place(std::move(file));
    }
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].outcome, c.outcome);
    if (c.outcome == Outcome::Failed) {
        EXPECT_NE(told[0].reason.find(result.string()), std::string::npos) << told[0].reason;
    }
    EXPECT_EQ(namesIn(out), std::vector<std::string>{"photo.png"});
    if (c.folder) {
        EXPECT_TRUE(fs::is_directory(result));
    } else {
        EXPECT_EQ(contentOf(result), "earlier");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Names, ResultInTheWay,
    ::testing::Values(InTheWayCase{"file_kept", false, false, Outcome::Skipped},
                      InTheWayCase{"folder_with_replace", true, true, Outcome::Failed}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace convertimg::test
