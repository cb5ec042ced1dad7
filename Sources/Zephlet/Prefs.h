#pragma once

// Interim: the settings issue builds the real settings store here.
#include <QObject>
#include <optional>

#include "Zephlet/HotKey.h"

class Defaults;

struct BarSpot {
    double dx = 0;
    double dy = 0;
    bool operator==(const BarSpot&) const = default;
};

class Prefs : public QObject {
public:
    explicit Prefs(Defaults& defaults);
    static Prefs& shared();

    KeyCombo inputBarHotKey() const { return {17, 4096, QStringLiteral("T")}; }
    KeyCombo screenHotKey() const { return {1, 4096, QStringLiteral("S")}; }
    KeyCombo watchHotKey() const { return {3, 4096, QStringLiteral("F")}; }
    KeyCombo voiceHotKey() const { return {9, 4096, QStringLiteral("V")}; }
    KeyCombo toneHotKey() const { return {17, 4608, QStringLiteral("T")}; }
    bool watchEnabled() const { return m_watch; }
    void setWatchEnabled(bool on) { m_watch = on; }
    bool voiceEnabled() const { return m_voice; }
    void setVoiceEnabled(bool on) { m_voice = on; }
    bool toneHotKeyEnabled() const { return true; }
    bool onboardingCompleted() const { return m_onboarded; }
    void setOnboardingCompleted(bool on) { m_onboarded = on; }
    std::optional<bool> onlineTranslation() const { return m_online; }
    void setOnlineTranslation(std::optional<bool> on) { m_online = on; }
    void setBarSpot(std::optional<BarSpot>, std::optional<QString>) {}

    Defaults& defaults() const { return m_defaults; }

private:
    Defaults& m_defaults;
    bool m_watch = true;
    bool m_voice = true;
    bool m_onboarded = false;
    std::optional<bool> m_online;
};
