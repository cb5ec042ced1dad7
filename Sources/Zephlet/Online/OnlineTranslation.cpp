#include "Zephlet/Online/OnlineTranslation.h"

OnlineTranslation& OnlineTranslation::shared() {
    static OnlineTranslation instance;
    return instance;
}
