#pragma once

#include <QList>
#include <QString>

// Why the tone chosen for the current text did not take effect. The first
// five mean the on-device translation stood in for the online one (no
// network, the usage limit reached, the text too long, the reply too late,
// an online failure); alreadyTarget: the text was already in the target
// language and goes in as typed; listening: dictation runs and the
// on-device translation is used meanwhile; direct: the online provider in
// use takes no tone.
class ToneOff {
public:
    enum Value : quint8 { offline, quota, tooLong, slow, error, alreadyTarget, listening, direct };

    constexpr ToneOff(Value value) noexcept : m_value(value) {}
    constexpr operator Value() const noexcept { return m_value; }

    static const QList<ToneOff>& allCases();

    // The localised explanation (table "Tone").
    QString message() const;

private:
    Value m_value;
};
