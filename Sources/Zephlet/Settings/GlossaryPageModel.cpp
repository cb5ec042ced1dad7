#include "Zephlet/Settings/GlossaryPageModel.h"

#include <QMetaMethod>
#include <QMetaProperty>
#include <QPointer>
#include <QSet>

#include <algorithm>

#include "Zephlet/Core/Localized.h"
#include "Zephlet/Core/Defaults.h"
#include "Zephlet/Core/Log.h"
#include "Zephlet/Core/Prefs.h"
#include "Zephlet/Text/Glossary/UserGlossary.h"
#include "Zephlet/Text/LanguageOptions.h"
#include "Zephlet/Views/InterfaceDirection.h"

GlossaryEntry GlossaryDraft::entry(const QString& cleanSource, const std::optional<QString>& cleanTarget) const {
    GlossaryEntry out;
    out.id = editing ? editing->id : QUuid::createUuid();
    out.source = cleanSource;
    out.target = cleanTarget;
    if (cleanTarget) out.language = language;
    out.added = editing ? editing->added : QDateTime::currentDateTimeUtc();
    return out;
}

namespace GlossaryText {

namespace {
QString fill(const QString& text, const QStringList& values) { return L10n::format(text, values); }
} // namespace

QString used(qsizetype count, qsizetype capacity) {
    return fill(tr_("Glossary", "glossary.used", "已用 %lld / %lld 条"),
                {L10n::number(count), L10n::number(capacity)});
}

QString activeOfTotal(qsizetype active, qsizetype total) {
    return fill(tr_("Glossary", "glossary.activeOfTotal", "生效 %lld 条 · 共 %lld 条"),
                {L10n::number(active), L10n::number(total)});
}
QString fullNotice() {
    return fill(tr_("Glossary", "glossary.full", "已经存满 %lld 条，删掉一些再加"),
                {L10n::number(GlossaryPageModel::kCapacity)});
}
QString unreadable(qsizetype count) {
    return fill(tr_("Glossary", "glossary.unreadable", "读不出的词条：%lld 条。这里不显示，它们原样留在设置文件里。"),
                {L10n::number(count)});
}
QString saveFailed() {
    return tr_("Glossary", "glossary.saveFailed",
               "这次改动没能存到磁盘上（磁盘满了或没有写入权限），只在这次运行中有效；下次改动时会再试。");
}
QString cleaned(const QStringList& terms) {
    // A hand-edited file may hold many such terms, and long ones: the line
    // names the first dozen, each cut to 40 characters.
    constexpr qsizetype kShown = 12;
    constexpr qsizetype kLength = 40;
    QStringList shown;
    for (const QString& term : terms.mid(0, kShown)) {
        if (term.size() <= kLength) {
            shown.append(term);
            continue;
        }
        const qsizetype cut = term.at(kLength - 1).isHighSurrogate() ? kLength - 1 : kLength;
        shown.append(term.left(cut) + QChar(0x2026));
    }
    if (terms.size() > kShown) shown.append(QString(QChar(0x2026)));
    return fill(tr_("Glossary", "glossary.cleaned", "这些词条里看不见的控制字符或方向字符已去掉：%@"),
                {shown.join(QStringLiteral(" · "))});
}
QString cleanedWhileTyping(qsizetype count) {
    return fill(tr_("Glossary", "glossary.sheet.cleaned", "已去掉看不见的控制字符或方向字符：%lld 个"),
                {L10n::number(count)});
}
QString duplicate(const QString& source) {
    return fill(tr_("Glossary", "glossary.sheet.duplicate", "表里已有「%@」，存了会替换原来那条。"),
                {InterfaceDirection::isolate(source)});
}
QString axFixed(const QString& source, const QString& target, const QString& language) {
    return fill(tr_("Glossary", "glossary.ax.fixed", "原词 %@，译成 %@，%@"), {source, target, language});
}
QString axKeep(const QString& source) { return fill(tr_("Glossary", "glossary.ax.keep", "原词 %@，不翻"), {source}); }

} // namespace GlossaryText

GlossaryPageModel::GlossaryPageModel(Prefs& prefs, QObject* parent) : QObject(parent), m_prefs(prefs) {
    // Every setting's change redraws the page, not only the glossary's.
    const QMetaMethod slot = metaObject()->method(metaObject()->indexOfSlot("storeChanged()"));
    const QMetaObject* meta = prefs.metaObject();
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        if (property.hasNotifySignal()) connect(&prefs, property.notifySignal(), this, slot);
    }
}

void GlossaryPageModel::storeChanged() { Q_EMIT changed(); }

QList<GlossaryEntry> GlossaryPageModel::entries() const { return m_prefs.userGlossary(); }

void GlossaryPageModel::setSelection(std::optional<QUuid> id) {
    if (m_selection == id) return;
    m_selection = id;
    Q_EMIT selectionChanged();
    Q_EMIT changed();
}

void GlossaryPageModel::setDraft(std::optional<GlossaryDraft> draft) {
    if (m_draft == draft) return;
    m_draft = std::move(draft);
    Q_EMIT draftChanged();
    Q_EMIT changed();
}

void GlossaryPageModel::setConfirmingDelete(std::optional<GlossaryEntry> entry) {
    if (m_confirmingDelete == entry) return;
    m_confirmingDelete = std::move(entry);
    Q_EMIT confirmingDeleteChanged();
    Q_EMIT changed();
}

GlossaryDraft GlossaryPageModel::newDraft() const {
    GlossaryDraft draft;
    draft.id = QUuid::createUuid();
    draft.language = m_prefs.foreignLanguage();
    return draft;
}

void GlossaryPageModel::store(const QList<GlossaryEntry>& list) {
    m_prefs.setUserGlossary(list);
    // Written off the main thread (thousands of entries take a while to
    // make durable); each change hears how its own write went, in order.
    const qsizetype count = list.size();
    m_prefs.defaults().flushInBackground([self = QPointer<GlossaryPageModel>(this), count](bool written) {
        if (!written)
            Log::event(QStringLiteral("glossary_save_failed"), {{QStringLiteral("count"), QString::number(count)}});
        if (!self || self->m_saveFailed == !written) return;
        self->m_saveFailed = !written;
        Q_EMIT self->changed();
    });
}

void GlossaryPageModel::add() {
    const qsizetype count = entries().size();
    if (count >= kCapacity) {
        m_triedAddingWhenFull = true;
        Log::event(QStringLiteral("glossary_full"),
                   {{QStringLiteral("count"), QString::number(count)}, {QStringLiteral("limit"), QString::number(kCapacity)}});
        Q_EMIT changed();
        return;
    }
    setDraft(newDraft());
}

void GlossaryPageModel::edit(const GlossaryEntry& entry) {
    setSelection(entry.id);
    GlossaryDraft draft = newDraft();
    draft.editing = entry;
    draft.source = entry.source;
    draft.target = entry.target.value_or(QString());
    draft.keep = entry.keeps();
    if (entry.language) draft.language = *entry.language;
    setDraft(draft);
}

std::optional<GlossaryEntry> GlossaryPageModel::duplicate(const GlossaryDraft& draft) const {
    const std::optional<QString> source = UserGlossary::cleaned(draft.source);
    if (!source) return std::nullopt;
    const GlossaryEntry candidate =
        draft.entry(*source, draft.keep ? std::nullopt : std::optional<QString>(draft.target));
    for (const GlossaryEntry& stored : m_prefs.userGlossary())
        if (UserGlossary::conflicts(stored, candidate)) return stored;
    return std::nullopt;
}

int GlossaryPageModel::duplicateCount(const GlossaryEntry& candidate) const {
    const QList<GlossaryEntry> list = entries();
    return int(std::count_if(list.cbegin(), list.cend(),
                             [&](const GlossaryEntry& e) { return UserGlossary::conflicts(e, candidate); }));
}

bool GlossaryPageModel::save(const GlossaryDraft& draft) {
    const std::optional<QString> source = UserGlossary::cleaned(draft.source);
    if (!source) return false;
    std::optional<QString> target;
    if (!draft.keep) {
        target = UserGlossary::cleaned(draft.target);
        if (!target) return false;
    }
    const GlossaryEntry candidate = draft.entry(*source, target);
    const QList<GlossaryEntry> stored = entries();
    const int replaced = duplicateCount(candidate);
    const QList<GlossaryEntry> list = UserGlossary::saving(candidate, stored);
    if (list == stored) {
        const bool refusedNew = list.size() >= kCapacity && std::none_of(list.cbegin(), list.cend(), [&](const auto& e) {
                                    return e.id == candidate.id;
                                }) && replaced == 0;
        if (refusedNew) {
            // The list filled up while the sheet was open: keep the sheet
            // and its text, and say why nothing was stored.
            m_triedAddingWhenFull = true;
            Log::event(QStringLiteral("glossary_full"), {{QStringLiteral("count"), QString::number(list.size())},
                                                         {QStringLiteral("limit"), QString::number(kCapacity)}});
            Q_EMIT changed();
            return false;
        }
        setDraft(std::nullopt);
        return false;
    }
    store(list);
    m_triedAddingWhenFull = false;
    setSelection(candidate.id);
    setDraft(std::nullopt);
    Log::event(QStringLiteral("glossary_saved"), {{QStringLiteral("edit"), Log::flag(draft.editing.has_value())},
                                                  {QStringLiteral("keep"), Log::flag(draft.keep)},
                                                  {QStringLiteral("replaced"), QString::number(replaced)},
                                                  {QStringLiteral("count"), QString::number(list.size())}});
    Q_EMIT changed();
    return true;
}

void GlossaryPageModel::remove(const GlossaryEntry& entry) {
    QList<GlossaryEntry> list = entries();
    const auto it = std::find_if(list.cbegin(), list.cend(), [&](const GlossaryEntry& e) { return e.id == entry.id; });
    if (it == list.cend()) return;
    const qsizetype index = it - list.cbegin();
    list.removeAt(index);
    store(list);
    if (m_selection == entry.id) {
        if (list.isEmpty())
            setSelection(std::nullopt);
        else
            setSelection(list.at(std::min(index, list.size() - 1)).id);
    }
    setConfirmingDelete(std::nullopt);
    if (list.size() < kCapacity) m_triedAddingWhenFull = false;
    Log::event(QStringLiteral("glossary_deleted"), {{QStringLiteral("count"), QString::number(list.size())}});
    Q_EMIT changed();
}

void GlossaryPageModel::moveSelection(int step) {
    const QList<GlossaryEntry> list = entries();
    if (list.isEmpty()) return;
    qsizetype at = -1;
    for (qsizetype i = 0; i < list.size() && m_selection; ++i)
        if (list[i].id == *m_selection) {
            at = i;
            break;
        }
    if (at < 0) {
        setSelection(step < 0 ? list.last().id : list.first().id);
        return;
    }
    setSelection(list.at(std::clamp<qsizetype>(at + step, 0, list.size() - 1)).id);
}

void GlossaryPageModel::focusTable() {
    if (selectedEntry()) return;
    const QList<GlossaryEntry> list = entries();
    setSelection(list.isEmpty() ? std::nullopt : std::optional<QUuid>(list.first().id));
}

std::optional<GlossaryEntry> GlossaryPageModel::selectedEntry() const {
    if (!m_selection) return std::nullopt;
    for (const GlossaryEntry& e : m_prefs.userGlossary())
        if (e.id == *m_selection) return e;
    return std::nullopt;
}

QString GlossaryPageModel::countText() const {
    const qsizetype n = entries().size();
    return n <= kCapacity ? GlossaryText::used(n, kCapacity) : GlossaryText::activeOfTotal(kCapacity, n);
}

std::optional<GlossaryPageModel::Notice> GlossaryPageModel::notice() const {
    if (m_triedAddingWhenFull && entries().size() >= kCapacity) return Notice::full;
    return std::nullopt;
}

int GlossaryPageModel::unreadableCount() const { return m_prefs.unreadableGlossaryEntries(); }

QStringList GlossaryPageModel::cleanedTerms() const {
    const QList<QUuid>& ids = m_prefs.glossaryCleanedAtLoad();
    if (ids.isEmpty()) return {};
    const QSet<QUuid> wanted(ids.cbegin(), ids.cend());
    QStringList terms;
    for (const GlossaryEntry& e : m_prefs.userGlossary())
        if (wanted.contains(e.id)) terms.append(e.source);
    return terms;
}

QString GlossaryPageModel::accessibilityLabel(const GlossaryEntry& entry, bool) {
    if (!entry.target) return GlossaryText::axKeep(entry.source);
    return GlossaryText::axFixed(entry.source, *entry.target,
                                 entry.language ? LanguagePair::name(*entry.language, false) : QString());
}
