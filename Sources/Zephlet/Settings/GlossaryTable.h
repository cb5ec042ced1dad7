#pragma once

#include <QHash>
#include <QList>
#include <QPixmap>
#include <QUuid>
#include <QWidget>

#include "Zephlet/Core/GlossaryEntry.h"

class GlossaryPageModel;
class QLabel;
class QMenu;
class QToolButton;
class QVBoxLayout;

// One row of the glossary table: the source term, an arrow, the target
// with its language or the "不翻" tag, and the row menu ("编辑…",
// "删除"). Dimmed past the 200th entry (the translators use no more).
class GlossaryRow : public QWidget {
    Q_OBJECT
public:
    // What every row draws alike, made once per table.
    struct Art {
        QPixmap arrow;
        QPixmap more;
        QHash<QString, QString> languageNames;
        QString languageName(const QString& identifier);
    };

    GlossaryRow(GlossaryPageModel* model, const GlossaryEntry& entry, bool active, Art& art,
                QWidget* parent = nullptr);

    const GlossaryEntry& entry() const { return m_entry; }
    bool active() const { return m_active; }
    QToolButton* menuButton() const { return m_menu; }
    // The row menu: "编辑…" and "删除".
    QMenu* makeMenu();
    void setHighlighted(bool highlighted);
    bool highlighted() const { return m_highlighted; }
    // The row menu's commands, also offered to assistive technology.
    void edit();
    void askToDelete();
    // Whether the model's selection is this row's entry (with or without
    // the focus on the table).
    bool isSelected() const;
    // Rows answer assistive technology with their own interface (once per
    // program).
    static void installAccessibility();

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    static void askToDelete(GlossaryPageModel* model, const GlossaryEntry& entry);

    GlossaryPageModel* m_model;
    GlossaryEntry m_entry;
    bool m_active;
    bool m_highlighted = false;
    QToolButton* m_menu;
};

// The keyboard-driven table of the glossary: it takes the focus (an entry
// is selected as it does), Up and Down move the selection, Return opens
// the selected entry, Delete asks to delete it. The selection shows only
// while the table has the focus. Follows its model.
class GlossaryTable : public QWidget {
    Q_OBJECT
public:
    explicit GlossaryTable(GlossaryPageModel* model, QWidget* parent = nullptr);

    const QList<GlossaryRow*>& rows() const { return m_rows; }
    GlossaryRow* row(const QUuid& id) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void rebuild();
    void highlight();
    void scrollToSelection();

    GlossaryPageModel* m_model;
    QVBoxLayout* m_column;
    QList<GlossaryRow*> m_rows;
    QList<GlossaryEntry> m_shown;
    GlossaryRow::Art m_art;
};
