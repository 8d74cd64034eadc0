#pragma once

#include <QButtonGroup>
#include <QHash>
#include <QWidget>
#include <memory>

#include "frontend/core/Form1Controls.h"
#include "frontend/core/Form1Logic.h"
#include "platform/Host.h"
#include "shortnames/ShortNames.h"

namespace frontend::view {

// The main window, built by walking the control table. It shows the settings
// and hands its events to Form1Logic, which reads and sets them through
// Form1Controls. Constructing it loads it: centred on its screen, then the
// logic's Load.
class Form1 : public QWidget, public Form1Controls {
    Q_OBJECT
  public:
    Form1(platform::Host host, shortnames::ShortNames& names, QWidget* parent = nullptr);
    ~Form1() override;

    bool isChecked(const QString& option) const override;
    void check(const QString& option) override;
    int sliderValue() const override;
    void setSliderValue(int value) override;
    QString statusText() const override;
    void setStatusText(const QString& text) override;

    // The widget of a control of the table by name ("Option17"), or nullptr.
    QWidget* control(const QString& name) const;
    Form1Logic& logic() { return *logic_; }
    bool isUnloaded() const { return unloaded_; }

  signals:
    // After the logic's Unload ran (the window is closing).
    void unloaded();

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void buildControls();
    void setTabOrderFromTable();
    void connectButtons();

    QHash<QString, QWidget*> controls_;
    // One exclusive group per container of option buttons.
    QHash<QString, QButtonGroup*> groups_;
    std::unique_ptr<Form1Logic> logic_;
    bool unloaded_ = false;
};

}  // namespace frontend::view
