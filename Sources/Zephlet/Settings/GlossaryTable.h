#pragma once

#include <QAccessible>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QPair>
#include <QPixmap>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include "Zephlet/Core/GlossaryEntry.h"

class GlossaryPageModel;
class QLabel;
class QMenu;

// One row of the glossary table: the source term, an arrow, the target
// with its language or the "不翻" tag, and the row menu ("编辑…",
// "删除"). Dimmed past the 200th entry (the translators use no more).
// A row paints its parts itself rather than holding a label per part and
// a tool button: a page of two hundred rows would otherwise be a thousand
// widgets to make, polish, lay out and paint. Every row is as tall as the
// others (`heightIn`), so the table places rows by arithmetic.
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
    // The row menu's "删除", also offered to assistive technology: selects
    // the entry and asks.
    static void askToDelete(GlossaryPageModel* model, const GlossaryEntry& entry);
    // The height of every row drawn in `font`.
    static int heightIn(const QFont& font, const Art& art);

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
//
// The table is as tall as all its rows, but only the rows on the screen
// are widgets: a list of ten thousand entries would otherwise be ten
// thousand widgets for Qt to move at every deletion. The rows follow the
// scrolling of any scroll area above the table; while the table is not
// shown, the first screenful is made, ready for when it is. A row made
// for an entry stays that entry's row while it is on the screen. To
// assistive technology the table is a list of every entry, made or not,
// each an item with its name and the row menu's commands.
class GlossaryTable : public QWidget {
    Q_OBJECT
public:
    explicit GlossaryTable(GlossaryPageModel* model, QWidget* parent = nullptr);
    ~GlossaryTable() override;

    GlossaryPageModel* model() const { return m_model; }
    // The entries shown, in the model's order.
    const QList<GlossaryEntry>& entries() const { return m_shown; }
    // The rows made, top first: `rows().at(k)` shows entry `firstRow() + k`.
    const QList<GlossaryRow*>& rows() const { return m_rows; }
    qsizetype firstRow() const { return m_first; }
    // The row made for the entry with that id, if it is on the screen.
    GlossaryRow* row(const QUuid& id) const;
    // Where an entry's row is, in the table's coordinates.
    QRect rowRect(qsizetype index) const;
    // The place of the entry with that id (its `occurrence`-th, for a
    // file that repeats an id), or -1.
    qsizetype indexOf(const QUuid& id, int occurrence = 0) const;
    // Assistive technology's item for an entry.
    QAccessibleInterface* accessibleItem(qsizetype index);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    using ItemKey = QPair<QUuid, int>; // an id and its occurrence
    void sync();
    void prepareArt();
    // The table's height changed: the boxes above follow.
    void grow();
    // Makes, reuses or removes rows so that those on the screen are the
    // widgets, each placed where its entry is.
    void place();
    // The part of the table not clipped by the widgets above it.
    QRect seenPart() const;
    int headerHeight() const;
    // Follows the moves and resizes of every widget above the table (a
    // scroll area scrolls by moving its content).
    void watchAncestors();
    void highlight();
    void scrollToSelection();
    void buildIndex() const;
    void dropGoneItems();

    GlossaryPageModel* m_model;
    QWidget* m_header;
    QList<GlossaryRow*> m_rows;
    qsizetype m_first = 0;
    QList<GlossaryEntry> m_shown;
    GlossaryRow::Art m_art;
    int m_rowHeight = 0;
    QList<QPointer<QWidget>> m_watched;
    // Entries' places by id, made when assistive technology asks.
    mutable bool m_indexStale = true;
    mutable QHash<QUuid, qsizetype> m_firstIndex;
    mutable QHash<ItemKey, qsizetype> m_repeatIndex;
    mutable QHash<qsizetype, int> m_repeatOccurrence;
    QHash<ItemKey, QAccessible::Id> m_items;
};
