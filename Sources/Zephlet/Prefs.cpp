#include "Zephlet/Prefs.h"

#include "Zephlet/Defaults.h"

Prefs::Prefs(Defaults& defaults) : m_defaults(defaults) {}

Prefs& Prefs::shared() {
    static Prefs instance(Defaults::standard());
    return instance;
}
