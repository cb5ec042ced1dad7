#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

#include "Foundation/Async.h"
#include "Platform/OnDeviceTranslation.h"
#include "Zephlet/Text/Glossary/GlossaryHits.h"
#include "Zephlet/Text/Glossary/GlossaryOutcome.h"
#include "Zephlet/Text/TermGuard.h"

// On-device translation with term protection around it. Callers own the
// translation session (or a function over it) and pass it in; nothing is
// kept between calls. Languages are BCP-47 identifiers. The asynchronous
// functions throw whatever the translation function or the session threw,
// unchanged; every await is sequential.
namespace TranslationText {

// Translates one string on the device.
using Single = std::function<Task<QString>(QString text)>;
// Translates many strings at once: one optional answer per position.
using Batch = std::function<Task<QList<std::optional<QString>>>(QStringList texts)>;

struct Translated {
    QString text; // tidied for the target
    GlossaryOutcome glossary;
};

// Translates one text of the input bar with its glossary hits: kept terms
// protected, fixed translations rewritten where the device applies them
// (Chinese and English), the rest of the glossary reported in the outcome.
// Lost placeholders lead to a second translation without rewrites
// ("glossary_rewrite_fallback"), then to an unprotected one
// ("term_guard_fallback").
Task<Translated> translate(QString text, QString from, QString to, GlossaryHits glossary, Single translate);

// Translates texts already wrapped in guards with one batch request of the
// session; one string per guard, in order.
Task<QStringList> translate(QList<TermGuard> guards, std::shared_ptr<Platform::TranslationSession> session, QString to);
// The same over any batch and single function. A text whose placeholders
// were lost, or that got no usable answer (none, or an empty one), is
// translated again unprotected with `single` ("term_guard_fallback"), one
// at a time, after the batch.
Task<QStringList> translate(QList<TermGuard> guards, QString to, Batch batch, Single single);

// The session's batch translation as a batch function: requests carry
// their position as client identifier, and each answer goes back to the
// position its identifier names.
Batch sessionBatch(std::shared_ptr<Platform::TranslationSession> session);
// The session's single translation as a single function.
Single sessionSingle(std::shared_ptr<Platform::TranslationSession> session);

// Puts the protected terms back into a translation of the guard's masked
// text (not tidied); when placeholders were lost, logs
// "term_guard_fallback" and translates the unprotected text instead.
Task<QString> restore(QString translation, TermGuard guard, std::shared_ptr<Platform::TranslationSession> session);
Task<QString> restore(QString translation, TermGuard guard, Single translate);

// A translation made fit for its target: no single spaces between CJK
// characters, Chinese characters in the target's script.
QString tidy(const QString& text, const QString& target);

// Whether fixed glossary translations can be applied on the device: only
// between Chinese and English.
bool rewritesGlossary(const QString& from, const QString& to);

} // namespace TranslationText
