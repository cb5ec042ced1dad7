#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

#include "Zephlet/CaptureView/CaptureTextPageModel.h"

class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

// One paragraph of the text page: its translation (when it has one) over
// its original, both selectable, and a copy button that shows a check mark
// while this row's copy is marked. The context menu copies either text.
// Made afresh whenever the rows change.
class CaptureTextRow final : public QWidget {
public:
    using Copy = std::function<void(const QString& text)>;
    CaptureTextRow(CaptureTextPageModel::Row row, const QString& language, bool draft, bool copied, Copy copy,
                   QWidget* parent = nullptr);

    const CaptureTextPageModel::Row& row() const { return m_row; }
    bool copied() const { return m_copied; }
    void setCopied(bool copied);
    // What the copy button copies: the translation, else the original.
    QString copiedText() const;
    // The context menu's actions (tests trigger them).
    QList<QAction*> menuActions() const { return m_actions; }

private:
    CaptureTextPageModel::Row m_row;
    bool m_copied = false;
    Copy m_copy;
    QToolButton* m_button = nullptr;
    QList<QAction*> m_actions;
};

// A capture's second page: the status line, the paragraphs one under the
// other in a scrolling list, and a bottom bar with the copy-all buttons and
// one message. Without a compositing manager nothing can be translucent,
// so the page is drawn in the window colour.
class CaptureTextPage final : public QWidget {
public:
    explicit CaptureTextPage(CaptureTextPageModel* model, QWidget* parent = nullptr);

    CaptureTextPageModel* model() const { return m_model; }
    QList<CaptureTextRow*> rows() const { return m_rows; }
    QLabel* statusLine() const { return m_status; }
    QLabel* message() const { return m_message; }
    QPushButton* copyAllTranslations() const { return m_copyTranslations; }
    QPushButton* copyAllOriginals() const { return m_copyOriginals; }

private:
    void rebuildRows();
    void refreshStatus();
    void refreshBar();
    void refreshMarks();

    QPointer<CaptureTextPageModel> m_model;
    QLabel* m_status = nullptr;
    QWidget* m_list = nullptr;
    QVBoxLayout* m_listLayout = nullptr;
    QList<CaptureTextRow*> m_rows;
    QPushButton* m_copyTranslations = nullptr;
    QPushButton* m_copyOriginals = nullptr;
    QLabel* m_message = nullptr;
};
