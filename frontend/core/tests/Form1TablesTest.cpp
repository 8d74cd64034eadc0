// Every button of the read and write groups to the value the run works with.
#include <gtest/gtest.h>

#include "frontend/core/Form1Logic.h"
#include "frontend/core/tests/PlainControls.h"

namespace frontend {
namespace {

// ReadFilter and WriteFormat never reach the host: one that refuses everything.
class NoFiles : public platform::FileSystem {
  public:
    using Path = platform::WindowsPath;
    bool makeDir(const Path&) override { return false; }
    bool removeDir(const Path&) override { return false; }
    bool deleteMatching(const Path&) override { return false; }
    bool copyFile(const Path&, const Path&, CaseVariants) override { return false; }
    QStringList listMatching(const Path&) override { return {}; }
};
class NoProcesses : public platform::ProcessStarter {
  public:
    std::unique_ptr<platform::RunningProcess> start(const platform::WindowsPath&,
                                                    const QStringList&) override {
        return nullptr;
    }
};
class NoPicker : public platform::FilePicker {
  public:
    platform::PickedFile pickFile(const QString&) override { return {}; }
};

// GoogleTest builds a new fixture for each test, so the checked buttons, filec and fiecr of one
// case cannot leak into the next. Members are initialised in declaration order, which is why
// logic, built from the others, has to stay last.
class Form1Tables : public ::testing::Test {
  protected:
    NoFiles files;
    NoProcesses processes;
    NoPicker picker;
    test::PlainControls controls;
    shortnames::ShortNames names;
    Form1Logic logic{controls,
                     platform::Host{files, processes, picker, platform::WindowsPath("C:\\Prog")},
                     names};
};

struct ButtonCase {
    const char* option;
    const char* value;
};

// GoogleTest finds this overload through the namespace of ButtonCase, so it must stay beside the
// struct. Without it a failing case would be printed as raw bytes.
void PrintTo(const ButtonCase& c, std::ostream* out) {
    *out << c.option << " -> " << c.value;
}

class ReadButtons : public Form1Tables, public ::testing::WithParamInterface<ButtonCase> {};

TEST_P(ReadButtons, GiveTheirFilter) {
    // Checking only marks the button in the controls; filec changes when ReadFilter looks at them.
    controls.check(GetParam().option);
    logic.ReadFilter();
    EXPECT_EQ(logic.filec, GetParam().value);
}

// The last argument names each case after its button, as in
// Table/ReadButtons.GiveTheirFilter/Option4. GoogleTest requires such names to be unique, so an
// option may be listed only once.
INSTANTIATE_TEST_SUITE_P(
    Table, ReadButtons,
    ::testing::Values(ButtonCase{"Option1", "Bmp|*.bmp"}, ButtonCase{"Option4", "Pcx|*.pcx"},
                      ButtonCase{"Option5", "Tga|*.tga"}, ButtonCase{"Option6", "Gif|*.gif"},
                      ButtonCase{"Option7", "Jpg|*.jpg"}, ButtonCase{"Option8", "Tif|*.tif"},
                      ButtonCase{"Option9", "Png|*.png"}),
    [](const auto& info) { return std::string(info.param.option); });

class WriteButtons : public Form1Tables, public ::testing::WithParamInterface<ButtonCase> {};

TEST_P(WriteButtons, GiveTheirToken) {
    // The marker text shows that WriteFormat leaves the status line alone when it finds a button
    // selected.
    controls.setStatusText("avant");
    controls.check(GetParam().option);
    logic.WriteFormat();
    EXPECT_EQ(logic.fiecr, GetParam().value);
    EXPECT_EQ(controls.statusText(), "avant");
}

// A token is not always a file extension: Option18 gives "tiff" where the read filter of Option8
// says "tif", and Option14 and Option15 give two different tga tokens.
INSTANTIATE_TEST_SUITE_P(
    Table, WriteButtons,
    ::testing::Values(ButtonCase{"Option10", "bmp"}, ButtonCase{"Option13", "pcx"},
                      ButtonCase{"Option14", "tga"}, ButtonCase{"Option15", "tgaRle"},
                      ButtonCase{"Option16", "gif"}, ButtonCase{"Option17", "jpg"},
                      ButtonCase{"Option18", "tiff"}, ButtonCase{"Option19", "tifPck"},
                      ButtonCase{"Option20", "tifLZW"}, ButtonCase{"Option22", "png"}),
    [](const auto& info) { return std::string(info.param.option); });

TEST_F(Form1Tables, NoReadButtonKeepsThePreviousFilter) {
    controls.check("Option7");
    logic.ReadFilter();
    // With the group emptied, the second ReadFilter finds no button and must leave filec as the
    // first call set it.
    controls.clearGroupOf("Option7");
    logic.ReadFilter();
    EXPECT_EQ(logic.filec, "Jpg|*.jpg");
}

// Unlike the read side, an empty write group also puts a question in the status line, while fiecr
// stays at "tifLZW" from the first call.
TEST_F(Form1Tables, NoWriteButtonAsksForOneAndKeepsTheToken) {
    controls.check("Option20");
    logic.WriteFormat();
    controls.clearGroupOf("Option20");
    logic.WriteFormat();
    EXPECT_EQ(logic.fiecr, "tifLZW");
    EXPECT_EQ(controls.statusText(), QString::fromUtf8("Option d'écriture?"));
}

// Both strings start empty and stay so, because only ReadFilter and WriteFormat carry a selection
// over to the logic.
TEST_F(Form1Tables, ClickingOptionsChangesNothingUntilTheRun) {
    controls.setStatusText("avant");
    controls.check("Option9");
    controls.check("Option22");
    EXPECT_EQ(logic.filec, "");
    EXPECT_EQ(logic.fiecr, "");
    EXPECT_EQ(controls.statusText(), "avant");
}

}  // namespace
}  // namespace frontend
