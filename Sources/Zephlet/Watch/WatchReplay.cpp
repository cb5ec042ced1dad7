#include "Zephlet/Watch/WatchReplay.h"

#include <QElapsedTimer>
#include <QThread>

#include "Foundation/Clock.h"
#include "Foundation/SerialQueue.h"
#include "Zephlet/Watch/WatchLocalTranslation.h"
#include "Zephlet/Watch/WatchPipeline.h"

namespace {

QString rectText(const QRectF& r) {
    return QStringLiteral("%1,%2,%3,%4").arg(r.x(), 0, 'f', 1).arg(r.y(), 0, 'f', 1).arg(r.width(), 0, 'f', 1).arg(r.height(), 0, 'f', 1);
}

} // namespace

struct WatchReplay::Translating {
    int outstanding = 0;
    QHash<QString, qint64> ms;
};

// Hands reads to the real reader and notes what each was asked to read.
class WatchReplay::Recorder final : public Reading {
public:
    explicit Recorder(Reading& inner) : m_inner(inner) {}
    Task<QList<Segment>> read(Frame frame, WatchedWindow window, std::function<void(const QList<Segment>&)> partial,
                              CancelToken token) override {
        asked.append(frame.changed);
        return m_inner.read(std::move(frame), std::move(window), std::move(partial), std::move(token));
    }
    QList<QList<QRectF>> asked;

private:
    Reading& m_inner;
};

class WatchReplay::Printer final : public Painting {
public:
    std::function<void(const QString&)>* line = nullptr;
    WatchPipeline* pipeline = nullptr;
    std::shared_ptr<Translating> translating;
    // The translation last reported per source text (a scroll moves a
    // segment to a new id, not to a new translation).
    QHash<QString, QString> reported;
    void say(const QString& text) {
        if (line && *line) (*line)(text);
    }
    void paint(const QList<Segment>& segments, const QHash<QString, QString>& translations, const WatchedWindow&,
               const PaintStyle&) override {
        say(QStringLiteral("paint %1 segments").arg(segments.size()));
        for (const Segment& s : segments)
            say(QStringLiteral("  %1\t%2\t%3")
                    .arg(rectText(s.frame), s.confident ? QStringLiteral("confident") : QStringLiteral("unsure"),
                         s.text));
        for (const Segment& s : segments) {
            const QString t = translations.value(s.id);
            if (t.isEmpty() || reported.value(s.text) == t) continue;
            reported.insert(s.text, t);
            const QString key = s.translationKey();
            const QDateTime seen = pipeline->recognizedAt.value(key);
            const double after = seen.isValid() ? seen.msecsTo(Platform::clock().now()) / 1000.0 : 0;
            const bool online = pipeline->cache.contains(key);
            say(QStringLiteral("painted: %1 → %2 (%3 s after recognition, %4)")
                    .arg(s.text, t, QString::number(after, 'f', 2),
                         online ? QStringLiteral("online")
                                : QStringLiteral("on-device %1 ms").arg(translating->ms.value(key))));
        }
    }
    void hide(const QStringList& ids) override { say(QStringLiteral("hide ") + ids.join(QStringLiteral(" ; "))); }
    void hideAll() override { say(QStringLiteral("hide all")); }
    void move(const WatchedWindow&) override { say(QStringLiteral("move")); }
    void stop() override { say(QStringLiteral("stop")); }
    void progress(WatchProgress p, const std::optional<QRectF>&, const WatchedWindow&) override {
        say(QStringLiteral("progress ") + (p == WatchProgress::reading       ? QStringLiteral("reading")
                                           : p == WatchProgress::translating ? QStringLiteral("translating")
                                                                             : QStringLiteral("idle")));
    }
    void marks(const QStringList&, const QStringList&, const WatchedWindow&) override {}
};

WatchReplay::WatchReplay(Reading& reader, const QSize& pixelSize, double scale, const WatchSelection& selection,
                         Clock clock)
    : m_reader(std::make_unique<Recorder>(reader)), m_painter(std::make_unique<Printer>()),
      m_sink(scale, 1, QSizeF(pixelSize) / scale), m_clock(std::move(clock)),
      m_translating(std::make_shared<Translating>()) {
    m_painter->line = &onLine;
    m_painter->translating = m_translating;
    m_pipeline = std::make_shared<WatchPipeline>(*m_reader, *m_painter);
    m_painter->pipeline = m_pipeline.get();
    m_window.pid = 1;
    m_window.windowID = 1;
    m_window.frame = QRectF(QPointF(0, 0), QSizeF(pixelSize) / scale);
    m_window.appName = QStringLiteral("replay");
    m_window.selection = selection;
}

WatchReplay::~WatchReplay() {
    m_pipeline->reset(std::nullopt);
    pass(1);
}

const QList<QList<QRectF>>& WatchReplay::reads() const { return m_reader->asked; }

void WatchReplay::pass(double seconds) {
    const double step = 0.01;
    for (double t = 0; t < seconds - 1e-9; t += step) {
        m_clock.advance(step);
        if (m_clock.settleWorkers) m_clock.settleWorkers();
        m_pipeline->areaQueue->drain(30);
        m_clock.advance(0);
        // The engine works on the wall clock: virtual time waits for it.
        QElapsedTimer wall;
        wall.start();
        while (m_translating->outstanding > 0 && wall.elapsed() < 60000) {
            QThread::msleep(1);
            m_clock.advance(0);
        }
    }
}

namespace {

Task<QList<std::optional<QString>>> onDevice(std::shared_ptr<WatchReplay::Translating> state, QStringList texts,
                                             QString target) {
    ++state->outstanding;
    QElapsedTimer wall;
    wall.start();
    QList<std::optional<QString>> out;
    try {
        out = co_await WatchLocalTranslation::translate(texts, target, {});
    } catch (...) {
        // Nothing translated.
    }
    for (const QString& t : texts)
        state->ms.insert(t, wall.elapsed());
    --state->outstanding;
    co_return out;
}

} // namespace

void WatchReplay::translateOnDevice(const QString& target) {
    m_pipeline->nativeLanguage = [target] { return target; };
    m_pipeline->translate = [](QStringList texts, WatchPipeline::Streamed) -> Task<QList<std::optional<QString>>> {
        co_return QList<std::optional<QString>>(texts.size());
    };
    const auto state = m_translating;
    m_pipeline->translateLocally = [state, target](QStringList texts, WatchPipeline::Streamed) {
        return onDevice(state, texts, target);
    };
}

bool WatchReplay::feed(const QImage& picture) {
    // The session starts with the first picture, so its first lines reach
    // whoever set onLine after construction.
    if (!m_pipeline->window) m_pipeline->reset(m_window);
    QImage keep;
    const BgraView view = BgraView::of(picture, keep);
    const auto frame = m_sink.process(view, m_now);
    m_now += 0.25;
    if (frame) m_pipeline->frameArrived(*frame, m_window);
    pass(0.25);
    return frame.has_value();
}

void WatchReplay::finish(double limit) {
    for (double t = 0; t < limit; t += 0.25) {
        if (!m_pipeline->readingNow && m_pipeline->pendingChanged.isEmpty()) break;
        pass(0.25);
    }
}
