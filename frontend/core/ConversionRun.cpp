#include "frontend/core/CommandBuilder.h"
#include "frontend/core/Form1Logic.h"
#include "frontend/core/Form1Options.h"
#include "frontend/core/FormatTables.h"
#include "frontend/core/StagingPaths.h"
#include "frontend/core/StatusTexts.h"

namespace frontend {

// "Ouvrir". A failing host call is skipped and the run goes on; each status text
// but "Option d'écriture?" ends the run.
void Form1Logic::Command1_Click() {
    host_.files.makeDir(platform::WindowsPath(result));
    nom.clear();
    ReadFilter();
    WriteFormat();
    const QString readExt = readExtension(filec);

    if (gifRuleRefuses(readExt, fiecr)) {
        controls_.setStatusText(statusText(Status::GifRefused, readExt));
        return;
    }

    const platform::PickedFile picked = host_.picker.pickFile(dialogNameFilter(filec));
    if (picked.noWindowsForm) {
        // Nothing is staged for a file that the converter could not be told about.
        controls_.setStatusText(statusText(Status::CannotRun));
        return;
    }
    nom = picked.path.text();
    if (nom.size() <= 6) {
        controls_.setStatusText(statusText(Status::NoFileSelected));
        return;
    }

    const bool singleMode = controls_.isChecked(QString::fromLatin1(kSingleMode));
    bool staged = false;
    if (underProfileFolder(nom)) {
        staged = true;
        if (singleMode) {
            const QString source = nom;
            MakeTempo();
            host_.files.copyFile(platform::WindowsPath(source), platform::WindowsPath(nom),
                                 platform::FileSystem::CaseVariants::Replace);
        } else {
            // The staged path may still read "Mes documents" when the file's own name
            // holds the words; the folder is staged once and the run goes on either way.
            CopyFolderToTempo();
        }
    }

    if (staged) {
        names_.sPath = nom;
        names_.MakeShortPath();
        nom = names_.sPath;
    }

    if (sameFormatRefuses(readExt, fiecr)) {
        controls_.setStatusText(statusText(Status::SameFormat));
        return;
    }

    const std::optional<QStringList> command = buildCommand({
        .chemin = chemin,
        .fiecr = fiecr,
        .dither = controls_.isChecked(QString::fromLatin1(kDitherYes)),
        .quality = controls_.sliderValue(),
        .singleMode = singleMode,
        .nom = nom,
        .filec = filec,
        .result = result,
    });
    if (!command) {
        controls_.setStatusText(statusText(Status::CannotRun));
        return;
    }

    std::unique_ptr<platform::RunningProcess> converter =
        host_.processes.start(platform::WindowsPath(command->first()), command->mid(1));
    if (!converter) {
        controls_.setStatusText(statusText(Status::StartFailed));
        return;
    }
    if (staged) {
        dropEndedConverters();
        stagedConverters_.push_back(std::move(converter));
    }
    controls_.setStatusText(statusText(Status::Started, result));
}

}  // namespace frontend
