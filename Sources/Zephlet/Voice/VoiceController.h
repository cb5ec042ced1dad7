#pragma once

#include <QString>

#include <functional>
#include <optional>

class InputModel;

// Push-to-talk dictation into the input bar. Stand-in until voice
// dictation arrives: no recogniser, so a press starts no session.
class VoiceController {
public:
    struct Session {
        enum class Phase { starting, listening, finishing };
        Phase phase = Phase::starting;
        bool releasedEarly = false;
    };

    VoiceController(InputModel* model, std::function<bool()> prepareBar, std::function<bool()> barShown,
                    std::function<void(const QString&)> notice, std::function<void()> keepBar);

    bool held = false;
    int generation = 0;
    std::optional<Session> session;

    void press() { held = true; }
    void finish(Session& s) {
        (void)s;
        session.reset();
    }
    void restoreBase(Session& s) { (void)s; }
    void drop(Session& s) {
        (void)s;
        session.reset();
    }

private:
    [[maybe_unused]] InputModel* m_model;
    std::function<bool()> m_prepareBar;
    std::function<bool()> m_barShown;
    std::function<void(const QString&)> m_notice;
    std::function<void()> m_keepBar;
};
