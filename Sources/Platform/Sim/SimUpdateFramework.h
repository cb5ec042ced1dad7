#pragma once

#include "Platform/UpdateFramework.h"

namespace Platform::Sim {

// A software-update framework on the simulated desktop: absent unless a
// test makes it present. It records the updaters it started; tests answer
// for it by calling the delegate it was given.
class SimUpdateFramework final : public UpdateFramework {
public:
    std::unique_ptr<UpdateController> startUpdater(const QString& feedURL, const QString& publicKey,
                                                   UpdateDelegate& delegate) override;

    bool isPresent() const { return m_present; }
    void setPresent(bool present) { m_present = present; }

    int startCount() const { return m_starts; }
    QString feedURL() const { return m_feedURL; }
    QString publicKey() const { return m_publicKey; }
    // The delegate of the last updater started, or null.
    UpdateDelegate* delegate() const { return m_delegate; }
    int checkCount() const { return *m_checks; }

private:
    class Controller;

    bool m_present = false;
    int m_starts = 0;
    // Shared with the controllers, which may outlive this desktop.
    std::shared_ptr<int> m_checks = std::make_shared<int>(0);
    QString m_feedURL;
    QString m_publicKey;
    UpdateDelegate* m_delegate = nullptr;
};

} // namespace Platform::Sim
