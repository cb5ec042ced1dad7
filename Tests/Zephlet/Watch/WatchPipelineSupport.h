#pragma once

#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QStringList>

#include <stdexcept>

#include "Foundation/Async.h"
#include "Foundation/Clock.h"
#include "Zephlet/Watch/WatchContracts.h"

// A reader that answers what the test scripted, after set delays on
// virtual time, and records what it was asked.
class ScriptedReader final : public Reading {
public:
    struct Partial {
        double after = 0;
        QList<Segment> segments;
    };
    struct Script {
        double delay = 0.01;
        QList<Partial> partials;
        QList<Segment> segments;
        bool fail = false;
    };
    struct Call {
        QList<QRectF> changed;
        QDateTime at;
        double startedAt = 0;
        CancelToken token;
    };

    QList<Script> scripts;
    QList<Call> calls;

    Task<QList<Segment>> read(Frame frame, WatchedWindow, std::function<void(const QList<Segment>&)> partial,
                              CancelToken token) override {
        calls.append({frame.changed, frame.at, Platform::clock().monotonic(), token});
        const Script s = scripts.isEmpty() ? Script{} : scripts.takeFirst();
        double done = 0;
        for (const Partial& p : s.partials) {
            co_await sleepFor(p.after - done, token);
            done = p.after;
            partial(p.segments);
        }
        co_await sleepFor(s.delay - done, token);
        if (s.fail) throw std::runtime_error("reader broke");
        co_return s.segments;
    }
};

// Records every call as a line of text: "paint a,b", "hide a", "progress
// reading", ...
class RecordingPainter final : public Painting {
public:
    QStringList calls;
    QList<QList<Segment>> paints;

    void paint(const QList<Segment>& segments, const QHash<QString, QString>&, const WatchedWindow&,
               const PaintStyle&) override {
        QStringList ids;
        for (const Segment& s : segments)
            ids.append(s.id);
        calls.append("paint " + ids.join(';'));
        paints.append(segments);
    }
    void hide(const QStringList& ids) override { calls.append("hide " + ids.join(';')); }
    void hideAll() override { calls.append("hideAll"); }
    void move(const WatchedWindow&) override { calls.append("move"); }
    void stop() override { calls.append("stop"); }
    void progress(WatchProgress p, const std::optional<QRectF>&, const WatchedWindow&) override {
        calls.append(p == WatchProgress::reading ? "progress reading"
                     : p == WatchProgress::translating ? "progress translating"
                                                       : "progress idle");
    }
    void marks(const QStringList&, const QStringList&, const WatchedWindow&) override { calls.append("marks"); }

    QStringList hides() const { return calls.filter(QRegularExpression("^hide ")); }
};

inline Segment segmentAt(const QString& text, const QRectF& frame, bool confident = true) {
    Segment s;
    s.text = text;
    s.frame = frame;
    s.id = Segment::makeID(text, frame);
    s.confident = confident;
    s.lineHeight = frame.height();
    return s;
}
