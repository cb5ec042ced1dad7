#pragma once

#include <QHashFunctions>
#include <QString>

#include <exception>
#include <optional>

#include "Foundation/Errors.h"

// Why an online call failed. The case name is the text form in logs.
enum class OnlineFailure {
    offline,      // no network (no connection, lost connection, host not found, ...)
    timeout,      // the call took longer than its time-out or deadline
    serviceQuota, // the relay's own AI service has paused
    busy,         // the relay is overloaded or failing
    auth,         // the online service is not set up
    dailyLimit,   // today's allowance of this device is used up
    monthLimit,   // the monthly and today's reduced allowance are used up
    tooLong,      // the request is too large for the relay
    badOutput,    // the reply cannot be used
    other,
};

inline size_t qHash(OnlineFailure failure, size_t seed = 0) { return qHash(static_cast<int>(failure), seed); }

namespace OnlineFailures {
QString name(OnlineFailure failure);
std::optional<OnlineFailure> fromName(const QString& name);
} // namespace OnlineFailures

// An online call that failed with a known reason (what online calls throw).
struct OnlineError : std::exception {
    explicit OnlineError(OnlineFailure f) : failure(f) {}
    const char* what() const noexcept override { return "online failure"; }
    OnlineFailure failure;
};

// A transfer error of the network layer, by URL-loading code.
struct URLError : std::exception {
    explicit URLError(DomainError e) : error(std::move(e)) {}
    const char* what() const noexcept override { return "network error"; }
    DomainError error;
};

// The URL-loading error codes the program produces (kURLErrorDomain).
namespace URLErrorCode {
constexpr qint64 unknown = -1;
constexpr qint64 cancelled = -999;
constexpr qint64 badURL = -1000;
constexpr qint64 timedOut = -1001;
constexpr qint64 unsupportedURL = -1002;
constexpr qint64 cannotFindHost = -1003;
constexpr qint64 cannotConnectToHost = -1004;
constexpr qint64 networkConnectionLost = -1005;
constexpr qint64 dnsLookupFailed = -1006;
constexpr qint64 httpTooManyRedirects = -1007;
constexpr qint64 resourceUnavailable = -1008;
constexpr qint64 notConnectedToInternet = -1009;
constexpr qint64 badServerResponse = -1011;
constexpr qint64 userAuthenticationRequired = -1013;
constexpr qint64 internationalRoamingOff = -1018;
constexpr qint64 dataNotAllowed = -1020;
constexpr qint64 secureConnectionRequired = -1022;
constexpr qint64 secureConnectionFailed = -1200;
constexpr qint64 serverCertificateUntrusted = -1202;
} // namespace URLErrorCode
