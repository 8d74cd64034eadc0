// Every read x write x mode x dither combination of the window, from "Ouvrir" to
// the status text and the one command line started, with the expected values
// written out from the format tables and the command line's rules, not taken
// from the logic's own tables.
#include <QStringList>
#include <memory>
#include <string>
#include <tuple>

#include <gtest/gtest.h>

#include "frontend/core/Form1Logic.h"
#include "frontend/core/tests/PlainControls.h"

namespace frontend {
namespace {

using Path = platform::WindowsPath;

// The run only makes the result folder here: the picked file lies outside the
// profile folders, so nothing is staged.
class ResultFolderOnly : public platform::FileSystem {
  public:
    QStringList made;
    int otherCalls = 0;
    bool makeDir(const Path& path) override {
        made << path.text();
        return false;
    }
    bool removeDir(const Path&) override { return ++otherCalls, false; }
    bool deleteMatching(const Path&) override { return ++otherCalls, false; }
    bool copyFile(const Path&, const Path&, CaseVariants) override { return ++otherCalls, false; }
    QStringList listMatching(const Path&) override { return ++otherCalls, QStringList(); }
};

class StillRunning : public platform::RunningProcess {
  public:
    bool isRunning() override { return true; }
};

// Records each command line as the blank-joined program and arguments.
class RecordingStarter : public platform::ProcessStarter {
  public:
    QStringList lines;
    std::unique_ptr<platform::RunningProcess> start(const Path& program,
                                                    const QStringList& arguments) override {
        lines << (QStringList{program.text()} + arguments).join(u' ');
        return std::make_unique<StillRunning>();
    }
};

class OneFilePicker : public platform::FilePicker {
  public:
    QString answer;
    QStringList filtersShown;
    platform::PickedFile pickFile(const QString& nameFilter) override {
        filtersShown << nameFilter;
        return Path(answer);
    }
};

struct ReadButton {
    const char* option;
    const char* description;  // of the read filter
    const char* extension;
};

struct WriteButton {
    const char* option;
    const char* token;
};

// Part of the window's tables, as the user sees them.
constexpr ReadButton kRead[] = {
    {"Option1", "Bmp", "bmp"}, {"Option4", "Pcx", "pcx"}, {"Option5", "Tga", "tga"},
    {"Option6", "Gif", "gif"}, {"Option7", "Jpg", "jpg"}, {"Option8", "Tif", "tif"},
    {"Option9", "Png", "png"},
};

constexpr WriteButton kWrite[] = {
    {"Option10", "bmp"},    {"Option13", "pcx"}, {"Option14", "tga"},  {"Option15", "tgaRle"},
    {"Option16", "gif"},    {"Option17", "jpg"}, {"Option18", "tiff"}, {"Option19", "tifPck"},
    {"Option20", "tifLZW"}, {"Option22", "png"},
};

// What "Ouvrir" ends with, read row by write column (bmp pcx tga tgaRle gif jpg
// tiff tifPck tifLZW png): C the converter starts, G the gif rule refuses
// before the dialog, M the same-format rule refuses after the pick.
constexpr const char* kOutcomes[] = {
    "MCCCCCCCCC",  // bmp
    "CMCCGCCCCC",  // pcx
    "CCMCCCCCCC",  // tga: tgaRle is another token
    "CCCCGCCCCC",  // gif: refused by the gif rule, not the same-format one
    "CCCCGMCCCC",  // jpg
    "CCCCGCCCCC",  // tif: tif is not tiff
    "CCCCCCCCCM",  // png
};

constexpr int kQuality = 35;  // not the start-up value, to show it is read

using Combination = std::tuple<int, int, bool, bool>;  // read, write, single, dither

std::string nameOf(const ::testing::TestParamInfo<Combination>& info) {
    const auto [read, write, single, dither] = info.param;
    return std::string(kRead[read].description) + "_to_" + kWrite[write].token +
           (single ? "_Mono" : "_Multi") + (dither ? "_Dither" : "_NoDither");
}

class AllCombinations : public ::testing::TestWithParam<Combination> {
  protected:
    ResultFolderOnly files;
    RecordingStarter starter;
    OneFilePicker picker;
    test::PlainControls controls;
    shortnames::ShortNames names;
    Form1Logic logic{controls, platform::Host{files, starter, picker, Path("C:\\Prog")}, names};
};

TEST_P(AllCombinations, EndWithTheirStatusAndCommandLine) {
    const auto [read, write, single, dither] = GetParam();
    const ReadButton& in = kRead[read];
    const WriteButton& out = kWrite[write];
    const QString ext = QString::fromLatin1(in.extension);
    const QString token = QString::fromLatin1(out.token);
    logic.Form_Load();
    controls.check(in.option);
    controls.check(out.option);
    controls.check(single ? "Option23" : "Option24");
    controls.check(dither ? "Option25" : "Option26");
    controls.setSliderValue(kQuality);
    controls.setStatusText("avant");
    picker.answer = "D:\\Img\\photo." + ext;

    logic.Command1_Click();

    const char outcome = kOutcomes[read][write];
    QStringList expectedLines;
    QString expectedStatus;
    switch (outcome) {
        case 'G':
            expectedStatus = QString::fromUtf8("Opération abandonnée. La conversion de ") + ext +
                             " en gif donne de mauvais résultats";
            break;
        case 'M':
            expectedStatus = QString::fromUtf8("Même extension en lecture et écriture!");
            break;
        default: {
            expectedStatus = QString::fromUtf8("Résultat en C:\\Windows\\Temp\\Pelvar");
            QString line = "C:\\Prog\\ConvertImg.exe /" + token + " /S /R ";
            if (dither) {
                line += "/Dither ";
            }
            if (token == "jpg") {
                line += "/Fact=" + QString::number(kQuality) + ' ';
            }
            line += single ? "D:\\Img\\photo." + ext : "D:\\Img\\*." + ext;
            line += " C:\\Windows\\Temp\\Pelvar";
            expectedLines << line;
        }
    }
    EXPECT_EQ(controls.statusText().toStdString(), expectedStatus.toStdString());
    EXPECT_EQ(starter.lines.join(u'\n').toStdString(), expectedLines.join(u'\n').toStdString());
    const QStringList expectedFilters =
        outcome == 'G'
            ? QStringList()
            : QStringList{"Images " + QString::fromLatin1(in.description) + " (*." + ext + ")"};
    EXPECT_EQ(picker.filtersShown, expectedFilters);
    EXPECT_EQ(logic.filec, QString::fromLatin1(in.description) + "|*." + ext);
    EXPECT_EQ(logic.fiecr, token);
    // Nothing but the result folder, at the start-up and at the run.
    EXPECT_EQ(files.made, QStringList(2, "C:\\Windows\\Temp\\Pelvar"));
    EXPECT_EQ(files.otherCalls, 0);
}

INSTANTIATE_TEST_SUITE_P(Window, AllCombinations,
                         ::testing::Combine(::testing::Range(0, 7), ::testing::Range(0, 10),
                                            ::testing::Bool(), ::testing::Bool()),
                         nameOf);

TEST(AllCombinationsTable, CoversEveryButton) {
    EXPECT_EQ(std::size(kRead) * std::size(kWrite) * 2 * 2, 280U);
    for (const char* row : kOutcomes) {
        EXPECT_EQ(std::string(row).size(), std::size(kWrite));
    }
}

}  // namespace
}  // namespace frontend
