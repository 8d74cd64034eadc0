// The writer's bytes are the fields in the order given, however they reach
// it (fields, small and large blocks, bytes written in place), across the
// points where it starts the disk writes of a large file; and a failed or
// stopped writing says so.
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "convertimg/core/FileWriter.h"
#include "convertimg/core/StopRequest.h"
#include "convertimg/testsupport/TestFiles.h"

namespace convertimg {
namespace {

// Gives `writer` and `expected` the same bytes, field by field.
void writeMixedFields(FileWriter& writer, std::vector<std::uint8_t>& expected, int rounds) {
    std::vector<std::uint8_t> block(300'001);
    for (std::size_t i = 0; i < block.size(); ++i) {
        block[i] = static_cast<std::uint8_t>(i * 7 + 3);
    }
    for (int r = 0; r < rounds; ++r) {
        const auto tag = static_cast<std::uint8_t>(r);
        writer.u8(tag);
        expected.push_back(tag);
        writer.u16(0xA1B2);
        expected.insert(expected.end(), {0xB2, 0xA1});
        writer.u32(0x01020304u + static_cast<std::uint32_t>(r));
        expected.insert(expected.end(), {static_cast<std::uint8_t>(0x04 + r), 0x03, 0x02, 0x01});
        writer.zeros(5);
        expected.insert(expected.end(), 5, 0);
        const std::size_t small = 1 + static_cast<std::size_t>(r) * 37 % 5000;
        writer.bytes(block.data(), small);
        expected.insert(expected.end(), block.data(), block.data() + small);
        writer.bytes(block.data(), block.size());  // larger than the buffer
        expected.insert(expected.end(), block.begin(), block.end());
        const std::size_t inPlace = 70'000;  // larger than the buffer: it grows
        std::memcpy(writer.reserve(inPlace), block.data() + 11, inPlace);
        writer.commit(inPlace);
        expected.insert(expected.end(), block.data() + 11, block.data() + 11 + inPlace);
    }
}

// Then a shorter file over it: nothing of the longer one is left at its end.
TEST(FileWriter, WritesEveryFieldInOrderAcrossManyMegabytes) {
    test::TempDir dir;
    const auto path = dir.file("out.bin");
    for (const int rounds : {60, 3}) {  // about 22 MB, then 1 MB
        std::vector<std::uint8_t> expected;
        {
            FileWriter writer(path.string());
            writeMixedFields(writer, expected, rounds);
            ASSERT_TRUE(writer.status());
            ASSERT_TRUE(writer.finish());
        }
        EXPECT_GT(expected.size(), std::size_t{1} << 20);
        EXPECT_TRUE(test::readFile(path) == expected) << rounds << " rounds";
    }
}

TEST(FileWriter, FullDiskIsAWriteFailureWithItsFrenchReason) {
    FileWriter writer("/dev/full");
    std::vector<std::uint8_t> expected;
    writeMixedFields(writer, expected, 2);
    const Status status = writer.finish();
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().code, ErrorCode::WriteFailed);
    EXPECT_EQ(message(status.error()), "écriture impossible : plus de place sur le disque");
}

TEST(FileWriter, UnwritableFolderIsAWriteFailure) {
    FileWriter writer("/nonexistent-folder/out.bin");
    writer.u32(1);
    const Status status = writer.finish();
    ASSERT_FALSE(status);
    EXPECT_EQ(message(status.error()), "écriture impossible : fichier ou dossier introuvable");
}

TEST(FileWriter, StopRequestEndsTheWritingAsStopped) {
    test::TempDir dir;
    FileWriter writer(dir.file("out.bin").string());
    requestStop(0);
    std::vector<std::uint8_t> expected;
    writeMixedFields(writer, expected, 1);
    const Status status = writer.finish();
    withdrawStopRequest();
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().code, ErrorCode::Cancelled);
}

}  // namespace
}  // namespace convertimg
