/*
 * Pins down, character for character, the French texts shown during and after a run. Most tests
 * are tables: a case struct holds the inputs and the exact text expected, and one parameterised
 * test runs each row. Widths are compared in characters rather than bytes, which the accented
 * names make visible. The progress and summary rows take ready-made tallies from two small
 * helpers, so no sink or clock is involved.
 */
#include <chrono>

#include <gtest/gtest.h>

#include "convertimg/progress/core/ProgressText.h"

namespace convertimg {
namespace {

using std::chrono::seconds;

struct DurationCase {
    long long secs;
    const char* text;
};

// GoogleTest finds this overload through the argument's namespace and uses it to show the
// parameter in a failure message, instead of dumping the struct's bytes.
void PrintTo(const DurationCase& c, std::ostream* out) {
    *out << c.secs << " s";
}

class FormatDuration : public testing::TestWithParam<DurationCase> {};

TEST_P(FormatDuration, WritesFrenchUnits) {
    EXPECT_EQ(formatDuration(seconds(GetParam().secs)), GetParam().text);
}

// 145 s is 2 x 60 + 25, hence "2 min 25 s". The smaller unit is padded to two digits, and from one
// hour on the seconds are dropped, not rounded: 3 h 05 min 59 s stays "3 h 05 min". A negative
// duration reads as zero.
INSTANTIATE_TEST_SUITE_P(
    Cases, FormatDuration,
    testing::Values(DurationCase{0, "0 s"}, DurationCase{59, "59 s"},
                    DurationCase{60, "1 min 00 s"}, DurationCase{145, "2 min 25 s"},
                    DurationCase{3599, "59 min 59 s"}, DurationCase{3600, "1 h 00 min"},
                    DurationCase{3 * 3600 + 5 * 60 + 59, "3 h 05 min"}, DurationCase{-5, "0 s"}));

TEST(FormatRate, DecimalCommaAndUnknownRate) {
    EXPECT_EQ(formatRate(3.44), "3,4 fichiers/s");
    EXPECT_EQ(formatRate(12.0), "12,0 fichiers/s");
    EXPECT_EQ(formatRate(0.0), "-- fichiers/s");
    EXPECT_EQ(formatRate(-1.0), "-- fichiers/s");
    // The division gives infinity with IEEE doubles; like zero and negative rates, it must read as
    // unknown.
    EXPECT_EQ(formatRate(1.0 / 0.0), "-- fichiers/s");
}

struct CutCase {
    const char* text;
    int columns;
    const char* start;  // keepStart
    const char* end;    // keepEnd
};

void PrintTo(const CutCase& c, std::ostream* out) {
    *out << '"' << c.text << "\" in " << c.columns << " columns";
}

class Cut : public testing::TestWithParam<CutCase> {};

TEST_P(Cut, CountsCharactersNotBytes) {
    const auto& c = GetParam();
    EXPECT_EQ(keepStart(c.text, c.columns), c.start);
    EXPECT_EQ(keepEnd(c.text, c.columns), c.end);
    // A negative width is treated as no room at all, so the bound is 0 there.
    EXPECT_LE(displayWidth(keepEnd(c.text, c.columns)), c.columns < 0 ? 0 : c.columns);
}

// The ellipsis takes one of the columns: "photo.jpg" in 6 keeps the last five characters after it,
// while keepStart() adds no mark and keeps six. With one column only the ellipsis is left, and
// with none the text is empty.
INSTANTIATE_TEST_SUITE_P(Cases, Cut,
                         testing::Values(CutCase{"photo.jpg", 20, "photo.jpg", "photo.jpg"},
                                         CutCase{"photo.jpg", 9, "photo.jpg", "photo.jpg"},
                                         CutCase{"photo.jpg", 6, "photo.", "…o.jpg"},
                                         CutCase{"été_à_noël.bmp", 8, "été_à_no", "…oël.bmp"},
                                         CutCase{"ééé", 2, "éé", "…é"}, CutCase{"abc", 1, "a", "…"},
                                         CutCase{"abc", 0, "", ""}, CutCase{"abc", -3, "", ""}));

// "Résultat" is 9 bytes long in UTF-8 and the ellipsis is 3, so a byte count would fail here.
TEST(DisplayWidth, CountsCodePoints) {
    EXPECT_EQ(displayWidth(""), 0);
    EXPECT_EQ(displayWidth("abc"), 3);
    EXPECT_EQ(displayWidth("Résultat"), 8);
    EXPECT_EQ(displayWidth("…"), 1);
}

TEST(BaseName, LastComponent) {
    EXPECT_EQ(baseName("/a/b/photo.jpg"), "photo.jpg");
    EXPECT_EQ(baseName("photo.jpg"), "photo.jpg");
    EXPECT_EQ(baseName("/a/b/"), "");
}

// Sets the counters directly instead of going through fileFinished(), so total is not raised to
// match them and failures stays empty even when failed is above 0.
RunTally tallyOf(int total, int converted, int skipped, int failed, int cancelled,
                 const char* current) {
    RunTally t;
    t.start(total, "/tmp/out");
    t.converted = converted;
    t.skipped = skipped;
    t.failed = failed;
    t.cancelled = cancelled;
    t.current = current;
    return t;
}

RunTally folderTally(const char* folder) {
    RunTally t;
    t.start(1, folder);
    t.converted = 1;
    return t;
}

struct LineCase {
    const char* name;
    RunTally tally;
    double elapsedSeconds;
    int columns;
    const char* line;
};

void PrintTo(const LineCase& c, std::ostream* out) {
    *out << c.name;
}

class ProgressLine : public testing::TestWithParam<LineCase> {};

TEST_P(ProgressLine, FitsTheTerminal) {
    const auto& c = GetParam();
    // Fractional seconds do not convert implicitly to the clock's integer ticks, so the cast is
    // required.
    const auto elapsed = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(c.elapsedSeconds));
    const std::string line = formatProgressLine(c.tally, elapsed, c.columns);
    EXPECT_EQ(line, c.line);
    EXPECT_LE(displayWidth(line), c.columns);
}

// In RateAndTimeLeft, 12 files in 4 s make 3,0 per second; the 488 left need 162.7 s, shown as 163
// s or 2 min 43 s. As the width shrinks, the name gives way first: it is cut to fill exactly 50
// columns, then dropped with its separator at 38, where the full line would need 41. At 12 columns
// the line itself is cut. The escape byte in a name becomes "?", so it cannot begin a terminal
// sequence.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProgressLine,
    testing::Values(LineCase{"BeforeAnyFile", tallyOf(500, 0, 0, 0, 0, "/p/a.jpg"), 0.0, 80,
                             "0/500 | a.jpg | -- fichiers/s | reste --"},
                    LineCase{"RateAndTimeLeft", tallyOf(500, 10, 1, 1, 0, "/p/photo_13.jpg"), 4.0,
                             80, "12/500 | photo_13.jpg | 3,0 fichiers/s | reste 2 min 43 s"},
                    LineCase{"NameCutFromTheLeft",
                             tallyOf(10, 5, 0, 0, 0, "/p/vacances_en_bretagne_2019.bmp"), 5.0, 50,
                             "5/10 | …agne_2019.bmp | 1,0 fichiers/s | reste 5 s"},
                    LineCase{"NoRoomForTheName", tallyOf(10, 5, 0, 0, 0, "/p/a.bmp"), 5.0, 38,
                             "5/10 | 1,0 fichiers/s | reste 5 s"},
                    LineCase{"NarrowTerminalCutsTheLine", tallyOf(10, 5, 0, 0, 0, "/p/a.bmp"), 5.0,
                             12, "5/10 | 1,0 f"},
                    LineCase{"EscapeInNameIsNeutralised", tallyOf(2, 1, 0, 0, 0, "/p/\x1b]0;x.bmp"),
                             1.0, 80, "1/2 | ?]0;x.bmp | 1,0 fichiers/s | reste 1 s"}),
    [](const auto& info) { return std::string(info.param.name); });

struct SummaryCase {
    const char* name;
    RunTally tally;
    const char* summary;
};

void PrintTo(const SummaryCase& c, std::ostream* out) {
    *out << c.name;
}

class Summary : public testing::TestWithParam<SummaryCase> {};

TEST_P(Summary, CountsAndFolder) {
    EXPECT_EQ(formatSummary(GetParam().tally), GetParam().summary);
}

// Zero takes the singular in French, as in "0 échec". Untreated files add the cancelled ones to
// those never reached: of 10 files, 2 are converted and 1 cancelled, so 1 + 7 gives 8. The bytes
// C2 9B encode a single control character and are replaced by a single "?".
INSTANTIATE_TEST_SUITE_P(
    Cases, Summary,
    testing::Values(
        SummaryCase{"AllConverted", tallyOf(3, 3, 0, 0, 0, ""),
                    "Terminé : 3 convertis, 0 ignoré, 0 échec. Résultats dans /tmp/out"},
        SummaryCase{"Singulars", tallyOf(3, 1, 1, 1, 0, ""),
                    "Terminé : 1 converti, 1 ignoré, 1 échec. Résultats dans /tmp/out"},
        SummaryCase{"Plurals", tallyOf(7, 2, 2, 3, 0, ""),
                    "Terminé : 2 convertis, 2 ignorés, 3 échecs. Résultats dans /tmp/out"},
        SummaryCase{"CancelledAndNotReached", tallyOf(10, 2, 0, 0, 1, ""),
                    "Annulé : 2 convertis, 0 ignoré, 0 échec, 8 non traités. Résultats dans "
                    "/tmp/out"},
        SummaryCase{"ControlsInTheFolderNeutralised", folderTally("/tmp/\x1b[31mrouge\xC2\x9B"),
                    "Terminé : 1 converti, 0 ignoré, 0 échec. Résultats dans /tmp/?[31mrouge?"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace convertimg
