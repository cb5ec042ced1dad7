// Feeds arbitrary source/translation pairs through guard and restore, the
// glossary matcher and the text tidy. Crashes, sanitizer reports and broken
// invariants abort.
#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "Zephlet/Text/Glossary/UserGlossary.h"
#include "Zephlet/Text/PlatformRegex.h"
#include "Zephlet/Text/TermGuard.h"
#include "Zephlet/Text/TextRecognizer.h"

namespace {

[[noreturn]] void fail(const char* what, const QString& a, const QString& b) {
    std::fprintf(stderr, "invariant broken: %s\n  source: %s\n  other: %s\n", what, qPrintable(a), qPrintable(b));
    std::abort();
}

// A pattern that failed to compile shows only as a warning; here it is a
// failure.
void strictMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
    std::fprintf(stderr, "%s\n", qPrintable(message));
    if (type != QtDebugMsg && type != QtInfoMsg) std::abort();
}

const UserGlossary& glossary() {
    static const UserGlossary g = [] {
        QList<GlossaryEntry> entries;
        auto add = [&](const char16_t* source, std::optional<QString> target, std::optional<QString> language) {
            entries.append({QUuid::createUuid(), QString::fromUtf16(source), target, language, QDateTime()});
        };
        add(u"Zephlet", std::nullopt, std::nullopt);
        add(u"API", u"接口"_qs, u"zh-Hans"_qs);
        add(u"东京", u"Tokyo"_qs, u"en"_qs);
        add(u"e-mail", u"邮件"_qs, u"zh"_qs);
        add(u"拍下按钮", std::nullopt, std::nullopt);
        return UserGlossary(entries);
    }();
    return g;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool handlerInstalled = (qInstallMessageHandler(strictMessages), true);
    (void)handlerInstalled;
    if (size < 2) return 0;
    const uint8_t flags = data[0], more = data[1];
    data += 2;
    size -= 2;
    // Text as UTF-8, or as raw UTF-16 (unpaired surrogates included).
    QString all = (flags & 0x80) ? QString(reinterpret_cast<const QChar*>(data), qsizetype(size / 2))
                                 : QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype split = all.indexOf(QChar(0));
    const QString source = split < 0 ? all : all.left(split);
    const QString translation = split < 0 ? QString() : all.mid(split + 1);

    static const QStringList languages = {u"zh-Hans"_qs, u"en"_qs, u"ja"_qs, u"fr"_qs, u"und"_qs, u"zh-TW"_qs};
    const QString from = languages[(more & 0x07) % languages.size()];
    const QString to = languages[((more >> 3) & 0x07) % languages.size()];
    const auto style = TermGuard::allStyles()[flags & 0x07];
    const auto scope = (flags & 0x08) ? TermGuard::Scope::privacy : TermGuard::Scope::full;
    const bool caller = flags & 0x10;

    // The glossary's kept terms and, between Chinese and English, its fixed
    // translations, as the on-device path hands them over.
    QList<TermGuard::Range> keeping;
    TermGuard::Rewriting rewriting;
    if (flags & 0x20) {
        const GlossaryHits hits = glossary().hits(source, to, TermGuard::privacyRanges(source));
        for (const auto& m : hits.keeps)
            keeping.append(m.range);
        for (const auto& m : hits.pairs)
            rewriting.emplace(m.range, m.target);
        (void)hits.fingerprint();
        (void)UserGlossary::terms({hits});
    }
    if (flags & 0x40) keeping.append({qsizetype(more) - 8, qsizetype(flags & 0x0F) - 2}); // possibly invalid

    const TermGuard guard(source, from, to, style, scope, caller, keeping, rewriting);
    if (guard.unprotectable() && guard.masked() != source) fail("unprotectable guard changed the text", source, {});

    const auto restored = guard.restore(translation);
    if (restored)
        for (const auto& slot : guard.slots()) {
            const QString original = PlatformRegex::trimmedEnd(slot.original);
            if (!restored->contains(original)) fail("restored text lost a term", source, translation);
        }
    (void)guard.appendTail(translation);

    // The text handed to translation, given back untouched, restores to the
    // source when nothing was rewritten, cut off or spaced (the caller's
    // own placeholders come back in their canonical form). Other styles may
    // write a token that text around it hides (ZXQ after a letter); then
    // nothing is restored and the caller falls back.
    const auto same = guard.restore(guard.masked());
    const bool mayBeHidden = style != TermGuard::PlaceholderStyle::whiteSquare && !same;
    if (!caller && !mayBeHidden && !guard.unprotectable() && guard.rewrites().isEmpty() && !guard.tail() &&
        guard.targetIsCJK() && same != source)
        fail("masked text did not restore to the source", source, same.value_or(u"<none>"_qs));

    (void)TermGuard::normalizeChineseSlang(source, glossary().sources(to));
    (void)UserGlossary::occurrences(translation, source, more & 1);
    (void)TextRecognizer::tidyCJKSpacing(translation);
    (void)TextRecognizer::join({source, translation});
    return 0;
}
