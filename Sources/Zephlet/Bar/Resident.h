#pragma once

#include <QString>

// What made the bar coordination look at the focus again.
namespace Resident {
enum class Trigger { toggle, activation, click, poll };

inline QString rawValue(Trigger trigger) {
    switch (trigger) {
    case Trigger::toggle: return QStringLiteral("toggle");
    case Trigger::activation: return QStringLiteral("activation");
    case Trigger::click: return QStringLiteral("click");
    case Trigger::poll: return QStringLiteral("poll");
    }
    return QStringLiteral("toggle");
}
} // namespace Resident
