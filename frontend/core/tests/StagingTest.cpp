// Where a picked file lands in the staging folder, drive roots included.
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "frontend/core/tests/WindowOnDrive.h"

namespace frontend::test {
namespace {

// nom is the picked path given to MakeTempo, and staged is what the same member must hold
// afterwards. The other two are the folder and name pieces cut from it.
struct TempoCase {
    const char* nom;
    const char* sDirectory;
    const char* nomfi;
    const char* staged;
};

void PrintTo(const TempoCase& c, std::ostream* out) {
    *out << c.nom;
}

class MakeTempo : public WindowOnDrive, public ::testing::WithParamInterface<TempoCase> {};

// The cut is at the last backslash: "D:\Photos\Mon image.bmp" gives "D:\Photos" and "\Mon
// image.bmp". The name keeps its leading backslash. None of these picked files is created, so only
// the paths and the folder are checked.
TEST_P(MakeTempo, PointsNomAtThePickedFilesPlaceInTheStagingFolder) {
    // Loading comes first because it sets tempora, the staging path the result is built on.
    logic->Form_Load();
    logic->nom = QString::fromUtf8(GetParam().nom);
    logic->MakeTempo();
    EXPECT_EQ(logic->sDirectory, QString::fromUtf8(GetParam().sDirectory));
    EXPECT_EQ(logic->nomfi, QString::fromUtf8(GetParam().nomfi));
    EXPECT_EQ(logic->nom, QString::fromUtf8(GetParam().staged));
    EXPECT_TRUE(QFileInfo(stagingHost()).isDir());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MakeTempo,
    ::testing::Values(
        TempoCase{"D:\\Photos\\Mon image.bmp", "D:\\Photos", "\\Mon image.bmp",
                  "C:\\Windows\\Temp\\Tempo\\Mon image.bmp"},
        TempoCase{"Z:\\home\\ana\\Mes documents\\été\\x.y.png", "Z:\\home\\ana\\Mes documents\\été",
                  "\\x.y.png", "C:\\Windows\\Temp\\Tempo\\x.y.png"},
        // A drive root keeps its backslash; the copy still goes inside.
        TempoCase{"D:\\a.bmp", "D:\\", "\\a.bmp", "C:\\Windows\\Temp\\Tempo\\a.bmp"}));

class StagingAtDriveRoot : public WindowOnDrive,
                           public ::testing::WithParamInterface<bool /*single*/> {};

TEST_P(StagingAtDriveRoot, CopiesIntoTheStagingFolder) {
    logic->Form_Load();
    const bool single = GetParam();
    if (single) {
        controls.check("Option23");
    }
    // The second picture tells the modes apart: with Option23 only the picked file is staged,
    // otherwise every bmp beside it is too.
    for (const char* name : {"Mes documents photo.bmp", "zz.bmp"}) {
        QFile file(drives->driveCRoot() + u'/' + QString::fromUtf8(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // The answer is already in Windows form, so it skips pick, which would convert a host path.
    picker.answers << "C:\\Mes documents photo.bmp";

    logic->Command1_Click();

    const QStringList expected = single ? QStringList{"Mes documents photo.bmp"}
                                        : QStringList{"Mes documents photo.bmp", "zz.bmp"};
    EXPECT_EQ(stagedNames(), expected);
    EXPECT_FALSE(QFileInfo::exists(driveC("Windows/TempoMes documents photo.bmp")));
    // The short form drops the spaces, keeps six letters and adds a number, so "Mes documents
    // photo.bmp" becomes MESDOC~1.BMP. It names the picked file in both modes.
    EXPECT_EQ(logic->nom, "C:\\WINDOWS\\TEMP\\TEMPO\\MESDOC~1.BMP");
    const std::optional<QStringList> args = converterArgs();
    ASSERT_TRUE(args.has_value());
    // The converter gets the long host path, not the short one in nom: the single copy, or a
    // wildcard over the staging folder.
    EXPECT_EQ(args->value(4), stagingHost() + (single ? "/Mes documents photo.bmp" : "/*.bmp"));
    EXPECT_EQ(controls.statusText(), QString::fromUtf8("Résultat en C:\\Windows\\Temp\\Pelvar"));
}

INSTANTIATE_TEST_SUITE_P(Modes, StagingAtDriveRoot, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Single" : "Folder"; });

}  // namespace
}  // namespace frontend::test
