#pragma once

#include <QString>

// Qt's own texts (standard buttons, the text fields' menu, the names of
// keys) in the interface language, from the system's Qt translations, and
// the direction every window, sheet and alert is laid out in. The interface
// language's are set when the application object is made (the language is
// fixed before it).
namespace QtTexts {

// Loads the language's translations in place of those loaded before and
// lays new windows out in its direction (right to left for Arabic, also
// where the system has no Qt translations for it); false when the system
// has none, and Qt's texts stay English.
bool load(const QString& code);

} // namespace QtTexts
