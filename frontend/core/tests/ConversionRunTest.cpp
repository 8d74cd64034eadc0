// "Ouvrir" from the click to the status text, on a real drive, with a recording
// program in place of the converter.
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "frontend/core/tests/WindowOnDrive.h"

namespace frontend::test {
namespace {

// Status texts hold accented letters, so the literals here are decoded from UTF-8 before they are
// compared with what the window shows.
QString utf8(const char* text) {
    return QString::fromUtf8(text);
}

// The head of Status::Started joined to kResultFolder. Form_Load already writes this very text, so
// seeing it after a click proves nothing by itself: the tests that expect it also check the start
// count or the converter's arguments.
const char* const kStarted = "Résultat en C:\\Windows\\Temp\\Pelvar";

// A file that can't be opened reads as empty, just like an empty one, so callers compare with
// non-empty contents to make a missing copy fail.
QByteArray contentsOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Each test starts from a loaded window: read Bmp, write Jpg, folder mode, no dither. A test
// therefore checks only the buttons in which it differs from these defaults.
class Run : public WindowOnDrive {
  protected:
    // GoogleTest calls only the most derived SetUp, so the base one must be called by hand, and
    // first: `logic` is used right after it.
    void SetUp() override {
        WindowOnDrive::SetUp();
        logic->Form_Load();
    }
    // The arguments the converter should see for a source, after the options.
    QStringList expectTail(const QString& hostSource) const { return {hostSource, resultHost()}; }
};

// What the dialog answers in a row of the status table.
enum class Answer { NotAsked, Nothing, SixCharacters, NoBackslash, NoWindowsForm, PlainFile };

struct StatusCase {
    // Also the test's name suffix, so it must be unique in the table and made of letters and
    // digits.
    const char* name;
    const char* read;
    const char* write;
    // Decides what is queued in the picker, and whether the dialog is expected to open at all.
    Answer answer;
    const char* picked;  // the file made and picked for Answer::PlainFile
    const char* status;
    const char* formatArgument;  // first argument the converter gets, "" when none starts
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// StatusCase. Without it a failure would print the struct as raw bytes.
void PrintTo(const StatusCase& c, std::ostream* out) {
    *out << c.name;
}

// The rows pair near misses. Option7 with Option17 compares jpg with jpg and stops, while Option8
// with Option18 compares tif with tiff, which differ as exact strings, so the converter starts;
// tga and tgaRle pass the same way. Png is a source the gif rule lets through, unlike pcx, gif and
// jpg.
const StatusCase kStatusCases[] = {
    {"GifFromPcx", "Option4", "Option16", Answer::NotAsked, "",
     "Opération abandonnée. La conversion de pcx en gif donne de mauvais résultats", ""},
    {"GifFromGif", "Option6", "Option16", Answer::NotAsked, "",
     "Opération abandonnée. La conversion de gif en gif donne de mauvais résultats", ""},
    {"GifFromJpg", "Option7", "Option16", Answer::NotAsked, "",
     "Opération abandonnée. La conversion de jpg en gif donne de mauvais résultats", ""},
    {"Cancelled", "Option1", "Option17", Answer::Nothing, "", "Aucun fichier sélectionné", ""},
    {"SixCharacters", "Option1", "Option17", Answer::SixCharacters, "", "Aucun fichier sélectionné",
     ""},
    {"SameFormat", "Option7", "Option17", Answer::PlainFile, "photo.jpg",
     "Même extension en lecture et écriture!", ""},
    {"NoBackslashInFolderMode", "Option1", "Option17", Answer::NoBackslash, "",
     "Exécution impossible", ""},
    {"PickedPathWithoutWindowsForm", "Option1", "Option17", Answer::NoWindowsForm, "",
     "Exécution impossible", ""},
    {"Started", "Option1", "Option17", Answer::PlainFile, "photo.bmp", kStarted, "/jpg"},
    {"GifFromPng", "Option9", "Option16", Answer::PlainFile, "photo.png", kStarted, "/gif"},
    {"TifToTiff", "Option8", "Option18", Answer::PlainFile, "photo.tif", kStarted, "/tiff"},
    {"TgaToTgaRle", "Option5", "Option15", Answer::PlainFile, "photo.tga", kStarted, "/tgaRle"},
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second testing::Test
// base beside the one Run already has.
class RunStatus : public Run, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(RunStatus, EndsWithItsText) {
    const StatusCase& c = GetParam();
    controls.check(c.read);
    controls.check(c.write);
    switch (c.answer) {
        // Neither case queues an answer. They are told apart below by the dialog count: 0 when the
        // run is refused before asking, 1 when the user picks nothing.
        case Answer::NotAsked:
        case Answer::Nothing:
            break;
        case Answer::SixCharacters:
            // Z, colon, backslash, a, dot, b: six characters, which the run reports as if no file
            // had been selected.
            picker.answers << "Z:\\a.b";
            break;
        case Answer::NoBackslash:
            picker.answers << "abc.bmp";  // seven characters: past the length test
            break;
        case Answer::NoWindowsForm:
            picker.answers << kNoWindowsForm;
            break;
        case Answer::PlainFile:
            // Images/ lies outside the profile folders, so these rows reach the converter without
            // staging.
            pick(makeFile(QStringLiteral("Images/") + c.picked));
            break;
    }

    logic->Command1_Click();

    EXPECT_EQ(controls.statusText(), utf8(c.status));
    EXPECT_EQ(picker.filtersShown.size(), c.answer == Answer::NotAsked ? 0 : 1);
    // An empty formatArgument doubles as "no start expected", so one field drives both this count
    // and the check below.
    EXPECT_EQ(starter->starts, QString(c.formatArgument).isEmpty() ? 0 : 1);
    if (starter->starts == 1) {
        const std::optional<QStringList> args = converterArgs();
        // ASSERT rather than EXPECT, because the lines after it dereference the optional and take
        // the first element of the list.
        ASSERT_TRUE(args.has_value());
        ASSERT_FALSE(args->isEmpty());
        EXPECT_EQ(args->first(), c.formatArgument);
    }
    EXPECT_EQ(stagedNames(), QStringList());
}

// The row name replaces the index, giving names such as Table/RunStatus.EndsWithItsText/GifFromPcx
// that can be filtered on.
INSTANTIATE_TEST_SUITE_P(Table, RunStatus, ::testing::ValuesIn(kStatusCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Run, DefaultsConvertThePickedFilesWholeFolder) {
    const QString picked = makeFile("Img/a.bmp");
    pick(picked);

    logic->Command1_Click();

    EXPECT_EQ(picker.filtersShown, QStringList{"Images Bmp (*.bmp)"});
    EXPECT_EQ(controls.statusText(), utf8(kStarted));
    EXPECT_EQ(converterArgs(),
              (QStringList{"/jpg", "/S", "/R", "/Fact=80", pictures("Img/*.bmp"), resultHost()}));
    // Only staging points nom elsewhere, so here it still holds the picked path in its Windows
    // form.
    EXPECT_EQ(logic->nom, windows(picked));
    EXPECT_FALSE(QFileInfo::exists(stagingHost()));
    EXPECT_TRUE(QFileInfo(resultHost()).isDir());
}

TEST_F(Run, OptionsReachTheConverterInTheirOrder) {
    controls.check("Option23");
    controls.check("Option25");
    // Zero is a real quality: it must arrive as /Fact=0 and not be dropped as if unset.
    controls.setSliderValue(0);
    const QString picked = makeFile("Img/b.bmp");
    pick(picked);

    logic->Command1_Click();

    EXPECT_EQ(converterArgs(),
              (QStringList{"/jpg", "/S", "/R", "/Dither", "/Fact=0", picked, resultHost()}));
}

// The arguments travel as a list, so a path with blanks stays one element without being staged or
// shortened.
TEST_F(Run, ASourceWithBlanksOutsideTheProfileIsOneArgument) {
    controls.check("Option23");
    const QString picked = makeFile("Mes images/vue du port.bmp");
    pick(picked);

    logic->Command1_Click();

    EXPECT_EQ(converterArgs(), (QStringList{"/jpg", "/S", "/R", "/Fact=80", picked, resultHost()}));
    EXPECT_EQ(logic->nom, windows(picked));
    EXPECT_EQ(stagedNames(), QStringList());
}

TEST_F(Run, AMissingConverterAbortsTheRun) {
    removeConverter();
    pick(makeFile("Img/a.bmp"));

    logic->Command1_Click();

    EXPECT_EQ(controls.statusText(), utf8("Conversion avortée"));
    // The counter includes tries that fail: the start was attempted once, and its failure gives
    // the status above.
    EXPECT_EQ(starter->starts, 1);
}

TEST_F(Run, NoWriteButtonGoesOnWithThePreviousToken) {
    // tiff differs from the default jpg, so the last check can tell a kept token from one set back
    // to the default.
    controls.check("Option18");
    controls.check("Option23");
    pick(makeFile("Img/a.bmp"));
    logic->Command1_Click();
    ASSERT_TRUE(converterArgs().has_value());
    // Removes the first run's record, so that the arguments read below can only come from the
    // second run.
    QFile::remove(programDir.filePath("args.txt"));

    // With no write button checked, WriteFormat sets the status but leaves fiecr alone, so "tiff"
    // from the first run is used again.
    controls.clearGroupOf("Option18");
    pick(makeFile("Img/a.bmp"));
    logic->Command1_Click();

    // "Option d'écriture?" was written, then replaced by the run's own text.
    EXPECT_EQ(controls.statusText(), utf8(kStarted));
    const std::optional<QStringList> args = converterArgs();
    ASSERT_TRUE(args.has_value());
    EXPECT_EQ(args->first(), "/tiff");
}

// Staging comes before the same-format check, so the copy is left in the staging folder although
// no converter starts.
TEST_F(Run, SameFormatUnderAProfileStagesFirst) {
    controls.check("Option7");
    controls.check("Option23");
    pick(makeFile("Documents and Settings/ana/vacances.jpg"));

    logic->Command1_Click();

    EXPECT_EQ(controls.statusText(), utf8("Même extension en lecture et écriture!"));
    EXPECT_EQ(stagedNames(), QStringList{"vacances.jpg"});
    EXPECT_EQ(starter->starts, 0);
}

// Staging under the two profile folders, in both modes.
struct StagingCase {
    const char* name;
    bool single;
    const char* folder;  // under the picture folder
    const char* picked;
    // Includes files that must not be staged: any other file in single mode, and those of another
    // format in folder mode.
    std::vector<const char*> others;  // more files in the picked file's folder
    // Blanks are dropped and letters capitalised, then six characters, a number and the extension
    // remain: "photo de vacances.bmp" gives PHOTOD~1.BMP. A name that is short enough keeps its
    // blank and gets no number: "a b.bmp" gives A B.BMP.
    const char* nom;                  // the picked copy's path, shortened
    // Compared as a list, so the order counts as well as the names.
    std::vector<const char*> staged;
    const char* source;  // the converter's source argument, inside the staging folder
};

void PrintTo(const StagingCase& c, std::ostream* out) {
    *out << c.name;
}

// The folder names vary in case because the profile test ignores it. In the third row B.BMP is
// staged although the pattern is *.bmp, while c.pcx and notes.txt stay behind.
const StagingCase kStagingCases[] = {
    {"SingleUnderDocumentsAndSettings",
     true,
     "Documents and Settings/ana/Mes images",
     "photo de vacances.bmp",
     {"autre.bmp"},
     "C:\\WINDOWS\\TEMP\\TEMPO\\PHOTOD~1.BMP",
     {"photo de vacances.bmp"},
     "photo de vacances.bmp"},
    {"SingleShortNameUnderMesDocuments",
     true,
     "Mes documents",
     "a b.bmp",
     {},
     "C:\\WINDOWS\\TEMP\\TEMPO\\A B.BMP",
     {"a b.bmp"},
     "a b.bmp"},
    {"FolderUnderCapitalMesDocuments",
     false,
     "MES DOCUMENTS/vacances 2024",
     "vue du port.bmp",
     {"B.BMP", "plage.bmp", "c.pcx", "notes.txt"},
     "C:\\WINDOWS\\TEMP\\TEMPO\\VUEDUP~1.BMP",
     {"B.BMP", "plage.bmp", "vue du port.bmp"},
     "*.bmp"},
    {"FolderUnderDocumentsAndSettingsInCapitals",
     false,
     "DOCUMENTS AND SETTINGS/x",
     "premier.bmp",
     {"second.bmp"},
     "C:\\WINDOWS\\TEMP\\TEMPO\\PREMIER.BMP",
     {"premier.bmp", "second.bmp"},
     "*.bmp"},
};

class Staging : public Run, public ::testing::WithParamInterface<StagingCase> {};

TEST_P(Staging, HandsTheConverterTheShortenedCopy) {
    const StagingCase& c = GetParam();
    // Folder mode is already the default, so only single mode needs a click.
    if (c.single) {
        controls.check("Option23");
    }
    for (const char* other : c.others) {
        makeFile(QString::fromUtf8(c.folder) + u'/' + QString::fromUtf8(other));
    }
    pick(makeFile(QString::fromUtf8(c.folder) + u'/' + QString::fromUtf8(c.picked), "original"));

    logic->Command1_Click();

    EXPECT_EQ(controls.statusText(), utf8(kStarted));
    QStringList staged;
    for (const char* name : c.staged) {
        staged << QString::fromUtf8(name);
    }
    EXPECT_EQ(stagedNames(), staged);
    EXPECT_EQ(contentsOf(stagingHost() + u'/' + QString::fromUtf8(c.picked)), "original");
    // The converter gets the copy's real name on the host, not the shortened one kept in nom.
    const QString source = stagingHost() + u'/' + QString::fromUtf8(c.source);
    EXPECT_EQ(converterArgs(), (QStringList{"/jpg", "/S", "/R", "/Fact=80", source, resultHost()}));
    // The converter found the copies in place when it ran.
    EXPECT_EQ(converterSaw(), staged);
    // In folder mode the pattern is cut from this shortened path of the picked copy.
    EXPECT_EQ(logic->nom, QString::fromUtf8(c.nom));
    // The originals are untouched.
    EXPECT_EQ(
        contentsOf(pictures(QString::fromUtf8(c.folder) + u'/' + QString::fromUtf8(c.picked))),
        "original");
}

INSTANTIATE_TEST_SUITE_P(Table, Staging, ::testing::ValuesIn(kStagingCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The short-name number moves on to ~2 at the second pick although the staging folder still holds
// a single file. The contents change from "un" to "deux" to show that the copy was replaced, not
// kept.
TEST_F(Run, TheSameFilePickedTwiceReplacesItsCopy) {
    controls.check("Option23");
    const QString picked = makeFile("Documents and Settings/ana/photo de vacances.bmp", "un");
    pick(picked);
    logic->Command1_Click();
    ASSERT_TRUE(converterArgs().has_value());
    EXPECT_EQ(logic->nom, "C:\\WINDOWS\\TEMP\\TEMPO\\PHOTOD~1.BMP");
    QFile::remove(programDir.filePath("args.txt"));

    makeFile("Documents and Settings/ana/photo de vacances.bmp", "deux");
    pick(picked);
    logic->Command1_Click();

    EXPECT_EQ(logic->nom, "C:\\WINDOWS\\TEMP\\TEMPO\\PHOTOD~2.BMP");
    EXPECT_EQ(stagedNames(), QStringList{"photo de vacances.bmp"});
    EXPECT_EQ(contentsOf(stagingHost() + "/photo de vacances.bmp"), "deux");
    // ~2 still names the one copy.
    EXPECT_EQ(converterArgs(),
              (QStringList{"/jpg", "/S", "/R", "/Fact=80", stagingHost() + "/photo de vacances.bmp",
                           resultHost()}));
    EXPECT_EQ(controls.statusText(), utf8(kStarted));
}

// Without blanks both names begin with PHOTOD, so only the number separates them. The third pick
// repeats the first name and still gets a new number, ~3, which must lead to the right copy.
TEST_F(Run, NamesThatDifferOnlyByBlanksEachConvertTheirOwnCopy) {
    controls.check("Option23");
    const struct {
        const char* picked;
        const char* nom;
    } picks[] = {
        {"photo de vacances.bmp", "C:\\WINDOWS\\TEMP\\TEMPO\\PHOTOD~1.BMP"},
        {"photodevacances.bmp", "C:\\WINDOWS\\TEMP\\TEMPO\\PHOTOD~2.BMP"},
        {"photo de vacances.bmp", "C:\\WINDOWS\\TEMP\\TEMPO\\PHOTOD~3.BMP"},
    };
    for (const auto& p : picks) {
        SCOPED_TRACE(p.picked);
        QFile::remove(programDir.filePath("args.txt"));
        // Each file contains its own name, so the contents check below shows which original was
        // copied.
        pick(makeFile(QStringLiteral("Mes documents/") + p.picked, p.picked));

        logic->Command1_Click();

        EXPECT_EQ(logic->nom, p.nom);
        const QString copy = stagingHost() + u'/' + p.picked;
        EXPECT_EQ(converterArgs(),
                  (QStringList{"/jpg", "/S", "/R", "/Fact=80", copy, resultHost()}));
        EXPECT_EQ(contentsOf(copy), p.picked);
    }
    // Three picks leave two copies, since the third replaced the first.
    EXPECT_EQ(stagedNames(), (QStringList{"photo de vacances.bmp", "photodevacances.bmp"}));
}

// a.bmp and A.BMP are one name on Windows, two files here: both are staged with
// their own pixels (the converter then names the one whose result clashes).
TEST_F(Run, FolderStagingKeepsNamesThatDifferOnlyByCase) {
    makeFile("Mes documents/lot/a.bmp", "lower");
    makeFile("Mes documents/lot/A.BMP", "upper");
    makeFile("Mes documents/lot/b.bmp", "b");
    // A copy from an earlier run under a third spelling is replaced, as on Windows.
    ASSERT_TRUE(QDir().mkpath(stagingHost()));
    {
        // The first of a.bmp and A.BMP to be copied uses Replace, which clears this stale
        // spelling. The second finds its name already in `staged`, ignoring case, and uses Keep,
        // so the first survives.
        QFile old(stagingHost() + "/A.bmp");
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("stale");
    }
    pick(pictures("Mes documents/lot/b.bmp"));

    logic->Command1_Click();

    const QStringList staged{"A.BMP", "a.bmp", "b.bmp"};
    EXPECT_EQ(stagedNames(), staged);
    EXPECT_EQ(contentsOf(stagingHost() + "/a.bmp"), "lower");
    EXPECT_EQ(contentsOf(stagingHost() + "/A.BMP"), "upper");
    EXPECT_EQ(converterArgs(), (QStringList{"/jpg", "/S", "/R", "/Fact=80",
                                            stagingHost() + "/*.bmp", resultHost()}));
    EXPECT_EQ(converterSaw(), staged);
    EXPECT_EQ(controls.statusText(), utf8(kStarted));
}

TEST_F(Run, AFailedCopyEndsFolderStagingButTheConverterStillStarts) {
    const QString folder = "Mes documents/lot";
    makeFile(folder + "/a.bmp");
    makeFile(folder + "/b.bmp");
    makeFile(folder + "/c.bmp");
    pick(pictures(folder + "/a.bmp"));
    // b.bmp cannot be copied: a folder holds its place in the staging folder.
    ASSERT_TRUE(QDir().mkpath(stagingHost() + "/b.bmp"));
    // The listing order belongs to the host, so the expected copies are worked out from it. If it
    // is a, b, c, then a.bmp is copied, b.bmp fails and c.bmp is never tried.
    const QStringList order =
        hostFiles->listMatching(platform::WindowsPath(windows(pictures(folder)) + "\\*.bmp"));
    ASSERT_EQ(order.size(), 3);
    // b.bmp is listed from the start because the folder blocking it shows up among the staged
    // names. It also stands for the failed try in the copy count: for the order a, b, c that makes
    // two.
    QStringList expected{"b.bmp"};
    for (const QString& name : order) {
        if (name == "b.bmp") {
            break;
        }
        expected << name;
    }
    expected.sort();

    logic->Command1_Click();

    EXPECT_EQ(stagedNames(), expected);
    EXPECT_EQ(files->copies, expected.size());  // nothing tried after the failure
    EXPECT_EQ(controls.statusText(), utf8(kStarted));
    EXPECT_EQ(converterArgs(), (QStringList{"/jpg", "/S", "/R", "/Fact=80",
                                            stagingHost() + "/*.bmp", resultHost()}));
}

// MakeTempo creates the folder but doesn't empty it; that is left to Form_Unload, which isn't
// called here. The *.bmp pattern therefore takes in ancien.bmp too.
TEST_F(Run, OldStagingContentsStayAndAreConvertedAgain) {
    ASSERT_TRUE(QDir().mkpath(stagingHost()));
    {
        QFile old(stagingHost() + "/ancien.bmp");
        // Opening for writing is enough to create the file, and the block closes it before the
        // run.
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    }
    pick(makeFile("Mes documents/nouveau.bmp"));

    logic->Command1_Click();

    EXPECT_EQ(controls.statusText(), utf8(kStarted));
    EXPECT_EQ(stagedNames(), (QStringList{"ancien.bmp", "nouveau.bmp"}));
    EXPECT_EQ(converterArgs(), (QStringList{"/jpg", "/S", "/R", "/Fact=80",
                                            stagingHost() + "/*.bmp", resultHost()}));
    EXPECT_EQ(converterSaw(), (QStringList{"ancien.bmp", "nouveau.bmp"}));
}

// The picked path contains "mes documents" twice, as folder and as file name. Two copies means one
// per file; staging twice would make four.
TEST_F(Run, AFileNamedMesDocumentsStagesTheFolderOnce) {
    makeFile("Mes documents/autre.bmp");
    pick(makeFile("Mes documents/mes documents.bmp"));

    logic->Command1_Click();

    EXPECT_EQ(files->copies, 2);
    EXPECT_EQ(stagedNames(), (QStringList{"autre.bmp", "mes documents.bmp"}));
    EXPECT_EQ(logic->nom, "C:\\WINDOWS\\TEMP\\TEMPO\\MESDOC~1.BMP");
    EXPECT_EQ(converterArgs(), (QStringList{"/jpg", "/S", "/R", "/Fact=80",
                                            stagingHost() + "/*.bmp", resultHost()}));
    EXPECT_EQ(controls.statusText(), utf8(kStarted));
}

}  // namespace
}  // namespace frontend::test
