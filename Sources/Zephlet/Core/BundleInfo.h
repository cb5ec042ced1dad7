#pragma once

#include <QString>

#include <optional>

// The application's packaging facts (what a bundle's info table holds on
// other systems): relay and feedback endpoints, update feed keys, version
// and identifier. The values are compiled in (the relay URL may be replaced
// through the environment variable ZL_RELAY_URL for development); tests may
// override any key.
namespace BundleInfo {

inline const QString kRelayURL = QStringLiteral("ZephletRelayURL");
inline const QString kFeedbackURL = QStringLiteral("ZephletFeedbackURL");
inline const QString kFeedURL = QStringLiteral("SUFeedURL");
inline const QString kPublicEDKey = QStringLiteral("SUPublicEDKey");
inline const QString kShortVersion = QStringLiteral("CFBundleShortVersionString");
inline const QString kIdentifier = QStringLiteral("CFBundleIdentifier");

// The value of a key, or nothing when the key is absent.
std::optional<QString> value(const QString& key);
// Replaces a key's value (nothing removes it); tests only.
void setOverride(const QString& key, std::optional<QString> value);
void clearOverrides();

inline std::optional<QString> shortVersion() { return value(kShortVersion); }
inline QString identifier() { return value(kIdentifier).value_or(QStringLiteral("com.zephlet.mac")); }

} // namespace BundleInfo
