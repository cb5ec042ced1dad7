#pragma once

#include <QSet>

#include <functional>
#include <memory>

#include "Zephlet/Watch/WatchContracts.h"

// A painter that also hands every translation it paints for the first
// time to `print` ("⌖ " and the text, on one line), then paints through
// the painter it wraps (`--print-result`, for scripted runs).
class PrintedPainting final : public Painting, public CoverPainting {
public:
    PrintedPainting(std::unique_ptr<Painting> inner, std::function<void(const QString&)> print);

    void paint(const QList<Segment>& segments, const QHash<QString, QString>& translations,
               const WatchedWindow& window, const PaintStyle& style) override;
    void hide(const QStringList& ids) override { m_inner->hide(ids); }
    void hideAll() override { m_inner->hideAll(); }
    void move(const WatchedWindow& window) override { m_inner->move(window); }
    void stop() override { m_inner->stop(); }
    void progress(WatchProgress progress, const std::optional<QRectF>& area, const WatchedWindow& window) override {
        m_inner->progress(progress, area, window);
    }
    void marks(const QStringList& pending, const QStringList& unsure, const WatchedWindow& window) override {
        m_inner->marks(pending, unsure, window);
    }
    void cover(const QList<QRectF>& rects, const WatchedWindow& window) override;

    // One line for a terminal: controls and line breaks become spaces.
    static QString line(const QString& text);
    // Writes "⌖ " and the line to the standard output.
    static void toStandardOutput(const QString& text);

private:
    std::unique_ptr<Painting> m_inner;
    std::function<void(const QString&)> m_print;
    QSet<QString> m_printed;
};
