#include "Platform/WindowCapture.h"

namespace Platform {

Task<QImage> NoWindowCapture::snapshot(std::uint32_t) { co_return QImage(); }

} // namespace Platform
