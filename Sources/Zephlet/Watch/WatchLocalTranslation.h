#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include "Foundation/Async.h"
#include "Zephlet/Text/Glossary/UserGlossary.h"

// Translates a watch batch on the device. Texts are grouped by the language
// the recogniser finds for each; a group whose direction is installed is
// translated in one session with its kept terms and the texts' own "⟦n⟧"
// placeholders protected. Nothing is downloaded or asked of the user: a
// text without a recognised language or an installed direction, or whose
// session failed, comes back absent (the online translation may still
// cover it). Main thread; never fails.
namespace WatchLocalTranslation {

// One result per text, in order.
Task<QList<std::optional<QString>>> translate(QStringList texts, QString target, UserGlossary glossary);

} // namespace WatchLocalTranslation
