#include "Zephlet/Keys/KeyTap.h"

#include <pthread.h>

#include "Platform/Platform.h"
#include "Zephlet/Core/Log.h"
#include "Zephlet/Keys/OwnEvent.h"

using Platform::KeyEvent;
using Platform::TapEvent;

std::unique_ptr<KeyTap> KeyTap::make(OnKeyDown onKeyDown) {
    std::unique_ptr<KeyTap> tap(new KeyTap(std::move(onKeyDown)));
    KeyTap* self = tap.get();
    // The tap outlives neither its port nor its thread, so the callback may
    // hold it plainly.
    tap->m_port = Platform::keyEventTaps().makeTap([self](const TapEvent& event) { return self->shouldSwallow(event); });
    if (!tap->m_port) return nullptr;
    tap->m_port->setEnabled(false);
    Platform::KeyEventTapPort* port = tap->m_port.get();
    tap->m_thread = std::thread([port] {
        pthread_setname_np(pthread_self(), "Zephlet.KeyTap");
        port->run();
    });
    return tap;
}

KeyTap::~KeyTap() {
    if (m_port) m_port->stop();
    if (m_thread.joinable()) m_thread.join();
}

void KeyTap::switchOn() {
    {
        std::lock_guard lock(m_wantedLock);
        m_wanted = true;
    }
    m_port->setEnabled(true);
}

void KeyTap::switchOff() {
    {
        std::lock_guard lock(m_wantedLock);
        m_wanted = false;
    }
    m_port->setEnabled(false);
}

bool KeyTap::wanted() const {
    std::lock_guard lock(m_wantedLock);
    return m_wanted;
}

bool KeyTap::isEnabled() const { return m_port->isEnabled(); }

bool KeyTap::shouldSwallow(const TapEvent& event) {
    switch (event.kind) {
    case TapEvent::Kind::disabledByTimeout:
    case TapEvent::Kind::disabledByUserInput:
        if (wanted()) {
            m_port->setEnabled(true);
            const bool byTimeout = event.kind == TapEvent::Kind::disabledByTimeout;
            Log::event(QStringLiteral("keytap_reenabled"),
                       {{QStringLiteral("by"), byTimeout ? QStringLiteral("timeout") : QStringLiteral("input")}});
        }
        return false;
    case TapEvent::Kind::keyDown:
        if (OwnEvent::isOwn(event.key.userData)) return false;
        return m_onKeyDown(event.key);
    }
    return false;
}

bool KeyTap::repostTagged(const KeyEvent& held) {
    KeyEvent copy = held;
    copy.userData = OwnEvent::tag;
    copy.type = KeyEvent::Type::keyDown;
    const bool down = Platform::syntheticKeys().post(copy);
    copy.type = KeyEvent::Type::keyUp;
    const bool up = Platform::syntheticKeys().post(copy);
    return down && up;
}

bool KeyTap::postTaggedKey(std::uint16_t keyCode, std::uint64_t flags) {
    KeyEvent key;
    key.keyCode = keyCode;
    key.flags = flags;
    return repostTagged(key);
}
