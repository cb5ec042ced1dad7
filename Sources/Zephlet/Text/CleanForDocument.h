#pragma once

// The rule lives with the settings store, which needs it for the glossary
// it loads; text code reaches it here.
#include "Zephlet/Core/CleanForDocument.h"
