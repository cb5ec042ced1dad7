#pragma once

#include <QWidget>

class LocalPackModel;
class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;

// The on-device language-pack row: checking, installed, a download
// button (or, while installing, a busy line), unsupported; where no
// package service answers, the command that installs the packages with a
// copy button. Follows its model.
class LocalPackRow : public QWidget {
public:
    LocalPackRow(LocalPackModel* model, QWidget* parent = nullptr);

    // What the row shows, for tests: "checking", "installed",
    // "downloading", "download", "command", "unsupported".
    QString shown() const;
    QPushButton* downloadButton() const { return m_download; }
    QString command() const;

private:
    void follow();

    LocalPackModel* m_model;
    QStackedWidget* m_content;
    QWidget* m_checking;
    QLabel* m_installed;
    QWidget* m_downloading;
    QPushButton* m_download;
    QWidget* m_manual;
    QLabel* m_command;
    QLabel* m_unsupported;
    QLabel* m_note;
};
