#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>
#include <vector>

#include "frontend/core/Form1Controls.h"
#include "platform/Host.h"
#include "shortnames/ShortNames.h"

namespace frontend {

// The main window's behaviour, free of widgets: the view hands it its events and
// the logic reads and sets the controls through Form1Controls.
//
// Status box: Form_Load writes "Résultat en " followed by `result`
// (Résultat en C:\Windows\Temp\Pelvar) into Text1, so the view needs no initial
// text of its own; the folder the old caption named is never written to.
//
// Closing: call Form_Unload() when the window closes. When converters started on
// staged copies are still running, the clean-up waits for them (polling on the
// event loop) and cleanupPending() is true until then: keep the event loop
// running until cleanupFinished() arrives. Connect to cleanupFinished() before
// calling Form_Unload(): it is emitted from inside the call when nothing waits.
class Form1Logic : public QObject {
    Q_OBJECT
  public:
    Form1Logic(Form1Controls& controls, platform::Host host, shortnames::ShortNames& names,
               QObject* parent = nullptr);
    ~Form1Logic() override;

    void Form_Load();       // the folders, the default options, the slider, the result folder
    void Command1_Click();  // the conversion run ("Ouvrir")
    void Form_Unload();     // staging clean-up, now or once staged converters have ended
    bool cleanupPending() const;

  signals:
    void cleanupFinished();  // emitted when a deferred (or immediate) clean-up is done

  public:
    // The window's state, under its own names (Windows-form paths).
    QString result, nom, filec, fiecr, chemin, tempora, nomfi, sDirectory, sfile;

    void ReadFilter();         // filec from the read group; unchanged when none is checked
    void WriteFormat();        // fiecr from the write group; "Option d'écriture?" when none
    void MakeTempo();          // creates tempora and points nom at the picked file's place there
    void CopyFolderToTempo();  // MakeTempo, then copies the folder's files of the read format

  private:
    void cleanStagingFolder();
    void pollStagedConverters();
    void dropEndedConverters();

    Form1Controls& controls_;
    platform::Host host_;
    shortnames::ShortNames& names_;
    // Converters started on staged copies: the staging folder is kept while they run.
    std::vector<std::unique_ptr<platform::RunningProcess>> stagedConverters_;
    QTimer cleanupTimer_;
    bool cleanupPending_ = false;
};

}  // namespace frontend
