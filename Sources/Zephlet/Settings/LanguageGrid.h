#pragma once

#include <QAbstractButton>
#include <QFont>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

#include "Zephlet/Text/LanguageOptions.h"

// One language in the grid: a check mark when it is the current choice,
// the name, the online-only tag; hovered and selected backgrounds.
class LanguageCell : public QAbstractButton {
public:
    LanguageCell(LanguageOption option, bool target, bool selected, int width, QWidget* parent = nullptr);
    const LanguageOption& option() const { return m_option; }
    bool selected() const { return m_selected; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    LanguageOption m_option;
    bool m_target;
    bool m_selected;
    int m_width;
    bool m_hovered = false;
};

// The pop-up grid of every offered language under a heading; choosing a
// cell calls `choose` with its identifier.
class LanguageGrid : public QWidget {
public:
    // One width for every cell: the widest name (semibold, so widths do not
    // change with the choice) plus the online-only tag, plus 36, within
    // 130 to 250.
    static int cellWidth(const QList<LanguageOption>& entries, bool target, const QFont& base);
    // 4, 3 or 2 columns as the usable screen width allows (4 without one).
    static int columns(int cellWidth, std::optional<int> maxWidth);
    // The online-only tag's text.
    static QString onlineOnlyTag();

    // `languages` in menu order; a source grid ("auto" offered) puts
    // automatic detection first.
    LanguageGrid(const QString& title, bool includeAuto, QList<LanguageOption> languages, const QString& selection,
                 std::optional<int> maxWidth, std::function<void(const QString&)> choose, QWidget* parent = nullptr);

    // "--language-grid [source|target]": the grid of every offered
    // language in a window of its own, saved as "language-grid" in a
    // snapshot run.
    static void preview(bool target);

    QList<LanguageCell*> cells() const { return m_cells; }
    int columnCount() const { return m_columns; }

private:
    QList<LanguageCell*> m_cells;
    int m_columns = 4;
};
