#include "frontend/core/Form1Logic.h"

#include "frontend/core/Form1Options.h"
#include "frontend/core/FormatTables.h"
#include "frontend/core/StatusTexts.h"

namespace frontend {

namespace {
// How often a deferred clean-up looks at the converters it waits for.
constexpr int kCleanupPollMs = 200;
}  // namespace

Form1Logic::Form1Logic(Form1Controls& controls, platform::Host host, shortnames::ShortNames& names,
                       QObject* parent)
    : QObject(parent), controls_(controls), host_(std::move(host)), names_(names) {
    cleanupTimer_.setInterval(kCleanupPollMs);
    connect(&cleanupTimer_, &QTimer::timeout, this, &Form1Logic::pollStagedConverters);
}

Form1Logic::~Form1Logic() = default;

void Form1Logic::Form_Load() {
    chemin = host_.programFolder.text();
    tempora = QString::fromLatin1(kStagingFolder);
    result = QString::fromLatin1(kResultFolder);
    // The status box names the folder the results really go to.
    controls_.setStatusText(statusText(Status::Started, result));
    for (const char* option : kDefaultOptions) {
        controls_.check(QString::fromLatin1(option));
    }
    controls_.setSliderValue(kDefaultQuality);
    host_.files.makeDir(platform::WindowsPath(result));  // an existing folder is no error
}

void Form1Logic::ReadFilter() {
    for (const ReadRow& row : kReadTable) {
        if (controls_.isChecked(QString::fromLatin1(row.option))) {
            filec = QString::fromLatin1(row.filec);
            return;
        }
    }
}

void Form1Logic::WriteFormat() {
    for (const WriteRow& row : kWriteTable) {
        if (controls_.isChecked(QString::fromLatin1(row.option))) {
            fiecr = QString::fromLatin1(row.fiecr);
            return;
        }
    }
    controls_.setStatusText(statusText(Status::NoWriteOption));
}

bool Form1Logic::cleanupPending() const {
    return cleanupPending_;
}

void Form1Logic::Form_Unload() {
    if (cleanupPending_) {
        return;
    }
    dropEndedConverters();
    if (!stagedConverters_.empty()) {
        // Deleting the copies now would pull the inputs from under those converters.
        cleanupPending_ = true;
        cleanupTimer_.start();
        return;
    }
    cleanStagingFolder();
    emit cleanupFinished();
}

void Form1Logic::pollStagedConverters() {
    dropEndedConverters();
    if (!stagedConverters_.empty()) {
        return;
    }
    cleanupTimer_.stop();
    cleanStagingFolder();
    cleanupPending_ = false;
    emit cleanupFinished();
}

void Form1Logic::dropEndedConverters() {
    std::erase_if(stagedConverters_, [](const std::unique_ptr<platform::RunningProcess>& process) {
        return !process->isRunning();
    });
}

void Form1Logic::cleanStagingFolder() {
    // Each step may fail (a read-only copy, a folder never made): skipped silently.
    host_.files.deleteMatching(platform::WindowsPath(tempora + QStringLiteral("\\*.*")));
    host_.files.removeDir(platform::WindowsPath(tempora));
}

}  // namespace frontend
