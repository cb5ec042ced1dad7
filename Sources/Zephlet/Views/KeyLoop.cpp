#include "Zephlet/Views/KeyLoop.h"

#include <QAbstractItemView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextEdit>
#include <QWidget>

#include <algorithm>

namespace KeyLoop {

QList<int> readingOrder(const QList<QRectF>& frames, bool rightToLeft) {
    QList<int> byHeight(frames.size());
    for (int i = 0; i < frames.size(); ++i)
        byHeight[i] = i;
    std::stable_sort(byHeight.begin(), byHeight.end(),
                     [&](int a, int b) { return frames[a].center().y() < frames[b].center().y(); });
    QList<int> out;
    out.reserve(frames.size());
    auto flush = [&](QList<int>& row) {
        std::stable_sort(row.begin(), row.end(), [&](int a, int b) {
            const qreal xa = frames[a].center().x();
            const qreal xb = frames[b].center().x();
            return rightToLeft ? xa > xb : xa < xb;
        });
        out.append(row);
        row.clear();
    };
    QList<int> row;
    for (int index : byHeight) {
        if (!row.isEmpty() && frames[index].center().y() - frames[row.first()].center().y() >= kRowTolerance) flush(row);
        row.append(index);
    }
    if (!row.isEmpty()) flush(row);
    return out;
}

bool isStop(const QWidget* widget) {
    if (!widget || !(widget->focusPolicy() & Qt::TabFocus) || !widget->isEnabled()) return false;
    if (!widget->isVisibleTo(widget->window()) || widget->isHidden()) return false;
    if (qobject_cast<const QLabel*>(widget) || qobject_cast<const QScrollBar*>(widget)) return false;
    // A scroll area is a stop only when it is the control itself (a text
    // editor, a list); the plain containers around pages are not.
    if (qobject_cast<const QScrollArea*>(widget)) return false;
    if (const QWidget* parent = widget->parentWidget()) {
        if (auto* area = qobject_cast<const QAbstractScrollArea*>(parent); area && area->viewport() == widget)
            return false;
    }
    return true;
}

namespace {

void collect(QWidget* widget, QList<QWidget*>& out) {
    if (widget->isHidden()) return;
    if (isStop(widget)) out.append(widget);
    for (QObject* child : widget->children()) {
        auto* sub = qobject_cast<QWidget*>(child);
        if (sub && !sub->isWindow()) collect(sub, out);
    }
}

QList<QWidget*> ordered(const QList<QWidget*>& widgets, QWidget* window, bool rightToLeft) {
    QList<QRectF> frames;
    frames.reserve(widgets.size());
    for (QWidget* widget : widgets)
        frames.append(QRectF(widget->mapTo(window, QPoint(0, 0)), QSizeF(widget->size())));
    QList<QWidget*> out;
    out.reserve(widgets.size());
    for (int index : readingOrder(frames, rightToLeft))
        out.append(widgets.at(index));
    return out;
}

} // namespace

QList<QWidget*> stops(QWidget* window, QWidget* content) {
    if (!window) return {};
    if (!content) content = window;
    QList<QWidget*> all;
    collect(window, all);
    QList<QWidget*> inside;
    QList<QWidget*> outside;
    for (QWidget* widget : all)
        (widget == content || content->isAncestorOf(widget) ? inside : outside).append(widget);
    const bool rightToLeft = content->layoutDirection() == Qt::RightToLeft;
    return ordered(inside, window, rightToLeft) + ordered(outside, window, rightToLeft);
}

QWidget* step(QWidget* current, QWidget* window, QWidget* content, bool forward) {
    if (!current || !window) return nullptr;
    const QList<QWidget*> loop = stops(window, content);
    qsizetype at = loop.indexOf(current);
    if (at < 0) {
        for (QWidget* owner = current->parentWidget(); owner && at < 0; owner = owner->parentWidget())
            if (owner->focusProxy() == current) at = loop.indexOf(owner);
    }
    if (at < 0) return nullptr;
    const qsizetype n = loop.size();
    return loop.at(forward ? (at + 1) % n : (at + n - 1) % n);
}

} // namespace KeyLoop
