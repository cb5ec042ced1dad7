#include "Platform/Linux/QtNetworkPath.h"

#include <QNetworkInformation>

namespace Platform::Linux {

void QtNetworkPath::start(std::function<void(bool satisfied)> update) {
    if (!QNetworkInformation::instance() && !QNetworkInformation::loadDefaultBackend()) return;
    QNetworkInformation* info = QNetworkInformation::instance();
    if (!info || !info->supports(QNetworkInformation::Feature::Reachability)) return;
    auto report = [update](QNetworkInformation::Reachability reachability) {
        if (reachability == QNetworkInformation::Reachability::Unknown) return;
        update(reachability != QNetworkInformation::Reachability::Disconnected);
    };
    QObject::connect(info, &QNetworkInformation::reachabilityChanged, info, report);
    report(info->reachability());
}

} // namespace Platform::Linux
