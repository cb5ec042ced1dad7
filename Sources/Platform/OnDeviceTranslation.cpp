#include "Platform/OnDeviceTranslation.h"

namespace Platform {

Task<void> OnDeviceTranslation::prepare(QString source, QString target) {
    // The session keeps what it needs; this object is not touched after the
    // first suspension.
    auto prepared = session(std::move(source), std::move(target));
    co_await prepared->prepareTranslation();
}

} // namespace Platform
