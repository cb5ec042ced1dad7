/*
 * Starts simulated updaters that count check requests and hold two settings in memory. Each start
 * overwrites the recorded feed, key and delegate, while the controllers all add to one check
 * counter shared with the framework, so checkCount() sums over every updater started.
 */
#include "Platform/Sim/SimUpdateFramework.h"

namespace Platform::Sim {

class SimUpdateFramework::Controller final : public UpdateController {
public:
    explicit Controller(std::shared_ptr<int> checks) : m_checks(std::move(checks)) {}
    void checkForUpdates() override { ++*m_checks; }
    bool automaticallyChecksForUpdates() const override { return m_autoCheck; }
    void setAutomaticallyChecksForUpdates(bool on) override { m_autoCheck = on; }
    bool automaticallyDownloadsUpdates() const override { return m_autoDownload; }
    void setAutomaticallyDownloadsUpdates(bool on) override { m_autoDownload = on; }

private:
    std::shared_ptr<int> m_checks;
    bool m_autoCheck = true;
    bool m_autoDownload = false;
};

std::unique_ptr<UpdateController> SimUpdateFramework::startUpdater(const QString& feedURL, const QString& publicKey,
                                                                   UpdateDelegate& delegate) {
    ++m_starts;
    m_feedURL = feedURL;
    m_publicKey = publicKey;
    // Only the address is kept, so the delegate must still exist when a test calls it through
    // delegate().
    m_delegate = &delegate;
    return std::make_unique<Controller>(m_checks);
}

} // namespace Platform::Sim
