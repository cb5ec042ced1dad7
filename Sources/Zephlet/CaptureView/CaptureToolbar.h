#pragma once

#include <QLabel>
#include <QList>
#include <QSet>
#include <QWidget>

#include <array>
#include <functional>
#include <map>
#include <optional>

#include "Foundation/Scheduler.h"
#include "Zephlet/CaptureView/Annotation.h"

// The small dark bar beside a settled selection: annotation tools, extract
// text, translate, copy, save, pin, cancel and done, with a status text
// and spinner at its left end. It decides nothing: it reports clicks and
// hovers, and is told which buttons are on and which are disabled. Its
// frame is placed by its owner; it sizes itself (40 points high).
class CaptureToolbar final : public QWidget {
public:
    enum class Item { rectangle, ellipse, arrow, pen, mosaic, annotateText, undo, text, translate, copy, save, pin, cancel, done };
    static constexpr std::array<Item, 14> kItems = {Item::rectangle, Item::ellipse, Item::arrow, Item::pen, Item::mosaic,
                                                    Item::annotateText, Item::undo, Item::text, Item::translate,
                                                    Item::copy, Item::save, Item::pin, Item::cancel, Item::done};
    static QString caseName(Item item);
    static QString symbol(Item item);
    // The title in the interface language (tip, accessible name, the done
    // button's text).
    static QString title(Item item);
    static std::optional<AnnotationTool> tool(Item item);
    static Item forTool(AnnotationTool tool);
    static QList<Item> annotationItems();

    explicit CaptureToolbar(bool annotations, QWidget* parent = nullptr);
    ~CaptureToolbar() override;

    std::function<void(Item)> onAction = [](Item) {};
    std::function<void(std::optional<Item>)> onHover = [](std::optional<Item>) {};

    const QList<QList<Item>>& groups() const { return m_groups; }
    const QSet<Item>& selected() const { return m_selected; }
    void setSelected(const QSet<Item>& items);
    const QSet<Item>& disabled() const { return m_disabled; }
    void setDisabled(const QSet<Item>& items);
    void setStatus(const std::optional<QString>& text, bool busy);
    std::optional<QString> status() const;
    bool busy() const;
    // The button's frame in the toolbar's coordinates (Qt's, y down).
    std::optional<QRect> buttonFrame(Item item) const;
    QWidget* button(Item item) const;
    int separatorCount() const { return int(m_separators.size()); }
    // The label's width as laid out (0 while hidden).
    int statusWidth() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void layoutItems();

    QList<QList<Item>> m_groups;
    std::map<Item, QWidget*> m_buttons;
    QList<QWidget*> m_separators;
    QLabel* m_statusLabel = nullptr;
    QWidget* m_spinner = nullptr;
    Platform::TimerHandle m_spin;
    QSet<Item> m_selected;
    QSet<Item> m_disabled;
};

// The hover tip naming a toolbar button; never takes the mouse.
class CaptureTip final : public QWidget {
public:
    explicit CaptureTip(QWidget* parent = nullptr);
    // Places the tip next to `anchor` inside `bounds`, away from `avoiding`
    // when it can, and shows it. Rectangles in the parent's coordinates,
    // y up (as the selection view's).
    void show(const QString& text, const QRectF& anchor, const QRectF& bounds, const std::optional<QRectF>& avoiding);
    // Where the tip of that size goes (y up).
    static QRectF place(const QSizeF& size, const QRectF& anchor, const QRectF& bounds,
                        const std::optional<QRectF>& avoiding);
    QLabel* label() const { return m_label; }
    // The last placement, y up.
    QRectF placed() const { return m_placed; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_label;
    QRectF m_placed;
};

inline size_t qHash(CaptureToolbar::Item item, size_t seed = 0) { return ::qHash(int(item), seed); }
