/*
 * Turns failure reasons into their log names and back; fromName searches a table with the names
 * that name() gives, so the two directions share one spelling.
 */
#include "Zephlet/Online/OnlineFailure.h"

#include <array>

namespace OnlineFailures {

namespace {
// A new enum case must be added here as well as in name(), or fromName will not find it.
constexpr std::array<OnlineFailure, 10> kAll = {
    OnlineFailure::offline,   OnlineFailure::timeout,    OnlineFailure::serviceQuota, OnlineFailure::busy,
    OnlineFailure::auth,      OnlineFailure::dailyLimit, OnlineFailure::monthLimit,   OnlineFailure::tooLong,
    OnlineFailure::badOutput, OnlineFailure::other,
};
} // namespace

QString name(OnlineFailure failure) {
    switch (failure) {
    case OnlineFailure::offline: return QStringLiteral("offline");
    case OnlineFailure::timeout: return QStringLiteral("timeout");
    case OnlineFailure::serviceQuota: return QStringLiteral("serviceQuota");
    case OnlineFailure::busy: return QStringLiteral("busy");
    case OnlineFailure::auth: return QStringLiteral("auth");
    case OnlineFailure::dailyLimit: return QStringLiteral("dailyLimit");
    case OnlineFailure::monthLimit: return QStringLiteral("monthLimit");
    case OnlineFailure::tooLong: return QStringLiteral("tooLong");
    case OnlineFailure::badOutput: return QStringLiteral("badOutput");
    case OnlineFailure::other: return QStringLiteral("other");
    }
    // Reached only by a value outside the enum, since each case above returns.
    return QStringLiteral("other");
}

// The match is exact, case included: "busy" is found, "Busy" gives nothing.
std::optional<OnlineFailure> fromName(const QString& text) {
    for (OnlineFailure failure : kAll)
        if (name(failure) == text) return failure;
    return std::nullopt;
}

} // namespace OnlineFailures
