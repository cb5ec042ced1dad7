#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <optional>

#include "Zephlet/Core/GlossaryEntry.h"

class Prefs;

// The entry the glossary sheet edits: a fresh id per presentation of the
// sheet, the stored entry being edited (none when adding), the texts as
// typed, the keep switch and the language the entry applies to.
struct GlossaryDraft {
    QUuid id;
    std::optional<GlossaryEntry> editing;
    QString source;
    QString target; // kept while `keep` is on, but not used
    bool keep = false;
    QString language;

    // The entry the draft stands for, given texts already cleaned: an edit
    // keeps its id and date; a kept term applies to every language.
    GlossaryEntry entry(const QString& cleanSource, const std::optional<QString>& cleanTarget) const;

    bool operator==(const GlossaryDraft&) const = default;
};

// The texts of the glossary page and sheet (table "Glossary").
namespace GlossaryText {
QString used(qsizetype count, qsizetype capacity);
QString activeOfTotal(qsizetype active, qsizetype total);
QString fullNotice();
QString unreadable(qsizetype count);
QString saveFailed();
QString cleaned(const QStringList& terms);
QString cleanedWhileTyping(qsizetype count);
QString duplicate(const QString& source);
QString axFixed(const QString& source, const QString& target, const QString& language);
QString axKeep(const QString& source);
} // namespace GlossaryText

// The state behind the glossary page and its entry sheet. Reads and writes
// the settings store's glossary through UserGlossary's rules, so the page,
// the sheet and every other writer agree. `changed` fires on every change
// of the settings store and of the model's own state. No widgets.
class GlossaryPageModel : public QObject {
    Q_OBJECT
public:
    static constexpr int kCapacity = 200;
    enum class Notice { full };

    explicit GlossaryPageModel(Prefs& prefs, QObject* parent = nullptr);

    Prefs& prefs() const { return m_prefs; }
    QList<GlossaryEntry> entries() const;

    std::optional<QUuid> selection() const { return m_selection; }
    void setSelection(std::optional<QUuid> id);
    const std::optional<GlossaryDraft>& draft() const { return m_draft; }
    // Cancel of the sheet sets none.
    void setDraft(std::optional<GlossaryDraft> draft);
    bool triedAddingWhenFull() const { return m_triedAddingWhenFull; }
    const std::optional<GlossaryEntry>& confirmingDelete() const { return m_confirmingDelete; }
    void setConfirmingDelete(std::optional<GlossaryEntry> entry);

    // Opens a new draft, or records a refused add when the list is full.
    void add();
    // Selects the entry and opens a draft of it.
    void edit(const GlossaryEntry& entry);
    // The stored entry saving the draft would replace (the first of them).
    std::optional<GlossaryEntry> duplicate(const GlossaryDraft& draft) const;
    // Stores the draft; true when the stored list changed. A draft whose
    // terms fail cleaning changes nothing. A new entry the full list cannot
    // take (another writer filled it while the sheet was open) keeps the
    // sheet open and shows the full notice, so the typed entry is not lost.
    bool save(const GlossaryDraft& draft);
    // Removes the entry with that id; the selection moves to its neighbour.
    void remove(const GlossaryEntry& entry);
    void moveSelection(int step);
    // An entry is selected whenever the table has the keyboard focus.
    void focusTable();

    std::optional<GlossaryEntry> selectedEntry() const;
    QString countText() const;
    std::optional<Notice> notice() const;
    // Stored entries this version cannot read: not shown, kept as stored.
    int unreadableCount() const;
    // The sources of the entries that lost controls or direction overrides
    // when the glossary was read, as now shown.
    QStringList cleanedTerms() const;
    // The last change the user made here could not be written to disk (a
    // full disk, no permission): it holds for this run only. Cleared by the
    // next change that is written. Follows each write as it ends (changed()).
    bool saveFailed() const { return m_saveFailed; }
    static QString accessibilityLabel(const GlossaryEntry& entry, bool active);

Q_SIGNALS:
    void changed();
    // The selection moved to an entry (the page scrolls it into view).
    void selectionChanged();
    void draftChanged();
    void confirmingDeleteChanged();

private Q_SLOTS:
    void storeChanged();

private:
    GlossaryDraft newDraft() const;
    // Stores the list and writes the settings at once, so a change that
    // cannot be saved is told in this window as soon as the write ends.
    void store(const QList<GlossaryEntry>& list);
    int duplicateCount(const GlossaryEntry& candidate) const;

    Prefs& m_prefs;
    std::optional<QUuid> m_selection;
    std::optional<GlossaryDraft> m_draft;
    bool m_triedAddingWhenFull = false;
    std::optional<GlossaryEntry> m_confirmingDelete;
    bool m_saveFailed = false;
};
