#pragma once

#include <QString>

#include <optional>

// The application's packaging facts (what a bundle's info table holds on
// other systems): relay and feedback endpoints, update feed keys, version
// and identifier. The values are compiled in (the relay and feedback URLs
// may be replaced through the environment variables ZL_RELAY_URL and
// ZL_FEEDBACK_URL for development); tests may override any key.
namespace BundleInfo {

inline const QString kRelayURL = QStringLiteral("ZephletRelayURL");
inline const QString kFeedbackURL = QStringLiteral("ZephletFeedbackURL");
inline const QString kFeedURL = QStringLiteral("SUFeedURL");
inline const QString kPublicEDKey = QStringLiteral("SUPublicEDKey");
inline const QString kShortVersion = QStringLiteral("CFBundleShortVersionString");
inline const QString kIdentifier = QStringLiteral("CFBundleIdentifier");
inline const QString kVersion = QStringLiteral("CFBundleVersion");
// Where feedback goes by mail when it cannot go to the feedback endpoint:
// the support address, and a web-mail compose page whose address ends with
// its recipient parameter, with the service's name for the button.
inline const QString kSupportEmail = QStringLiteral("ZephletSupportEmail");
inline const QString kMailComposeURL = QStringLiteral("ZephletMailComposeURL");
inline const QString kMailComposeName = QStringLiteral("ZephletMailComposeName");

// The value of a key, or nothing when the key is absent.
std::optional<QString> value(const QString& key);
// Replaces a key's value (nothing removes it); tests only.
void setOverride(const QString& key, std::optional<QString> value);
void clearOverrides();

inline std::optional<QString> shortVersion() { return value(kShortVersion); }
inline QString identifier() { return value(kIdentifier).value_or(QStringLiteral("com.zephlet.mac")); }

} // namespace BundleInfo
