// The texts the input bar shows besides the translation: the status line
// (the on-device notice, the online notice, the glossary line) and the
// direction before the bar's hint. Computed from the model's fields; the
// line is kept only to tell the views when it changed.

#include <QLocale>

#include "Zephlet/Core/Localized.h"
#include "Zephlet/Core/Prefs.h"
#include "Zephlet/InputBar/InputModel.h"
#include "Zephlet/Text/Glossary/GlossaryNotice.h"
#include "Zephlet/Text/LanguageName.h"

namespace {

const QString kJoin = QStringLiteral(" · ");

} // namespace

QString InputModel::LocalNotice::message() const {
    switch (kind) {
    case Kind::onlineOnly:
        return tr_("InputBar", "input.status.onlineOnly", "这对语言要联网才能翻") + kJoin + missMessage(miss);
    case Kind::downloadToContinue:
        // Nothing on this system downloads the pack by itself: the line
        // names the package to install.
        if (!package.isEmpty()) return missMessage(miss) + kJoin + installNotice(package);
        return missMessage(miss) + kJoin +
               tr_("InputBar", "input.status.downloadToContinue", "下载本机语言包后可以接着翻");
    case Kind::missed: return missMessage(miss);
    case Kind::needsDownload:
        // Nothing on this system offers the download by itself: the line
        // says what to install.
        if (package.isEmpty())
            return tr_("InputBar", "input.status.needsPack", "本机翻译这对语言要先安装它的语言包");
        return installNotice(package);
    case Kind::unsupported: return tr_("InputBar", "input.status.unsupported", "这对语言暂不支持");
    case Kind::error: return tr_("InputBar", "input.status.error", "翻译出错");
    case Kind::onlineOnlyOff:
        return tr_("InputBar", "input.status.onlineOnlyOff", "这对语言要联网才能翻，可以在设置里打开联网翻译");
    }
    return {};
}

std::optional<InputModel::LocalNotice> InputModel::localNoticeNow() const {
    using Kind = LocalNotice::Kind;
    if (sameLanguage()) return std::nullopt;
    // A plain flag and value, not an optional: GCC's optimiser takes the
    // optional's value for uninitialised here.
    const bool known = m_pack && m_pack->pair == pairKey();
    const Platform::PackStatus status = known ? m_pack->availability.status : Platform::PackStatus::installed;
    const QString text = sentence();
    const bool failed = !text.isEmpty() && m_localFailedFor == text;
    const bool missed = !text.isEmpty() && m_onlineMissed == text;
    const bool skipped = !text.isEmpty() && m_downloadSkippedFor == text;
    const bool online = onlineUsable();
    if (online && !missed) return std::nullopt;

    // Online translation is off, or it missed this sentence.
    const OnlineMiss miss = m_onlineMissedWhy;
    if (!known || status == Platform::PackStatus::installed) {
        if (failed) return LocalNotice{Kind::error};
        return std::nullopt;
    }
    if (status == Platform::PackStatus::supported) {
        if (!online) return LocalNotice{Kind::needsDownload, miss, m_pack->availability.package};
        if (failed || skipped) return LocalNotice{Kind::missed, miss};
        return LocalNotice{Kind::downloadToContinue, miss, m_pack->availability.package};
    }
    if (online) return LocalNotice{Kind::onlineOnly, miss};
    return LocalNotice{m_online->hasProvider() ? Kind::onlineOnlyOff : Kind::unsupported};
}

std::optional<InputModel::GlossaryLine> InputModel::glossaryLine() const {
    const QString text = sentence();
    if (text.isEmpty() || m_translatedFor != text || m_translation.isEmpty() || m_translationEdited ||
        !translationToneMatches())
        return std::nullopt;
    const bool onlineCannotHelp = !m_showingOnline && (!onlineUsable() || m_onlineMissed == text);
    switch (m_translationGlossary.kind()) {
    case GlossaryOutcome::Kind::none:
    case GlossaryOutcome::Kind::applied: return std::nullopt;
    case GlossaryOutcome::Kind::needsOnline:
        if (!onlineCannotHelp) return std::nullopt; // the online result is still to come
        return GlossaryLine{GlossaryLine::Kind::needsOnline, {}, {}, false};
    case GlossaryOutcome::Kind::missed:
        if (m_showingOnline)
            return GlossaryLine{GlossaryLine::Kind::missed, m_translationGlossary.source(),
                                m_translationGlossary.target(), true};
        if (onlineCannotHelp)
            return GlossaryLine{GlossaryLine::Kind::missed, m_translationGlossary.source(),
                                m_translationGlossary.target(), false};
        return std::nullopt;
    }
    return std::nullopt;
}

void InputModel::refreshStatus() {
    QString line;
    const std::optional<LocalNotice> local = localNoticeNow();
    const bool aloneNotice = local && (local->kind == LocalNotice::Kind::onlineOnly ||
                                       local->kind == LocalNotice::Kind::downloadToContinue ||
                                       local->kind == LocalNotice::Kind::missed);
    if (aloneNotice) {
        // The miss says all the online notice would.
        line = local->message();
    } else {
        QStringList parts;
        if (local) parts.append(local->message());
        // The offer of the package the notice already names is not said twice.
        if (!m_notice.isEmpty() && !(local && parts.constFirst() == m_notice)) parts.append(m_notice);
        line = parts.join(kJoin);
    }

    if (const std::optional<GlossaryLine> glossary = glossaryLine()) {
        if (glossary->kind == GlossaryLine::Kind::needsOnline) {
            line = tr_("Glossary", "glossary.notice.needsOnline", "固定译法需联网：这句是本机翻译的");
        } else {
            const QString missed = GlossaryNotice::missed(glossary->source, glossary->target);
            if (glossary->online) {
                QStringList parts;
                if (!line.isEmpty()) parts.append(line);
                if (!missed.isEmpty()) parts.append(missed);
                line = parts.join(QLatin1Char('\n'));
            } else if (line.isEmpty()) {
                line = missed;
            }
        }
    }
    if (assign(m_statusLine, line)) Q_EMIT statusLineChanged();
}

QString InputModel::directionArrow(const QLocale& locale) {
    return locale.textDirection() == Qt::RightToLeft ? QStringLiteral("←") : QStringLiteral("→");
}

QString InputModel::direction() const {
    QString from;
    if (const std::optional<QString> fixed = m_prefs->fixedTypingSource()) {
        from = LanguageName::inInterface(*fixed);
    } else if (typed()) {
        from = tr_("LanguagePair", "languagePair.detected", "%1（自动）").arg(LanguageName::inInterface(m_sourceID));
    } else {
        from = tr_("LanguagePair", "languagePair.auto", "自动检测");
    }
    return from + QLatin1Char(' ') + directionArrow(uiLocale()) + QLatin1Char(' ') +
           LanguageName::inInterface(foreign());
}

QString InputModel::hintWithDirection(const QString& hint) const {
    if (!typed() || m_translation.isEmpty()) return hint;
    return direction() + kJoin + hint;
}
