// Feeds arbitrary stored glossaries (the "userGlossary" value of a settings
// file anyone can edit) to the settings store and the glossary page, then
// deletes and edits an entry there. Whatever is stored: what is shown
// holds no controls or direction overrides, every element that cannot be
// shown is counted and written back as it was, and what is written reads
// back as shown. Crashes, sanitizer reports and broken invariants abort.
#include <QAccessible>
#include <QJsonArray>
#include <QJsonDocument>

#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "Zephlet/Core/CleanForDocument.h"
#include "Zephlet/Core/Defaults.h"
#include "Zephlet/Core/Prefs.h"
#include "Zephlet/Settings/GlossaryPageModel.h"
#include "Zephlet/Settings/GlossaryTable.h"

using FuzzSupport::fail;

namespace {

bool clean(const QString& text) { return Text::cleanForOneLine(text) == text; }

void checkShown(const Prefs& prefs, const QString& input) {
    for (const GlossaryEntry& e : prefs.userGlossary()) {
        if (!clean(e.source) || (e.target && !clean(*e.target)) || (e.language && !clean(*e.language)))
            fail("a shown entry holds a control or a direction override", input);
        if (e.source.trimmed().isEmpty()) fail("an entry without a source is shown", input);
        if (!e.added.isValid()) fail("an entry's date is not a date", input);
    }
}

// The elements of a stored list that cannot be shown: not an entry, or one
// left without a source once cleaned.
QList<QJsonValue> unread(const QJsonArray& array) {
    QList<QJsonValue> out;
    for (const QJsonValue& v : array) {
        const std::optional<GlossaryEntry> e = v.isObject() ? GlossaryEntry::fromJson(v.toObject()) : std::nullopt;
        if (!e || e->cleaned().source.trimmed().isEmpty()) out.append(v);
    }
    return out;
}

// The table shows the list: each row made shows the entry of its place,
// and assistive technology finds every entry, named without controls, at
// its own place (also where a file repeats an id).
void checkTable(GlossaryTable& table, const Prefs& prefs, const QString& input, const char* what) {
    if (table.entries() != prefs.userGlossary()) fail(what, input);
    for (qsizetype k = 0; k < table.rows().size(); ++k) {
        const GlossaryRow* row = table.rows().at(k);
        if (row->entry() != table.entries().at(table.firstRow() + k)) fail("a row shows another place's entry", input);
        if (!clean(row->accessibleName())) fail("a row's name holds a control", input);
    }
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&table);
    if (!list || list->childCount() != table.entries().size()) fail("assistive technology misses entries", input);
    for (int i = 0; i < list->childCount(); ++i) {
        QAccessibleInterface* item = list->child(i);
        if (!item || list->indexOfChild(item) != i) fail("an entry's item is not at its place", input);
        const QString name = item->text(QAccessible::Name);
        if (name != GlossaryPageModel::accessibilityLabel(table.entries().at(i), i < GlossaryPageModel::kCapacity))
            fail("an entry's item is named for another entry", input);
        if (!clean(name)) fail("an entry's item's name holds a control", input);
    }
}

bool sameElements(QList<QJsonValue> a, const QList<QJsonValue>& b) {
    if (a.size() != b.size()) return false;
    for (const QJsonValue& v : b) {
        const qsizetype at = a.indexOf(v);
        if (at < 0) return false;
        a.removeAt(at);
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = (FuzzSupport::start(), true);
    (void)ready;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString input = QString::fromUtf8(bytes);
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson("{\"v\":" + bytes + "}", &error);
    const QJsonValue stored = error.error == QJsonParseError::NoError ? document.object().value(u"v"_qs)
                                                                      : QJsonValue(input);

    Defaults store;
    store.set(u"userGlossary"_qs, stored);
    Prefs prefs(store);
    checkShown(prefs, input);
    if (stored.isArray()) {
        const QJsonArray array = stored.toArray();
        if (prefs.userGlossary().size() + prefs.unreadableGlossaryEntries() != array.size())
            fail("entries were neither shown nor counted", input);
    }
    if (store.value(u"userGlossary"_qs) != stored) fail("reading the glossary rewrote it", input);

    // The page's model and table (the rest of the page is fixed text).
    GlossaryPageModel model(prefs);
    GlossaryTable table(&model);
    checkTable(table, prefs, input, "the table lost rows");
    if (!clean(GlossaryText::cleaned(model.cleanedTerms()))) fail("the cleaned terms' line holds a control", input);

    const QList<GlossaryEntry> before = prefs.userGlossary();
    if (before.isEmpty() || !stored.isArray()) {
        FuzzSupport::settle();
        return 0;
    }
    const QList<QJsonValue> kept = unread(stored.toArray());
    if (kept.size() != prefs.unreadableGlossaryEntries()) fail("the page counts another number of unread elements", input);
    model.remove(before.first());
    GlossaryDraft draft;
    draft.id = QUuid::createUuid();
    if (prefs.userGlossary().size() > 0) {
        draft.editing = prefs.userGlossary().last();
        draft.source = u"Edited"_qs;
        draft.keep = true;
        model.save(draft);
    }
    checkTable(table, prefs, input, "the table does not show the list after a change");
    const QJsonArray written = store.array(u"userGlossary"_qs).value_or(QJsonArray());
    if (!sameElements(unread(written), kept))
        fail("an element that could not be shown was not written back as it was", input);
    checkShown(prefs, input);

    Prefs again(store);
    if (again.userGlossary() != prefs.userGlossary()) fail("what was written reads back otherwise", input);
    if (again.unreadableGlossaryEntries() != prefs.unreadableGlossaryEntries())
        fail("the count of unread elements changed on reading back", input);
    FuzzSupport::settle();
    return 0;
}
