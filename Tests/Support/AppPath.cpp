#include "Support/AppPath.h"

const char* appPathBytes() { return ZL_APP_PATH; }
