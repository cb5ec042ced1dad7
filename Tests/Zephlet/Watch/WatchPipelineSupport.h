#pragma once

#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QStringList>

#include <stdexcept>

#include "Foundation/Async.h"
#include "Foundation/Clock.h"
#include "Zephlet/Watch/WatchContracts.h"
#include "Zephlet/Watch/WatchPipeline.h"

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
    // With every paint: the translations and the font size handed over.
    QList<QHash<QString, QString>> translations;
    QList<std::optional<double>> fontSizes;
    // Every marks call: pending and unsure ids.
    QList<std::pair<QStringList, QStringList>> markCalls;

    void paint(const QList<Segment>& segments, const QHash<QString, QString>& t, const WatchedWindow&,
               const PaintStyle& style) override {
        QStringList ids;
        for (const Segment& s : segments)
            ids.append(s.id);
        calls.append("paint " + ids.join(';'));
        paints.append(segments);
        translations.append(t);
        fontSizes.append(style.fontSize);
    }
    // The translations of the latest paint (none before any).
    QHash<QString, QString> painted() const { return translations.isEmpty() ? QHash<QString, QString>{} : translations.last(); }
    void hide(const QStringList& ids) override { calls.append("hide " + ids.join(';')); }
    void hideAll() override { calls.append("hideAll"); }
    void move(const WatchedWindow&) override { calls.append("move"); }
    void stop() override { calls.append("stop"); }
    void progress(WatchProgress p, const std::optional<QRectF>&, const WatchedWindow&) override {
        calls.append(p == WatchProgress::reading ? "progress reading"
                     : p == WatchProgress::translating ? "progress translating"
                                                       : "progress idle");
    }
    void marks(const QStringList& pending, const QStringList& unsure, const WatchedWindow&) override {
        calls.append("marks");
        markCalls.append({pending, unsure});
    }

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

// A translator that answers after a set delay on virtual time and records
// what it was asked. By default every text comes back as "T:" + text; a
// test replaces `answer` or streams some results early.
class ScriptedTranslator {
public:
    struct Call {
        double at = 0;
        QStringList texts;
    };
    struct Stream {
        double after = 0;
        int index = 0;
        QString text;
    };
    QList<Call> calls;
    double delay = 0.2;
    std::function<QList<std::optional<QString>>(const QStringList&)> answer = [](const QStringList& texts) {
        QList<std::optional<QString>> out;
        for (const QString& t : texts)
            out.append("T:" + t);
        return out;
    };
    // Handed to the streaming callback of the next call, then emptied.
    QList<Stream> streams;

    WatchPipeline::Translate function() {
        return [this](QStringList texts, WatchPipeline::Streamed streamed) { return run(texts, streamed); };
    }
    int sent() const {
        int n = 0;
        for (const Call& c : calls)
            n += int(c.texts.size());
        return n;
    }

private:
    Task<QList<std::optional<QString>>> run(QStringList texts, WatchPipeline::Streamed streamed) {
        calls.append({Platform::clock().monotonic(), texts});
        const QList<Stream> early = std::exchange(streams, {});
        double done = 0;
        for (const Stream& s : early) {
            co_await sleepFor(s.after - done);
            done = s.after;
            if (streamed) streamed(s.index, s.text);
        }
        co_await sleepFor(std::max(0.0, delay - done));
        co_return answer(texts);
    }
};
