/*
 * Drives ShortNames through series of calls and compares the returned paths and the tables with
 * worked results. Most cases are data: a Sequence lists its calls in order and the rows expected
 * after the last one, and a parameterised test replays it on a fresh object. Order matters within
 * a sequence, because the number a name gets depends on the rows left by earlier calls. Separate
 * tests cover the 16-bit row limit and the way back from a short path to the given name.
 */
#include <ostream>
#include <vector>

#include <gtest/gtest.h>

#include "shortnames/ShortNames.h"

namespace {

using shortnames::ShortNames;

// The value of sPath before and after one call of MakeShortPath.
struct Call {
    QString in;
    QString out;
};

// The long name is stored in upper case, without blanks and without its folder.
struct Row {
    QString shortPath;
    QString longName;
};

// The name becomes part of the test's name, so it must be unique and made of letters and digits.
struct Sequence {
    const char* name;
    std::vector<Call> calls;
    std::vector<Row> rows;  // the tables after the last call, from row 1
};

// Each folder is already in upper case, free of blanks and at most eight characters long, so
// MakeShortPath leaves this prefix as it is and it can serve in both inputs and results.
const QString kTempo = QStringLiteral("C:\\WINDOWS\\TEMP\\TEMPO\\");

// PHOTOGRAPHIE1.JPG to PHOTOGRAPHIE<count>.JPG in one folder, in order.
Sequence photographieSeries(int count) {
    Sequence s{"ElevenNamesOneDigitThenTwoDigits", {}, {}};
    for (int i = 1; i <= count; ++i) {
        // The tenth name gives up a letter for the second digit: PHOTOG~9.JPG is followed by
        // PHOTO~10.JPG, still twelve characters. A count of 11 also makes the code read a number
        // back from a two-digit row.
        const QString out =
            i <= 9 ? QStringLiteral("PHOTOG~%1.JPG").arg(i) : QStringLiteral("PHOTO~%1.JPG").arg(i);
        s.calls.push_back(
            {QStringLiteral("C:\\Windows\\Temp\\Tempo\\photographie%1.jpg").arg(i), kTempo + out});
        s.rows.push_back({kTempo + out, QStringLiteral("PHOTOGRAPHIE%1.JPG").arg(i)});
    }
    return s;
}

std::vector<Sequence> sequences() {
    // Folders over eight characters are cut to six and given ~1: "Documents and Settings" becomes
    // DOCUME~1 and "Mes documents" becomes MESDOC~1. X is short and stays.
    const QString profile = QStringLiteral("C:\\DOCUME~1\\X\\MESDOC~1\\");
    // The search runs from the newest row down, but the long-name test reads only the newest row.
    // After PHOTOGRAPHIE1 and VACANCESETE, PHOTOGRAPHIE2 is compared with VACANCES, the search
    // ends and ~1 is issued again. A row with another folder or extension is merely skipped, so A
    // LONG NAME 3.BMP passes the JPG row, finds ALONGN~1.BMP and gets ~2. Sequences with no rows
    // hold paths that are left alone or whose file name fits in twelve characters; folders are
    // never numbered or recorded.
    return {
        {"WorkedExampleUnderProfile",
         {{"C:\\Documents and Settings\\X\\Mes documents\\photo de vacances.jpg",
           profile + "PHOTOD~1.JPG"},
          {"C:\\Documents and Settings\\X\\Mes documents\\photo de vacances 2.jpg",
           profile + "PHOTOD~2.JPG"}},
         {{profile + "PHOTOD~1.JPG", "PHOTODEVACANCES.JPG"},
          {profile + "PHOTOD~2.JPG", "PHOTODEVACANCES2.JPG"}}},
        {"SameEightCharactersNumberedInTurn",
         {{kTempo + "PHOTOGRAPHIE1.JPG", kTempo + "PHOTOG~1.JPG"},
          {kTempo + "PHOTOGRAPHIE2.JPG", kTempo + "PHOTOG~2.JPG"}},
         {{kTempo + "PHOTOG~1.JPG", "PHOTOGRAPHIE1.JPG"},
          {kTempo + "PHOTOG~2.JPG", "PHOTOGRAPHIE2.JPG"}}},
        photographieSeries(11),
        {"TwelveCharactersKeepTheirBlank",
         {{"C:\\Tempo\\my photo.bmp", "C:\\TEMPO\\MY PHOTO.BMP"}},
         {}},
        {"NoThreeLetterExtensionLeftInItsOwnCase",
         {{"C:\\Mes documents\\Photo.jpeg", "C:\\Mes documents\\Photo.jpeg"},
          {"C:\\Mes documents\\Photo de vacances", "C:\\Mes documents\\Photo de vacances"},
          {"c:\\Tempo\\", "c:\\Tempo\\"}},
         {}},
        {"SameLongNameTwice",
         {{"C:\\Tempo\\photo de vacances.jpg", "C:\\TEMPO\\PHOTOD~1.JPG"},
          {"C:\\Tempo\\photo de vacances.jpg", "C:\\TEMPO\\PHOTOD~2.JPG"}},
         {{"C:\\TEMPO\\PHOTOD~1.JPG", "PHOTODEVACANCES.JPG"},
          {"C:\\TEMPO\\PHOTOD~2.JPG", "PHOTODEVACANCES.JPG"}}},
        {"OtherExtensionKeepsOneAndTheSearchGoesOn",
         {{kTempo + "A LONG NAME 1.BMP", kTempo + "ALONGN~1.BMP"},
          {kTempo + "A LONG NAME 2.JPG", kTempo + "ALONGN~1.JPG"},
          {kTempo + "A LONG NAME 3.BMP", kTempo + "ALONGN~2.BMP"}},
         {{kTempo + "ALONGN~1.BMP", "ALONGNAME1.BMP"},
          {kTempo + "ALONGN~1.JPG", "ALONGNAME2.JPG"},
          {kTempo + "ALONGN~2.BMP", "ALONGNAME3.BMP"}}},
        {"OtherEightCharactersEndTheSearch",
         {{kTempo + "PHOTOGRAPHIE1.JPG", kTempo + "PHOTOG~1.JPG"},
          {kTempo + "PHOTOGENIQUE.JPG", kTempo + "PHOTOG~1.JPG"}},
         {{kTempo + "PHOTOG~1.JPG", "PHOTOGRAPHIE1.JPG"},
          {kTempo + "PHOTOG~1.JPG", "PHOTOGENIQUE.JPG"}}},
        {"LongNameTestReadsTheMostRecentRow",
         {{kTempo + "PHOTOGRAPHIE1.JPG", kTempo + "PHOTOG~1.JPG"},
          {kTempo + "VACANCESETE.JPG", kTempo + "VACANC~1.JPG"},
          {kTempo + "PHOTOGRAPHIE2.JPG", kTempo + "PHOTOG~1.JPG"}},
         {{kTempo + "PHOTOG~1.JPG", "PHOTOGRAPHIE1.JPG"},
          {kTempo + "VACANC~1.JPG", "VACANCESETE.JPG"},
          {kTempo + "PHOTOG~1.JPG", "PHOTOGRAPHIE2.JPG"}}},
        {"OtherFolderFailsThePrefixTest",
         {{"C:\\A\\PHOTOGRAPHIE1.JPG", "C:\\A\\PHOTOG~1.JPG"},
          {"C:\\B\\PHOTOGRAPHIE1.JPG", "C:\\B\\PHOTOG~1.JPG"},
          {"C:\\A\\PHOTOGRAPHIE3.JPG", "C:\\A\\PHOTOG~2.JPG"}},
         {{"C:\\A\\PHOTOG~1.JPG", "PHOTOGRAPHIE1.JPG"},
          {"C:\\B\\PHOTOG~1.JPG", "PHOTOGRAPHIE1.JPG"},
          {"C:\\A\\PHOTOG~2.JPG", "PHOTOGRAPHIE3.JPG"}}},
        {"LongFoldersWithOnePrefixBothGetTildeOne",
         {{"C:\\Photographies 2019\\a.bmp", "C:\\PHOTOG~1\\A.BMP"},
          {"C:\\Photographies 2020\\b.bmp", "C:\\PHOTOG~1\\B.BMP"}},
         {}},
        {"ShortFoldersLoseTheirBlanks",
         {{"C:\\My Photo\\A B\\a.bmp", "C:\\MYPHOTO\\AB\\A.BMP"}},
         {}},
        {"DriveLetterUpperCased", {{"d:\\img\\a.bmp", "D:\\IMG\\A.BMP"}}, {}},
        {"ShortStringsChangeNothing", {{"", ""}, {"c", "c"}, {"c:\\", "c:\\"}}, {}},
        {"LongNameOfBlanksOnly",
         {{"C:\\            .jpg", "C:\\.JPG~1.JPG"}, {"C:\\            .jpg", "C:\\.JPG~2.JPG"}},
         {{"C:\\.JPG~1.JPG", ".JPG"}, {"C:\\.JPG~2.JPG", ".JPG"}}},
    };
}

// GoogleTest finds this by argument type and shows the sequence's name in place of its raw bytes.
void PrintTo(const Sequence& seq, std::ostream* os) {
    *os << seq.name;
}

class MakeShortPathSequence : public testing::TestWithParam<Sequence> {};

TEST_P(MakeShortPathSequence, IssuesPathsAndRows) {
    const Sequence& seq = GetParam();
    // One object serves all calls of the sequence, so its rows build up from one call to the next.
    ShortNames names;
    for (const Call& call : seq.calls) {
        names.sPath = call.in;
        names.MakeShortPath();
        EXPECT_EQ(names.sPath, call.out) << "from " << call.in.toStdString();
    }
    ASSERT_EQ(names.nNames, static_cast<qint16>(seq.rows.size()));
    // The tables are first sized when a row is added, so without rows not even the empty row 0
    // exists.
    if (seq.rows.empty()) {
        EXPECT_TRUE(names.sShortNames.isEmpty());
        EXPECT_TRUE(names.sLongNames.isEmpty());
        return;
    }
    // Row 0 is unused, hence one entry more than nNames. These checks stop the test before at()
    // could go out of range.
    ASSERT_EQ(names.sShortNames.size(), names.nNames + 1);
    ASSERT_EQ(names.sLongNames.size(), names.nNames + 1);
    EXPECT_TRUE(names.sShortNames.at(0).isEmpty());
    EXPECT_TRUE(names.sLongNames.at(0).isEmpty());
    for (size_t i = 0; i < seq.rows.size(); ++i) {
        // Expected rows count from 0 and the tables from 1.
        EXPECT_EQ(names.sShortNames.at(i + 1), seq.rows[i].shortPath) << "row " << i + 1;
        EXPECT_EQ(names.sLongNames.at(i + 1), seq.rows[i].longName) << "row " << i + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(ShortNames, MakeShortPathSequence, testing::ValuesIn(sequences()),
                         [](const testing::TestParamInfo<Sequence>& info) {
                             return std::string(info.param.name);
                         });

// Tables filled up to a given count, as a long run of the program would leave them.
ShortNames namesWithRows(qint16 count) {
    // The rows lie in C:\OTHER, so for a path in another folder the prefix test skips every one
    // and the search runs through the whole table. The count must not exceed 32766, because the
    // 16-bit loop variable has to go one past it.
    ShortNames names;
    names.nNames = count;
    names.sShortNames.resize(count + 1);
    names.sLongNames.resize(count + 1);
    for (qint16 i = 1; i <= count; ++i) {
        names.sShortNames[i] = QStringLiteral("C:\\OTHER\\ROW~1.BMP");
        names.sLongNames[i] = QStringLiteral("ROWOFTHETABLE.BMP");
    }
    return names;
}

TEST(MakeShortPathCount, LastRowFitsThenTheCallFailsAndChangesNothing) {
    // Leaves room for exactly one more row: 32767 is the largest qint16, and with row 0 the tables
    // then hold 32768 entries.
    ShortNames names = namesWithRows(32766);
    const QString first = kTempo + "PHOTOGRAPHIE1.JPG";
    names.sPath = first;
    names.MakeShortPath();
    EXPECT_EQ(names.sPath, kTempo + "PHOTOG~1.JPG");
    ASSERT_EQ(names.nNames, 32767);
    ASSERT_EQ(names.sShortNames.size(), 32768);

    const QString second = kTempo + "PHOTOGRAPHIE2.JPG";
    names.sPath = second;
    names.MakeShortPath();
    // Without the limit this call would have found PHOTOG~1.JPG in the last row and returned ~2.
    // Instead the path comes back as it was handed over.
    EXPECT_EQ(names.sPath, second);
    EXPECT_EQ(names.nNames, 32767);
    EXPECT_EQ(names.sShortNames.size(), 32768);
    EXPECT_EQ(names.sLongNames.size(), 32768);
    EXPECT_EQ(names.sShortNames.last(), kTempo + "PHOTOG~1.JPG");
    EXPECT_EQ(names.sLongNames.last(), QStringLiteral("PHOTOGRAPHIE1.JPG"));

    // A name that fits still passes: it never needed a row.
    names.sPath = QStringLiteral("C:\\Tempo\\a.bmp");
    // Names of up to twelve characters return before the tables are looked at, so a full table
    // does not matter.
    names.MakeShortPath();
    EXPECT_EQ(names.sPath, QStringLiteral("C:\\TEMPO\\A.BMP"));
}

TEST(GivenNameFor, AnswersTheMostRecentRowForAnIssuedPath) {
    ShortNames names;
    // The vacation name in between makes the third call issue PHOTOG~1 a second time, so that one
    // short path stands for two given names.
    const QStringList inputs = {kTempo + "photographie1.jpg", kTempo + "vacances ete.jpg",
                                kTempo + "photographie2.jpg", kTempo + "photographie3.jpg"};
    for (const QString& in : inputs) {
        names.sPath = in;
        names.MakeShortPath();
    }
    // Rows: PHOTOG~1 (1), VACANC~1, PHOTOG~1 again (most-recent-row rule), PHOTOG~2.
    const ShortNames before = names;
    // Rows 1 and 3 both hold this path; the lookup goes from the newest row down and stops at row
    // 3.
    EXPECT_EQ(names.givenNameFor(kTempo + "PHOTOG~1.JPG"), QStringLiteral("photographie2.jpg"));
    EXPECT_EQ(names.givenNameFor(kTempo + "PHOTOG~2.JPG"), QStringLiteral("photographie3.jpg"));
    // Case is ignored in the lookup, but the answer keeps the case and the blank of the name as
    // given.
    EXPECT_EQ(names.givenNameFor(kTempo.toLower() + "vacanc~1.jpg"),
              QStringLiteral("vacances ete.jpg"));
    EXPECT_EQ(names.givenNameFor(kTempo + "PHOTOG~3.JPG"), std::nullopt);
    // The whole path is compared, so a bare file name finds nothing even though its path was
    // issued.
    EXPECT_EQ(names.givenNameFor(QStringLiteral("PHOTOG~1.JPG")), std::nullopt);
    EXPECT_EQ(names.givenNameFor(QString()), std::nullopt);
    // Compared with the copy taken before the lookups, to show that asking adds or changes no row.
    EXPECT_EQ(names.nNames, before.nNames);
    EXPECT_EQ(names.sShortNames, before.sShortNames);
    EXPECT_EQ(names.sLongNames, before.sLongNames);
}

// Upper case lengthens a name (ß gives SS): the short name is cut from the
// upper-cased name, the given name kept as it was typed.
TEST(GivenNameFor, NameThatUpperCaseLengthensIsKeptAsTyped) {
    ShortNames names;
    names.sPath = QStringLiteral("C:\\Fotos\\Straße am Fluß.jpg");
    names.MakeShortPath();
    // The name in upper case is STRASSE AM FLUSS.JPG; without blanks its first six characters are
    // STRASS.
    EXPECT_EQ(names.sPath, QStringLiteral("C:\\FOTOS\\STRASS~1.JPG"));
    EXPECT_EQ(names.sLongNames.value(1), QStringLiteral("STRASSEAMFLUSS.JPG"));
    EXPECT_EQ(names.givenNameFor(QStringLiteral("C:\\FOTOS\\STRASS~1.JPG")),
              QStringLiteral("Straße am Fluß.jpg"));

    // Twelve characters as typed, fourteen in upper case: too long to stay.
    names.sPath = QStringLiteral("C:\\Fotos\\Maßstäbe.bmp");
    // MASSSTÄBE.BMP has 13 characters, one more than may stay, so the length that counts is the
    // one after upper-casing. The row for STRASS~1 has another prefix, which leaves the number at
    // 1.
    names.MakeShortPath();
    EXPECT_EQ(names.sPath, QStringLiteral("C:\\FOTOS\\MASSST~1.BMP"));
    EXPECT_EQ(names.givenNameFor(QStringLiteral("C:\\FOTOS\\MASSST~1.BMP")),
              QStringLiteral("Maßstäbe.bmp"));
}

// With no rows the search starts below row 1, so its loop never runs and no table entry is read.
TEST(GivenNameFor, EmptyTablesKnowNothing) {
    const ShortNames names;
    EXPECT_EQ(names.givenNameFor(kTempo + "PHOTOG~1.JPG"), std::nullopt);
}

}  // namespace
