#include <gtest/gtest.h>

// gtest's own main, but a run whose cases all passed or were skipped, with at
// least one skipped, ends with its own status: CTest then reports it skipped.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    const ::testing::UnitTest& run = *::testing::UnitTest::GetInstance();
    if (status == 0 && run.skipped_test_count() > 0) {
        return CONVIMG_TEST_SKIPPED_EXIT_CODE;
    }
    return status;
}
