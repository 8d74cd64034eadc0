#pragma once

#include <QWidget>
#include <chrono>

#include "convertimg/batch/Progress.h"
#include "convertimg/progress/core/RunTally.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTreeWidget;

namespace convertimg {

// The small window that shows a run to a person who started it from the main
// window: progress bar, current file, counts, "Annuler", then the result folder
// and the failed files. Lives on the GUI thread; WindowProgressSink feeds it.
class ProgressWindow : public QWidget {
    Q_OBJECT

  public:
    struct Options {
        // How long a run in which everything converted stays on screen.
        std::chrono::milliseconds autoCloseDelay{4000};
    };

    explicit ProgressWindow(Options options, QWidget* parent = nullptr);
    explicit ProgressWindow(QWidget* parent = nullptr) : ProgressWindow(Options{}, parent) {}

    const RunTally& tally() const { return tally_; }
    bool batchEnded() const { return batchEnded_; }

  public slots:
    void runStarted(int totalFiles, const QString& resultFolder);
    void fileStarted(const QString& source);
    void fileFinished(const convertimg::FileReport& report);
    void runFinished();
    // The batch function has returned: once the window is closed the program may end.
    void endBatch();

  signals:
    void cancelClicked();
    // Closed by the person or by itself, and the batch has returned.
    void done();
    // Emitted after runFinished() has updated the window.
    void shownFinished();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    QWidget* makeCounts();
    QWidget* makeButtons();
    void showCounts();
    void cancel();
    void openFolder();

    Options options_;
    RunTally tally_;
    bool batchEnded_ = false;
    bool closed_ = false;
    bool cancelling_ = false;

    QLabel* title_;
    QLabel* current_;
    QProgressBar* bar_;
    QLabel* converted_;
    QLabel* skipped_;
    QLabel* failed_;
    QLabel* status_;
    QTreeWidget* failures_;
    QPushButton* cancel_;
    QPushButton* open_;
    QPushButton* close_;
};

}  // namespace convertimg
