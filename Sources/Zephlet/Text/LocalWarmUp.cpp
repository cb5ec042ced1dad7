#include "Zephlet/Text/LocalWarmUp.h"

#include <QString>

#include "Foundation/Async.h"
#include "Platform/OnDeviceTranslation.h"
#include "Platform/Platform.h"
#include "Zephlet/Core/Prefs.h"

namespace LocalWarmUp {

namespace {

Task<void> quietly(QString source, QString target) {
    try {
        co_await Platform::translation().prepare(std::move(source), std::move(target));
    } catch (...) {
        // Not installed or not translatable: the translation itself says so.
    }
}

} // namespace

void forScreenText() {
    const Prefs& prefs = Prefs::shared();
    const QString source = prefs.foreignLanguage();
    const QString target = prefs.nativeLanguage();
    if (source.isEmpty() || target.isEmpty() || source == target) return;
    detach(quietly(source, target));
}

} // namespace LocalWarmUp
