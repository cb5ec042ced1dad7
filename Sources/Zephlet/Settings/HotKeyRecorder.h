#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include "Zephlet/Core/HotKey.h"
#include "Zephlet/Settings/HotKeyRecorderModel.h"

class QHBoxLayout;
class QLabel;
class WarningText;

// One key cap: a modifier's symbol over its name, or the key's name, on a
// rounded cap with a thin edge and a crisp shadow line under it.
class KeyCapView : public QWidget {
public:
    explicit KeyCapView(KeyCombo::Cap cap, QWidget* parent = nullptr);
    const KeyCombo::Cap& cap() const { return m_cap; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont symbolFont() const;
    QFont nameFont() const;
    KeyCombo::Cap m_cap;
};

// The control with which the user changes one global hot key: the stored
// combination as key caps (left to right in every interface language), or
// while recording a prompt with an accent border; a warning beside it.
// Recording watches every key press of the program (an application event
// filter) and stops when the program loses the front, the window closes or
// hides, the settings window is about to change tab, the program quits or
// the recorder goes.
class HotKeyRecorder : public QWidget {
public:
    HotKeyRecorder(HotKeyID id, Prefs& prefs, HotKeyRecorderModel::Accept accept = {},
                   HotKeyRecorderModel::Preview initial = {}, QWidget* parent = nullptr);
    ~HotKeyRecorder() override;

    HotKeyRecorderModel& model() const { return *m_model; }
    QAbstractButton* button() const { return m_button; }
    WarningText* warning() const { return m_warning; }
    // The caps shown (none while recording).
    QList<KeyCapView*> caps() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();
    void follow();

    HotKeyRecorderModel* m_model;
    WarningText* m_warning;
    QAbstractButton* m_button;
    QWidget* m_capsRow;
    QHBoxLayout* m_capsLayout;
    QLabel* m_prompt;
    QPointer<QWidget> m_watchedWindow;
    bool m_filtering = false;
};
