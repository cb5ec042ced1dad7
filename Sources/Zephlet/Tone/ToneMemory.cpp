#include "Zephlet/Tone/ToneMemory.h"

#include <QJsonObject>

#include "Zephlet/Core/BundleInfo.h"
#include "Zephlet/Core/Defaults.h"
#include "Zephlet/Core/Prefs.h"
#include "Zephlet/Keys/Filler.h"

namespace {
const QString kToneByApp = QStringLiteral("toneByApp");

// The stored dictionary, or an empty one when it is missing or holds
// anything but strings (the next choice then replaces it).
QJsonObject storedTones(const Defaults& defaults) {
    const auto dict = defaults.dictionary(kToneByApp);
    if (!dict) return {};
    for (auto it = dict->constBegin(); it != dict->constEnd(); ++it)
        if (!it.value().isString()) return {};
    return *dict;
}
} // namespace

ToneMemory::ToneMemory(Prefs& prefs) : m_prefs(prefs) {}

Tone ToneMemory::tone(const std::optional<QString>& bundleID) const {
    if (!bundleID) return Tone::chat;
    if (Filler::browsers().contains(*bundleID)) {
        if (m_browserPick && m_browserPick->first == *bundleID) return m_browserPick->second;
        return Tone::chat;
    }
    if (const auto stored = m_prefs.tone(*bundleID)) return *stored;
    return Filler::mailApps().contains(*bundleID) ? Tone::business : Tone::chat;
}

void ToneMemory::set(Tone tone, const std::optional<QString>& bundleID) {
    if (!bundleID) return;
    // A choice made while the program itself is in front is not remembered.
    if (*bundleID == BundleInfo::identifier()) return;
    if (Filler::browsers().contains(*bundleID)) {
        m_browserPick = std::make_pair(*bundleID, tone);
        return;
    }
    QJsonObject tones = storedTones(m_prefs.defaults());
    tones.insert(*bundleID, tone.rawValue());
    m_prefs.defaults().set(kToneByApp, tones);
}

void ToneMemory::targetChanged(const std::optional<QString>& bundleID) {
    if (m_browserPick && (!bundleID || *bundleID != m_browserPick->first)) m_browserPick.reset();
}
