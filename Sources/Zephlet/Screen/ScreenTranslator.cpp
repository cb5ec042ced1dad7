#include "Zephlet/Screen/ScreenTranslator.h"

ScreenTranslator& ScreenTranslator::shared() {
    static ScreenTranslator instance;
    return instance;
}
