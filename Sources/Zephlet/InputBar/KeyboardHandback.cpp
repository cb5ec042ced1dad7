/*
 * Runs a hand-back as a chain of timed steps, each checked until the window has lost the keyboard
 * or the next way is due. run() creates the shared state and starts with askApp; step() acts,
 * check() judges, and finish() logs and calls done. The chain ends early, without done, when the
 * surface is gone.
 */
#include "Zephlet/InputBar/KeyboardHandback.h"

#include <memory>

#include "Platform/Platform.h"
#include "Zephlet/Core/Log.h"

namespace KeyboardHandback {

QString name(Way way) {
    switch (way) {
    case Way::askApp: return QStringLiteral("askApp");
    case Way::reorderNow: return QStringLiteral("reorderNow");
    case Way::reorder: return QStringLiteral("reorder");
    }
    return QString();
}

namespace {

// One hand-back's shared state; each run keeps its own turn, so several may
// overlap.
struct Run : std::enable_shared_from_this<Run> {
    std::function<Surface*()> surface;
    std::function<void()> askApp;
    std::function<void(Way)> done;
    double start = 0;
    int turn = 0;

    void finish(const QString& by, Way way) {
        Log::event(QStringLiteral("keyboard_back"), {{QStringLiteral("by"), by}, {QStringLiteral("ms"), Log::ms(start)}});
        done(way);
    }

    void checkLater(Way way, int tries) {
        // The pending timer call holds the run alive after run() has returned.
        auto self = shared_from_this();
        Platform::scheduler().after(kCheck, [self, way, tries] { self->check(way, tries); });
    }

    void check(Way way, int tries) {
        Surface* s = surface();
        if (!s) return;
        // Tested before isKey(), because a window hidden by someone else has no keyboard either
        // and would pass for a success of this way.
        if (s->orderOutCount() != turn) return finish(QStringLiteral("hidden"), way);
        if (!s->isKey()) return finish(name(way), way);
        // Four tries for askApp mean checks at about 10, 20, 30 and 40 ms; reorderNow then gets
        // two more.
        if (tries >= 2) return checkLater(way, tries - 1);
        step(way == Way::askApp ? Way::reorderNow : Way::reorder);
    }

    void step(Way way) {
        Surface* s = surface();
        if (!s) return;
        switch (way) {
        case Way::askApp:
            askApp();
            checkLater(Way::askApp, 4);
            return;
        case Way::reorderNow:
            s->orderOutCounted();
            s->orderFrontWithoutKey();
            // Read again after this run's own ordering out, otherwise the next check would report
            // "hidden".
            turn = s->orderOutCount();
            checkLater(Way::reorderNow, 2);
            return;
        case Way::reorder: {
            s->orderOutCounted();
            const int noted = s->orderOutCount();
            auto self = shared_from_this();
            Platform::scheduler().after(kReorderDelay, [self, noted] {
                Surface* later = self->surface();
                if (!later) return;
                // If the window was ordered out again during the delay, it stays hidden. This last
                // way is not checked, and done is called regardless.
                if (later->orderOutCount() == noted) later->orderFrontWithoutKey();
                self->finish(QStringLiteral("reorder"), Way::reorder);
            });
            return;
        }
        }
    }
};

} // namespace

void run(std::function<Surface*()> surface, std::function<void()> askApp, std::function<void(Way)> done) {
    auto r = std::make_shared<Run>();
    r->surface = std::move(surface);
    r->askApp = std::move(askApp);
    r->done = std::move(done);
    Surface* s = r->surface();
    if (!s) return;
    r->start = Platform::clock().monotonic();
    r->turn = s->orderOutCount();
    r->step(Way::askApp);
}

} // namespace KeyboardHandback
