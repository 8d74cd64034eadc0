#pragma once

#include <QObject>

#include "frontend/view/Form1.h"

namespace frontend::view {

// Decides when the program ends: once the main window has been unloaded, its
// staging clean-up has finished, and no window of the program is visible (an
// About or Help window keeps it running). Emits finished() once then.
class ProgramEnd : public QObject {
    Q_OBJECT
  public:
    explicit ProgramEnd(Form1& window, QObject* parent = nullptr);

  signals:
    void finished();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void checkIfDone();

    Form1& window_;
    bool cleanedUp_ = false;
    bool done_ = false;
};

}  // namespace frontend::view
