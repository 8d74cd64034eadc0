/*
 * Shows a batch's progress in a Qt window and tells its owner when the window is no longer needed.
 * The run is reported by calls in order: runStarted, then fileStarted and fileFinished for the
 * files, then runFinished. They feed one tally, from which showCounts rewrites the counters and
 * the bar. The window's closing and the batch's end may come in either order, and done is emitted
 * once both have happened. Like other Qt widget code, all this belongs on the GUI thread.
 */
#include "convertimg/progress/view/ProgressWindow.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>

#include "convertimg/core/PrintableName.h"
#include "convertimg/progress/core/ProgressText.h"
#include "viewkit/view/AccessibleControl.h"
#include "viewkit/view/CommandButton.h"
#include "viewkit/view/ControlLook.h"

namespace convertimg {

namespace {

QString fromUtf8(const std::string& text) {
    return QString::fromStdString(text);
}

// Names and reasons as every output shows them: no control character.
QString shown(const std::string& text) {
    return fromUtf8(printableName(text));
}

// For display only: shown() may change characters of the name, so openFolder starts from the raw
// folder in the tally instead.
QString nativePath(const std::string& path) {
    return QDir::toNativeSeparators(shown(path));
}

QFont captionFont(double points) {
    return viewkit::fontFor({.family = "MS Sans Serif", .points = points, .bold = true}, QFont());
}

// The object name is what the window's style sheet selects, as "#status" does. The label starts
// without a parent and gets one, which then owns it, when its layout takes it in.
QLabel* makeLabel(const QString& text, const char* name, double points = 9.75) {
    auto* label = new QLabel(text);
    label->setObjectName(name);
    label->setFont(captionFont(points));
    return label;
}

QPushButton* makeButton(const QString& text, const char* name) {
    auto* button = new viewkit::CommandButton(text);
    button->setObjectName(name);
    button->setFont(captionFont(9.75));
    return button;
}

// Rows as high as their wrapped text: the tree asks a delegate for each row's
// height without telling it the column's width, which is the header's.
class WrappingDelegate : public QStyledItemDelegate {
  public:
    // The view is also the Qt parent that deletes the delegate, so the reference needs no
    // ownership of its own.
    explicit WrappingDelegate(QTreeView& view) : QStyledItemDelegate(&view), view_(view) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem wrapped = option;
        // Fills in the text and font of this index; the option as passed carries no text to
        // measure.
        initStyleOption(&wrapped, index);
        const int margin = 2 * (view_.style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1);
        // With a frame margin of 2 in the style, margin is 2 * (2 + 1) = 6, so a column of 330
        // wraps its text at 324. The floor of 1 keeps the width positive when the column is
        // dragged narrower than the margin.
        const int width = std::max(view_.header()->sectionSize(index.column()) - margin, 1);
        const QRect text = wrapped.fontMetrics.boundingRect(
            QRect(0, 0, width, std::numeric_limits<int>::max()), Qt::TextWordWrap, wrapped.text);
        const QSize plain = QStyledItemDelegate::sizeHint(option, index);
        // The taller of the two wins: a one-line text keeps the ordinary row height, a wrapped one
        // gets its measured height plus the margin.
        return {plain.width(), std::max(plain.height(), text.height() + margin)};
    }

  private:
    QTreeView& view_;
};

}  // namespace

ProgressWindow::ProgressWindow(Options options, QWidget* parent)
    : QWidget(parent), options_(options) {
    setObjectName("ProgressWindow");
    setWindowTitle("Conversion en cours");
    setStyleSheet(
        "#ProgressWindow { background: #C0C0FF; }"
        "#status { background: #FFFF00; color: #FF0000; border: 1px solid #808080; padding: 3px; }"
        "#failures { background: #FFFFFF; }");
    // Without this attribute a QWidget subclass does not paint the background its style sheet
    // gives it.
    setAttribute(Qt::WA_StyledBackground);

    title_ = makeLabel("Conversion des images", "title", 12);
    current_ = makeLabel("Fichier en cours :", "current");
    bar_ = new QProgressBar;
    bar_->setObjectName("progress");
    bar_->setFormat("%v / %m");
    bar_->setRange(0, 1);
    bar_->setValue(0);
    status_ = makeLabel("Conversion en cours…", "status");
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    status_->setWordWrap(true);
    failures_ = new QTreeWidget;
    failures_->setObjectName("failures");
    failures_->setHeaderLabels({"Fichier en échec", "Raison"});
    failures_->setRootIsDecorated(false);
    // A reason is read whole: long ones wrap within their column.
    failures_->setWordWrap(true);
    failures_->setUniformRowHeights(false);
    failures_->setItemDelegate(new WrappingDelegate(*failures_));
    // A new column width changes where texts wrap, so the rows are laid out again to ask the
    // delegate for fresh heights.
    connect(failures_->header(), &QHeaderView::sectionResized, failures_,
            [tree = failures_] { tree->doItemsLayout(); });
    failures_->header()->setSectionResizeMode(0, QHeaderView::Interactive);
    failures_->setColumnWidth(0, 330);
    failures_->setMinimumHeight(110);
    // Hidden until the first failure, so that the initial height taken from sizeHint() below
    // leaves no room for an empty list.
    failures_->hide();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title_);
    layout->addWidget(current_);
    layout->addWidget(bar_);
    layout->addWidget(makeCounts());
    layout->addWidget(failures_, 1);
    layout->addWidget(status_);
    layout->addWidget(makeButtons());
    resize(680, sizeHint().height());

    // Read as a frame named by its title, not as a plain widget.
    viewkit::setAccessibleRole(*this, QAccessible::Window);
    setAccessibleDescription("L'avancement de la conversion des images");
    bar_->setAccessibleName("Fichiers traités");
    failures_->setAccessibleName("Fichiers en échec");
    failures_->setAccessibleDescription("Chaque fichier qui n'a pas pu être converti, et pourquoi");
    status_->setAccessibleDescription("Où vont les résultats");
}

// Must be called after bar_ exists, since showCounts writes to the bar as well as to the three
// labels made here.
QWidget* ProgressWindow::makeCounts() {
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    converted_ = makeLabel({}, "converted");
    skipped_ = makeLabel({}, "skipped");
    failed_ = makeLabel({}, "failed");
    row->addWidget(converted_);
    row->addWidget(skipped_);
    row->addWidget(failed_);
    showCounts();
    return box;
}

// "Annuler" and "Fermer" share one place: the first shows during the run, and runFinished swaps
// them.
QWidget* ProgressWindow::makeButtons() {
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    cancel_ = makeButton("Annuler", "cancel");
    open_ = makeButton("Ouvrir le dossier", "openFolder");
    close_ = makeButton("Fermer", "close");
    cancel_->setAccessibleDescription("Arrêter après les fichiers en cours");
    open_->setAccessibleDescription("Ouvrir le dossier des résultats");
    close_->setAccessibleDescription("Fermer la fenêtre");
    open_->setEnabled(false);
    close_->hide();
    row->addWidget(open_);
    row->addStretch(1);
    row->addWidget(cancel_);
    row->addWidget(close_);
    connect(cancel_, &QPushButton::clicked, this, &ProgressWindow::cancel);
    connect(open_, &QPushButton::clicked, this, &ProgressWindow::openFolder);
    connect(close_, &QPushButton::clicked, this, &QWidget::close);
    return box;
}

void ProgressWindow::showCounts() {
    converted_->setText(QString("Convertis : %1").arg(tally_.converted));
    skipped_->setText(QString("Ignorés : %1").arg(tally_.skipped));
    failed_->setText(QString("En échec : %1").arg(tally_.failed));
    // A range of 0 to 0 would turn the bar into Qt's busy animation, so an empty or not yet
    // started run gets 0 to 1. With a total of 4 and 3 files done, the bar reads "3 / 4".
    bar_->setRange(0, tally_.total > 0 ? tally_.total : 1);
    bar_->setValue(tally_.done());
}

void ProgressWindow::runStarted(int totalFiles, const QString& resultFolder) {
    tally_.start(totalFiles, resultFolder.toStdString());
    open_->setEnabled(!resultFolder.isEmpty());
    showCounts();
}

void ProgressWindow::fileStarted(const QString& source) {
    tally_.fileStarted(source.toStdString());
    current_->setText("Fichier en cours : " + shown(baseName(tally_.current)));
}

void ProgressWindow::fileFinished(const FileReport& report) {
    tally_.fileFinished(report);
    if (report.outcome == Outcome::Failed) {
        auto* item = new QTreeWidgetItem({nativePath(report.source), shown(report.reason)});
        // The tooltips give the texts in full even where a column is too narrow for them.
        item->setToolTip(0, item->text(0));
        item->setToolTip(1, item->text(1));
        failures_->addTopLevelItem(item);
        // True for the first failure only. isHidden() tells whether the list itself was hidden,
        // even if the window is not on screen yet.
        if (failures_->isHidden()) {
            failures_->show();
            // Measured after show(), so the hint counts the list. qMax lets the window grow but
            // never shrinks one the user has enlarged.
            resize(width(), qMax(height(), sizeHint().height()));
        }
    }
    showCounts();
}

void ProgressWindow::runFinished() {
    // Comes first, because the titles, the counts and the decision to close below are all read
    // from the finished tally.
    tally_.finish();
    showCounts();
    const bool stopped = tally_.stopped();
    setWindowTitle(stopped ? "Conversion annulée" : "Conversion terminée");
    title_->setText(stopped ? "Conversion annulée" : "Conversion terminée");
    current_->setText(fromUtf8(formatCounts(tally_)));
    status_->setText("Résultat en " + nativePath(tally_.resultFolder));
    cancel_->hide();
    close_->show();
    close_->setFocus();
    // After a failure or a stop the window waits for the user. Passing this as the timer's context
    // drops the call if the window is destroyed before the delay ends.
    if (tally_.allGood()) {
        QTimer::singleShot(options_.autoCloseDelay, this, &QWidget::close);
    }
    emit shownFinished();
}

void ProgressWindow::endBatch() {
    batchEnded_ = true;
    // The window was closed first. Closed at 2 files of 4, it sets closed_ without emitting done,
    // which then comes from here when the batch ends.
    if (closed_) {
        emit done();
    }
}

void ProgressWindow::cancel() {
    // Reached from the button and from closeEvent. "Annuler" followed by Escape comes here twice,
    // but cancelClicked is emitted once.
    if (cancelling_ || tally_.ended) {
        return;
    }
    cancelling_ = true;
    cancel_->setEnabled(false);
    status_->setText("Arrêt après les fichiers en cours…");
    emit cancelClicked();
}

void ProgressWindow::openFolder() {
    if (tally_.resultFolder.empty()) {
        return;
    }
    // A relative folder is the program's own current folder's, not the file manager's.
    QDesktopServices::openUrl(
        QUrl::fromLocalFile(QFileInfo(fromUtf8(tally_.resultFolder)).absoluteFilePath()));
}

void ProgressWindow::keyPressEvent(QKeyEvent* event) {
    // Escape closes the window as "Fermer" does; during the run closing also
    // stops it, as "Annuler" does.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // Goes through closeEvent, which holds the rules for stopping the run and for done.
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ProgressWindow::closeEvent(QCloseEvent* event) {
    // Closing while files are converted stops the run as "Annuler" does; the
    // program then ends when the files in progress are done.
    if (!tally_.ended) {
        cancel();
    }
    closed_ = true;
    event->accept();
    // Read after cancel(), so a batch that ends during that call is noticed here: endBatch would
    // have found closed_ still false and emitted nothing.
    if (batchEnded_) {
        emit done();
    }
}

}  // namespace convertimg
