// libdeflate held one way: a block deflated after what the caller has put
// before it, read back by zlib; a compressor libdeflate cannot allocate is
// "mémoire insuffisante", and a PNG writer that meets one fails rather than
// leave a block out without a word.
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <libdeflate.h>
#include <zlib.h>

#include "convertimg/codecs/Codecs.h"
#include "convertimg/codecs/png/Deflater.h"
#include "convertimg/testsupport/TestFiles.h"
#include "convertimg/testsupport/TestImages.h"

namespace convertimg {
namespace {

using detail::appendZlib;

// libdeflate's allocations from the `failFrom`-th on (counting from 0) fail,
// while it lives.
class FailingAllocations {
  public:
    explicit FailingAllocations(int failFrom) {
        left_ = failFrom;
        libdeflate_set_memory_allocator(&allocate, &std::free);
    }
    ~FailingAllocations() { libdeflate_set_memory_allocator(&std::malloc, &std::free); }
    FailingAllocations(const FailingAllocations&) = delete;
    FailingAllocations& operator=(const FailingAllocations&) = delete;

  private:
    static void* allocate(std::size_t size) {
        if (left_ == 0) {
            return nullptr;
        }
        --left_;
        return std::malloc(size);
    }
    static inline int left_ = 0;
};

std::vector<std::uint8_t> inflatedByZlib(const std::uint8_t* stream, std::size_t size,
                                         std::size_t expected) {
    std::vector<std::uint8_t> out(expected + 1);
    uLongf produced = out.size();
    if (uncompress(out.data(), &produced, stream, size) != Z_OK) {
        return {};
    }
    out.resize(produced);
    return out;
}

TEST(Deflater, AppendsOneZlibStreamAfterWhatIsThere) {
    std::vector<std::uint8_t> data(100'000);
    for (std::size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<std::uint8_t>(i * i % 251);
    }
    for (const int level : {1, 6, 12}) {
        std::vector<std::uint8_t> out = {'k', 'e', 'y', 0};
        ASSERT_TRUE(appendZlib(out, data, level, "bloc"));
        ASSERT_GT(out.size(), 4u);
        EXPECT_EQ(std::string(out.begin(), out.begin() + 3), "key");
        EXPECT_TRUE(inflatedByZlib(out.data() + 4, out.size() - 4, data.size()) == data)
            << "level " << level;
    }
}

TEST(Deflater, NoMemoryIsAnErrorThatNamesTheBlock) {
    const FailingAllocations none(0);
    const auto deflater = detail::makeDeflater(6);
    ASSERT_FALSE(deflater);
    EXPECT_EQ(message(deflater.error()), "mémoire insuffisante : compresseur PNG");
    const auto inflater = detail::makeInflater();
    ASSERT_FALSE(inflater);
    EXPECT_EQ(message(inflater.error()), "mémoire insuffisante : décompresseur PNG");

    std::vector<std::uint8_t> out = {1, 2, 3};
    const std::vector<std::uint8_t> data(1000, 7);
    const Status appended = appendZlib(out, data, 6, "profil IPTC");
    ASSERT_FALSE(appended);
    EXPECT_EQ(appended.error().code, ErrorCode::OutOfMemory);
    EXPECT_EQ(out, (std::vector<std::uint8_t>{1, 2, 3}));
}

// Whichever of the writer's compressors cannot be had (the image's, the ICC
// profile's, the IPTC's), the PNG is written whole with its blocks, or not
// written and said so.
TEST(Deflater, PngWriterKeepsEveryBlockOrFails) {
    Image image = test::makePattern(40, 30, PixelFormat::RGB8);
    image.icc = test::fakeIccProfile(3000);
    image.metadata.iptc = {0x1C, 2, 90, 0, 5, 'B', 'r', 'e', 's', 't'};
    test::TempDir dir;
    int written = 0;
    for (int failFrom = 0; failFrom < 6; ++failFrom) {
        SCOPED_TRACE("libdeflate allocation " + std::to_string(failFrom) + " and later fail");
        const auto path = dir.file("out" + std::to_string(failFrom) + ".png");
        Status encoded = Ok{};
        {
            const FailingAllocations failing(failFrom);
            encoded = encodePng(image, {}, path.string(), RunContext::inlineOnly());
        }
        if (!encoded) {
            EXPECT_EQ(encoded.error().code, ErrorCode::OutOfMemory) << message(encoded.error());
            continue;
        }
        ++written;
        const auto bytes = test::readFile(path);
        const auto back = decodePng(MemoryFile(bytes), {}, RunContext::inlineOnly());
        ASSERT_TRUE(back) << message(back.error());
        EXPECT_EQ(back.value().icc, image.icc);
        EXPECT_EQ(back.value().metadata.iptc, image.metadata.iptc);
    }
    EXPECT_GE(written, 1);  // once every compressor was had
}

}  // namespace
}  // namespace convertimg
