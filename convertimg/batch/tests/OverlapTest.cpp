// Encoding that starts while a JPEG or PNG is still being decoded, rows read
// as they come (a JPEG's in bands by several workers): the same bytes as from
// a finished image, whatever order the encoder reads rows in (PNG and TIFF
// strips at once, JPEG rows in turn, GIF whole); a decode that fails or stops
// half-way leaves no result and no temporary file; many files on few workers
// never wait for each other.
#include <atomic>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "convertimg/batch/BatchRunner.h"
#include "convertimg/batch/ConvertFile.h"
#include "convertimg/batch/DecodeFile.h"
#include "convertimg/batch/tests/BatchTestSupport.h"
#include "convertimg/codecs/Codecs.h"
#include "convertimg/core/StopRequest.h"
#include "convertimg/testsupport/Helpers.h"
#include "convertimg/testsupport/LibjpegFiles.h"
#include "convertimg/testsupport/TestImages.h"

namespace convertimg::test {
namespace {

// A photograph's many colours (so that PNG keeps RGB and GIF quantizes), with
// rows of noise so that strips compress to different lengths.
Image photo(int width, int height, unsigned seed) {
    Image image = makePattern(width, height, PixelFormat::RGB8);
    std::mt19937 random(seed);
    for (int y = 0; y < height; y += 5) {
        for (std::size_t i = 0; i < image.stride; ++i) {
            image.row(y)[i] = static_cast<std::uint8_t>(random());
        }
    }
    return image;
}

// A progressive JPEG, which libjpeg reads whole before it gives the first row.
Status encodeProgressiveJpeg(const Image& image, const EncodeOptions&, const std::string& path,
                             RunContext&) {
    writeFile(path,
              progressiveJpeg(image.width, image.height, 3, [&](int y) { return image.row(y); }));
    return Ok{};
}

struct Source {
    const char* extension;
    EncodeFn encode;
};
const Source kSources[] = {{"jpg", encodeJpeg}, {"jpg", encodeProgressiveJpeg}, {"png", encodePng}};
// Every way encoders read rows: strips at once, rows in turn, the whole image.
const char* const kTokens[] = {"png", "tifLZW", "jpg", "gif", "tga", "bmp"};

// Pieces of rows small enough that the JPEGs here are decoded in bands by
// several workers too, while the encoder reads the rows.
constexpr std::size_t kBandBytes = std::size_t{16} << 10;

void writeSource(const Source& s, const fs::path& path, int width, int height, unsigned seed) {
    EncodeOptions options;
    options.jpegQuality = 90;
    ASSERT_TRUE(
        s.encode(photo(width, height, seed), options, path.string(), RunContext::inlineOnly()));
}

class Overlap : public ScratchFolder {
  protected:
    // Converts every file of `extension` in `in` into a fresh folder; its files' contents.
    std::vector<std::string> convert(const char* extension, const char* token, unsigned workers,
                                     std::uint64_t memoryBudget = 0) {
        const fs::path folder = out / (std::string(extension) + token + std::to_string(workers) +
                                       "_" + std::to_string(memoryBudget));
        fs::create_directories(folder);
        CommandLine line;
        line.format = findWriteFormat(token);
        line.replace = true;
        line.source = (in / (std::string("*.") + extension)).string();
        line.resultFolder = folder.string();
        RecordingSink sink;
        RunnerOptions options;
        options.workers = workers;
        options.memoryBudget = memoryBudget;
        options.limits.bandBytes = kBandBytes;
        status = runBatch(line, sink, options);
        std::vector<std::string> contents;
        for (const std::string& name : namesIn(folder)) {
            contents.push_back(contentOf(folder / name));
        }
        return contents;
    }
    int status = -1;

    class RecordingSink : public ProgressSink {
      public:
        void started(int, const std::string&) override {}
        void fileStarted(const std::string&) override {}
        void fileFinished(const FileReport& report) override { reports.push_back(report); }
        void finished() override {}
        bool cancelRequested() override { return false; }
        std::vector<FileReport> reports;
    };
};

TEST_F(Overlap, OneFileOnEveryWorkerWritesWhatOneWorkerWrites) {
    for (const Source& s : kSources) {
        writeSource(s, in / (std::string("only.") + s.extension), 1531, 1203, 3);
        for (const char* token : kTokens) {
            const auto alone = convert(s.extension, token, 1);
            ASSERT_EQ(status, 0) << s.extension << " to " << token;
            const auto shared = convert(s.extension, token, 8);
            ASSERT_EQ(status, 0) << s.extension << " to " << token;
            ASSERT_EQ(alone.size(), 1u);
            EXPECT_FALSE(alone[0].empty());
            EXPECT_TRUE(shared == alone) << s.extension << " to " << token;
        }
    }
}

// Two workers for six files, one worker, and a budget that holds images back
// (a worker waiting for memory may be handed its own image's encoder).
TEST_F(Overlap, ManyFilesOnFewWorkersAllConvert) {
    for (const Source& s : kSources) {
        for (int i = 0; i < 6; ++i) {
            writeSource(s, in / ("f" + std::to_string(i) + "." + s.extension), 400 + 97 * i,
                        300 + 61 * i, static_cast<unsigned>(i));
        }
        for (const char* token : {"png", "jpg"}) {
            const auto one = convert(s.extension, token, 1);
            ASSERT_EQ(status, 0);
            ASSERT_EQ(one.size(), 6u);
            EXPECT_TRUE(convert(s.extension, token, 2) == one) << s.extension << " to " << token;
            EXPECT_EQ(status, 0);
            EXPECT_TRUE(convert(s.extension, token, 8, 3u << 20) == one)
                << s.extension << " to " << token;
            EXPECT_EQ(status, 0);
        }
    }
}

// A file cut short: the decode's own message, and nothing left in the folder,
// though the encoder had the image and was waiting for its rows.
TEST_F(Overlap, ADecodeFailingHalfWayLeavesNothing) {
    for (const Source& s : kSources) {
        const fs::path whole = root / (std::string("whole.") + s.extension);
        writeSource(s, whole, 1531, 1203, 4);
        std::vector<std::uint8_t> bytes = readFile(whole);
        bytes.resize(bytes.size() * 3 / 5);
        const fs::path cut = in / (std::string("cut.") + s.extension);
        writeFile(cut, bytes);
        const auto alone = decodeFileAt(cut.string(), DecodeLimits{}, RunContext::inlineOnly());
        ASSERT_FALSE(alone);
        for (const char* token : {"png", "jpg"}) {
            for (const unsigned workers : {1u, 8u}) {
                const fs::path folder = out / "results";
                fs::create_directories(folder);
                CommandLine line;
                line.format = findWriteFormat(token);
                line.replace = true;
                line.source = cut.string();
                line.resultFolder = folder.string();
                RecordingSink sink;
                RunnerOptions options;
                options.workers = workers;
                options.limits.bandBytes = kBandBytes;
                EXPECT_EQ(runBatch(line, sink, options), 1);
                ASSERT_EQ(sink.reports.size(), 1u);
                EXPECT_EQ(sink.reports[0].outcome, Outcome::Failed);
                EXPECT_EQ(sink.reports[0].reason, message(alone.error()))
                    << s.extension << " to " << token << ", " << workers;
                EXPECT_TRUE(namesIn(folder).empty()) << s.extension << " to " << token;
            }
        }
    }
    EXPECT_NE(
        message(decodeFileAt((in / "cut.jpg").string(), DecodeLimits{}, RunContext::inlineOnly())
                    .error())
            .find("fichier tronqué"),
        std::string::npos);
}

// The encoders that are most work after a decode has failed give up at their
// next row or strip, as for a stop, instead of writing what was never decoded.
TEST(AbandonedImage, EncodersGiveUp) {
    struct Encoder {
        const char* name;
        EncodeFn encode;
    };
    const Encoder encoders[] = {
        {"png", encodePng}, {"tifLZW", encodeTiffLzw}, {"jpg", encodeJpeg}, {"bmp", encodeBmp},
        {"pcx", encodePcx}, {"tgaRle", encodeTgaRle},  {"tga", encodeTga}};
    for (const Encoder& e : encoders) {
        Image image = photo(1500, 900, 6);
        RowsReady rows;
        rows.publish(100);
        rows.abandon();
        image.rowsReady = &rows;
        TempDir dir;
        const Status written =
            e.encode(image, EncodeOptions{}, dir.file("out").string(), RunContext::inlineOnly());
        ASSERT_FALSE(written) << e.name;
        EXPECT_EQ(written.error().code, ErrorCode::Cancelled) << e.name;
    }
}

// An encoder that asks for a stop once it has the decoder's first rows, then
// goes on as the PNG one: both stop, and nothing is left.
std::atomic<bool> gGivenEarly{false};
Status stopAtFirstRows(const Image& image, const EncodeOptions& options, const std::string& path,
                       RunContext& context) {
    gGivenEarly = image.rowsReady != nullptr;
    image.row(0);
    requestStop(0);
    return encodePng(image, options, path, context);
}

TEST_F(Overlap, AStopWhileBothRunEndsCleanly) {
    const WriteFormat stopping{"stop", ".png", &stopAtFirstRows};
    for (const Source& s : kSources) {
        const fs::path source = in / (std::string("big.") + s.extension);
        writeSource(s, source, 3001, 2003, 5);
        SchedulerWithHelpers helpers(4);
        FileJob job;
        job.source = source.string();
        job.result = (out / "big.png").string();
        job.format = &stopping;
        job.replace = true;
        gGivenEarly = false;
        RunContext context(helpers.get());
        const FileReport report = convertFile(job, context);
        withdrawStopRequest();
        EXPECT_EQ(report.outcome, Outcome::Cancelled) << s.extension << ": " << report.reason;
        EXPECT_TRUE(gGivenEarly) << s.extension;
        EXPECT_TRUE(namesIn(out).empty()) << s.extension;
    }
}

}  // namespace
}  // namespace convertimg::test
