#pragma once

#include <QObject>

#include <functional>
#include <optional>

#include "Foundation/Async.h"
#include "Zephlet/Online/UsageReply.h"

// The latest usage reply of the relay, shared by every view of the usage
// figures. A refresh asks the relay again, never two requests at once: a
// burst of refreshes during a fetch costs one more fetch. Main thread.
class UsageHistoryModel : public QObject {
    Q_OBJECT
public:
    using Fetch = std::function<Task<std::optional<UsageReply>>()>;

    // `fetch` may be empty (no relay configured); `allowed` says whether
    // usage may be shown at all.
    UsageHistoryModel(std::optional<UsageReply> reply, Fetch fetch, std::function<bool()> allowed,
                      QObject* parent = nullptr);

    // Fetches through the relay's usage client; allowed while there is an
    // online provider and online translation is on.
    static UsageHistoryModel& shared();

    const std::optional<UsageReply>& reply() const { return m_reply; }
    bool fetching() const { return m_fetching; }
    // Whether usage may be shown now.
    bool allowed() const { return m_allowed && m_allowed(); }

    // Brings the reply up to date: none while usage is not allowed (a reply
    // that arrives after usage stopped being allowed is dropped); a failed
    // fetch keeps the last reply.
    Task<void> refresh();

    // Replaces how the figures are fetched and whether they may be shown
    // (the debug switch "--usage-reply" and tests).
    void setSource(Fetch fetch, std::function<bool()> allowed);

Q_SIGNALS:
    void replyChanged();

private:
    void setReply(std::optional<UsageReply> reply);

    std::optional<UsageReply> m_reply;
    Fetch m_fetch;
    bool m_fetching = false;
    bool m_again = false;
    std::function<bool()> m_allowed;
};
