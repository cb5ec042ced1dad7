#include "Zephlet/Core/Termination.h"

#include <QCoreApplication>

#include <atomic>

namespace Termination {

namespace {
std::atomic<Handler> gHandler{nullptr};
} // namespace

void setHandler(Handler handler) { gHandler.store(handler); }

void request() {
    if (const Handler handler = gHandler.load())
        handler();
    else
        QCoreApplication::exit(0);
}

} // namespace Termination
