#include "Zephlet/Online/UsageHistoryModel.h"

#include "Zephlet/Core/Prefs.h"
#include "Zephlet/Online/OnlineTranslation.h"
#include "Zephlet/Online/UsageClient.h"

UsageHistoryModel::UsageHistoryModel(std::optional<UsageReply> reply, Fetch fetch, std::function<bool()> allowed,
                                     QObject* parent)
    : QObject(parent), m_reply(std::move(reply)), m_fetch(std::move(fetch)), m_allowed(std::move(allowed)) {}

UsageHistoryModel& UsageHistoryModel::shared() {
    static UsageHistoryModel* model = [] {
        Fetch fetch;
        if (const std::optional<UsageClient> client = UsageClient::fromBundle())
            fetch = [client = *client] { return client.fetch(); };
        return new UsageHistoryModel(std::nullopt, std::move(fetch), [] {
            return OnlineTranslation::shared().hasProvider() && Prefs::shared().onlineTranslation() == true;
        });
    }();
    return *model;
}

void UsageHistoryModel::setSource(Fetch fetch, std::function<bool()> allowed) {
    m_fetch = std::move(fetch);
    m_allowed = std::move(allowed);
}

void UsageHistoryModel::setReply(std::optional<UsageReply> reply) {
    if (reply == m_reply) return;
    m_reply = std::move(reply);
    Q_EMIT replyChanged();
}

Task<void> UsageHistoryModel::refresh() {
    if (!allowed()) {
        setReply(std::nullopt);
        co_return;
    }
    if (!m_fetch) co_return;
    if (m_fetching) {
        m_again = true; // the running refresh fetches once more
        co_return;
    }
    m_fetching = true;
    do {
        m_again = false;
        std::optional<UsageReply> fresh;
        // The function (and whatever it holds) must outlive its fetch, even
        // when the source is replaced meanwhile.
        const Fetch fetch = m_fetch;
        if (!fetch) break;
        try {
            fresh = co_await fetch();
        } catch (...) {
            // A fetch reports its own failures; the figures stay as they were.
        }
        // The user may have switched online translation off while the
        // relay answered: figures fetched then are neither kept nor shown,
        // and nothing more is asked.
        if (!allowed()) {
            setReply(std::nullopt);
            break;
        }
        if (fresh) setReply(std::move(fresh));
    } while (m_again);
    m_again = false;
    m_fetching = false;
}
