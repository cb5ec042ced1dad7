#pragma once

#include <QHash>
#include <QIcon>
#include <QList>
#include <QPixmap>
#include <QUuid>
#include <QWidget>

#include "Zephlet/Core/GlossaryEntry.h"

class GlossaryPageModel;
class QLabel;
class QMenu;
class QVBoxLayout;

// One row of the glossary table: the source term, an arrow, the target
// with its language or the "不翻" tag, and the row menu ("编辑…",
// "删除"). Dimmed past the 200th entry (the translators use no more).
// A row paints its parts itself rather than holding a label per part and
// a tool button: a page of two hundred rows would otherwise be a thousand
// widgets to make, polish, lay out and paint.
class GlossaryRow : public QWidget {
    Q_OBJECT
public:
    // What every row draws alike, made once per table.
    struct Art {
        QPixmap arrow;
        QPixmap more;
        QIcon moreIcon;
        QHash<QString, QString> languageNames;
        QString languageName(const QString& identifier);
        // The menu button's size and icon size as the style makes a raised
        // tool button.
        QSize menuSize;
        QSize menuIconSize;
    };

    GlossaryRow(GlossaryPageModel* model, const GlossaryEntry& entry, bool active, Art& art,
                QWidget* parent = nullptr);

    const GlossaryEntry& entry() const { return m_entry; }
    bool active() const { return m_active; }
    // The row shows another entry, or the same one used or no longer used
    // by the translators; measured and drawn again only when it changed.
    void setEntry(const GlossaryEntry& entry, bool active);
    // Where the row menu's button is drawn.
    QRect menuRect() const;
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

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    void clicked();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    static void askToDelete(GlossaryPageModel* model, const GlossaryEntry& entry);
    void measure();
    // A rectangle of the left-to-right layout where the row's direction
    // puts it.
    QRect placed(const QRect& leftToRight) const;
    void openMenu();
    void setMenuState(bool hovered, bool pressed);

    GlossaryPageModel* m_model;
    GlossaryEntry m_entry;
    bool m_active;
    bool m_highlighted = false;
    Art& m_art;
    // The parts as drawn: elided texts and their places, measured once
    // from the row's fonts.
    QString m_sourceText;
    QString m_targetText;
    QString m_detailText; // the language's name, or the "不翻" tag
    QFont m_captionFont;
    QRect m_sourceRect;
    QRect m_arrowRect;
    QRect m_targetRect;
    QRect m_detailRect;
    int m_height = 0;
    int m_naturalWidth = 0;
    bool m_menuHovered = false;
    bool m_menuPressed = false;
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
    // Brings the rows in line with the model's list, touching only the
    // rows between the unchanged head and tail: a change to one entry of
    // ten thousand costs one row, not ten thousand.
    void sync();
    GlossaryRow* makeRow(const GlossaryEntry& entry, bool active);
    void highlight();
    void scrollToSelection();

    GlossaryPageModel* m_model;
    QVBoxLayout* m_column;
    QList<GlossaryRow*> m_rows;
    QList<GlossaryEntry> m_shown;
    GlossaryRow::Art m_art;
};
