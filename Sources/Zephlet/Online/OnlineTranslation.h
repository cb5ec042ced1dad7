#pragma once

#include <QString>

#include <functional>
#include <optional>

// The online translation service. Stand-in until it arrives: no online
// provider is configured, so nothing is ever sent and tones do not apply.
class OnlineTranslation {
public:
    static OnlineTranslation& shared();

    // Whether an online provider (the relay) is configured.
    bool hasProvider() const { return m_serviceName.has_value(); }
    // The name of the AI service behind the provider, shown to users;
    // empty without a provider.
    QString serviceName() const { return m_serviceName.value_or(QString()); }

    // Run when the online daily limit refuses a watch's request.
    std::function<void()> onWatchLimit = [] {};

    // Tests: act as if a provider with that service name were configured
    // (none: no provider).
    void setProviderForTesting(std::optional<QString> serviceName) { m_serviceName = std::move(serviceName); }

private:
    std::optional<QString> m_serviceName;
};
