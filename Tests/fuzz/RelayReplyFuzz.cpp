// Feeds arbitrary relay translation replies through everything a reply
// meets before the user sees it: parsing (with the status the relay gave),
// the placeholder restore of the sentence that was sent, the acceptance
// check of the output and the glossary check. Crashes, sanitizer reports and
// broken invariants abort.
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "FuzzSupport.h"
#include "Zephlet/Online/OnlineCheck.h"
#include "Zephlet/Online/OnlineFailure.h"
#include "Zephlet/Online/OnlineTranslation.h"
#include "Zephlet/Online/RelayTranslator.h"
#include "Zephlet/Text/Glossary/GlossaryCheck.h"
#include "Zephlet/Text/PlatformRegex.h"
#include "Zephlet/Text/TranslationText.h"

namespace {

struct Sent {
    QString text, from, to;
};

// Sentences as the input bar sends them: terms the guard protects, glossary
// terms, and plain text.
const Sent kSent[] = {
    {u"把 https://example.com/a?b=1 发给 anna@example.com"_qs, u"zh-Hans"_qs, u"en"_qs},
    {u"Zephlet 的 API 在东京很快"_qs, u"zh-Hans"_qs, u"en"_qs},
    {u"Meet me at 5 Main Street, v2.3.1 is out"_qs, u"en"_qs, u"zh-Hans"_qs},
    {u"こんにちは、@tanaka さん"_qs, u"ja"_qs, u"en"_qs},
    {u"Hola"_qs, u"es"_qs, u"fr"_qs},
};

const int kStatuses[] = {200, 200, 200, 200, 400, 401, 403, 413, 429, 500, 502, 503};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = (FuzzSupport::start(), true);
    (void)ready;
    if (size < 1) return 0;
    const uint8_t pick = data[0];
    const QByteArray body(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const Sent& sent = kSent[(pick & 0x07) % std::size(kSent)];
    const int status = kStatuses[(pick >> 3) % std::size(kStatuses)];

    const OnlineTranslation::Prepared prepared =
        OnlineTranslation::prepare(sent.text, sent.from, sent.to, FuzzSupport::glossary());
    OnlineRequest request;
    request.texts.append(prepared.guard.masked());
    if (pick & 0x80) request.texts.append(u"第二段"_qs); // a batch of two
    request.from = sent.from;
    request.to = sent.to;
    request.isScreen = pick & 0x80;
    request.terms = prepared.hits.terms();

    OnlineResult result;
    try {
        result = RelayTranslator::parse(body, status, request);
    } catch (const OnlineError&) {
        return 0; // a refused reply: the caller falls back
    }
    if (status != 200) FuzzSupport::fail("a reply of another status than 200 was accepted", QString::fromUtf8(body));
    if (result.translations.size() != request.texts.size())
        FuzzSupport::fail("the number of translations differs from the texts sent", QString::fromUtf8(body));

    for (const QString& translation : result.translations) {
        const auto restored = prepared.guard.restore(translation);
        if (!restored) continue;
        for (const auto& slot : prepared.guard.slots())
            if (!restored->contains(PlatformRegex::trimmedEnd(slot.original)))
                FuzzSupport::fail("a restored reply lost a protected term", translation);
        if (!OnlineCheck::acceptable(*restored, sent.text, sent.from, sent.to)) continue;
        (void)GlossaryCheck::outcome(TranslationText::tidy(*restored, sent.to), prepared.hits, sent.to);
    }
    return 0;
}
