#pragma once

#include <QWidget>

#include "Zephlet/Settings/SettingsDeps.h"

class Prefs;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSlider;
class WarningText;

// The keep-alive switch ("open at login"): shows the agent's state as read
// back from the service manager, so a refused change springs back, with
// the error under it.
class LaunchAtLoginToggle : public QWidget {
public:
    LaunchAtLoginToggle(SettingsDeps deps, QWidget* parent = nullptr);
    QCheckBox* toggle() const { return m_switch; }
    WarningText* error() const { return m_error; }
    // The user flipped the switch.
    void set(bool on);
    // Reads the state again.
    void reread();

protected:
    void showEvent(QShowEvent* event) override;

private:
    SettingsDeps m_deps;
    QCheckBox* m_switch;
    WarningText* m_error;
};

// How long the input bar stays after a fill: a slider over the allowed
// times, the time shown beside it and the ends under it.
class FillLingerRow : public QWidget {
public:
    FillLingerRow(Prefs& prefs, QWidget* parent = nullptr);
    QSlider* slider() const { return m_slider; }
    QLabel* value() const { return m_value; }

private:
    void follow();
    Prefs& m_prefs;
    QSlider* m_slider;
    QLabel* m_value;
};

// The general tab: launch at login, the fill-linger time, the interface
// language (a change relaunches the program in it), the usage statistics
// switch (only with a statistics endpoint), feedback, and the
// acknowledgements under the section. No update rows: no update framework
// runs on this desktop.
class GeneralPage : public QWidget {
public:
    GeneralPage(Prefs& prefs, SettingsDeps deps, QWidget* parent = nullptr);

    LaunchAtLoginToggle* launchAtLogin() const { return m_launch; }
    FillLingerRow* fillLinger() const { return m_linger; }
    QComboBox* languagePicker() const { return m_language; }
    QLabel* restartNote() const { return m_restart; }
    QCheckBox* analyticsSwitch() const { return m_analytics; }
    QPushButton* feedbackButton() const { return m_feedback; }
    QPushButton* acknowledgementsButton() const { return m_acknowledgements; }

private:
    void follow();
    void pick(int index);

    Prefs& m_prefs;
    SettingsDeps m_deps;
    LaunchAtLoginToggle* m_launch;
    FillLingerRow* m_linger;
    QComboBox* m_language;
    QLabel* m_restart;
    QCheckBox* m_analytics = nullptr;
    QPushButton* m_feedback;
    QPushButton* m_acknowledgements;
};
