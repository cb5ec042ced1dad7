/*
 * Holds the state a text page shows and announces changes: a setter compares first, stores, then
 * emits, so a slot already reads the new value and writing the same value again stays silent. The
 * status line is worked out on demand from the phase and two flags and has no signal of its own,
 * so its display has to follow the signals of those three. Copying writes the clipboard, checks
 * what it holds, sets a mark and leaves a timer to clear it.
 */
#include "Zephlet/CaptureView/CaptureTextPageModel.h"

#include <QPointer>

#include "Platform/Platform.h"
#include "Zephlet/Core/Localized.h"
#include "Zephlet/Core/Prefs.h"

CaptureTextPageModel::CaptureTextPageModel(QObject* parent)
    : QObject(parent), m_targetLanguage(Prefs::shared().nativeLanguage()) {
    // Called afresh for each copy, so it may be replaced at any time, but never by an empty
    // function: copy() calls it without a check.
    pasteboard = []() -> Platform::Pasteboard& { return Platform::pasteboards().general(); };
}

CaptureTextPageModel::~CaptureTextPageModel() = default;

void CaptureTextPageModel::setRows(const QList<Row>& rows) {
    // Rows compare by id, original and translation, so going from no translation to an empty one
    // counts as a change.
    if (m_rows == rows) return;
    m_rows = rows;
    Q_EMIT rowsChanged();
}

void CaptureTextPageModel::setPhase(const CaptureTranslationPhase& phase) {
    if (m_phase == phase) return;
    m_phase = phase;
    Q_EMIT phaseChanged();
}

void CaptureTextPageModel::setPreparingOCR(bool preparing) {
    if (m_preparingOCR == preparing) return;
    m_preparingOCR = preparing;
    Q_EMIT preparingOCRChanged();
}

void CaptureTextPageModel::setAllNative(bool allNative) {
    if (m_allNative == allNative) return;
    m_allNative = allNative;
    Q_EMIT allNativeChanged();
}

void CaptureTextPageModel::setDraft(bool draft) {
    if (m_draft == draft) return;
    m_draft = draft;
    Q_EMIT draftChanged();
}

void CaptureTextPageModel::setNotice(const QString& notice) {
    if (m_notice == notice) return;
    m_notice = notice;
    Q_EMIT noticeChanged();
}

void CaptureTextPageModel::setTargetLanguage(const QString& language) {
    if (m_targetLanguage == language) return;
    m_targetLanguage = language;
    Q_EMIT targetLanguageChanged();
}

void CaptureTextPageModel::setCopiedRow(const std::optional<QString>& row) {
    if (m_copiedRow == row) return;
    m_copiedRow = row;
    Q_EMIT copiedRowChanged();
}

void CaptureTextPageModel::setCopiedAll(bool copied) {
    if (m_copiedAll == copied) return;
    m_copiedAll = copied;
    Q_EMIT copiedAllChanged();
}

std::optional<QString> CaptureTextPageModel::status() const {
    switch (m_phase.kind) {
    case CaptureTranslationPhase::recognizing:
        // The flag only chooses between two texts while recognizing; the other phases ignore it.
        if (m_preparingOCR)
            return tr_("ScreenTranslate", "screen.status.preparingOCR",
                       "正在准备文字识别（首次使用或系统更新后需要，约半分钟）…");
        return tr_("ScreenTranslate", "screen.status.recognizing", "正在认字…");
    case CaptureTranslationPhase::translating:
        return tr_("ScreenTranslate", "screen.status.translating", "正在翻译…");
    case CaptureTranslationPhase::done:
        if (m_allNative) return tr_("ScreenTranslate", "screen.status.allNative", "图里的字已经是你的母语");
        return std::nullopt;
    case CaptureTranslationPhase::noText:
        return tr_("ScreenTranslate", "screen.status.noText", "没认出文字");
    case CaptureTranslationPhase::failed:
        // The failure's own words are for the log, not for this line.
        return tr_("ScreenTranslate", "screen.status.failed", "翻译出错（可能要先下载这个语言的语言包）");
    }
    // Every case above returns, so only a kind that none of them names gets here.
    return std::nullopt;
}

void CaptureTextPageModel::copy(const QString& text, const std::optional<QString>& row) {
    Platform::Pasteboard& board = pasteboard();
    board.setString(text);
    // A mark says the text is there to paste; without a clipboard that
    // took it, there is nothing to mark.
    if (board.string().value_or(QString()) != text) return;
    // The timer can outlive the model; the guarded pointer turns null when the model is destroyed,
    // where a captured this would dangle.
    QPointer<CaptureTextPageModel> self(this);
    if (row) {
        setCopiedRow(row);
        // Copies at 0 s and 0.5 s get numbers 1 and 2. At 1.2 s the first timer finds 2 and leaves
        // the mark; the second clears it at 1.7 s.
        const quint64 copy = ++m_rowCopies;
        Platform::scheduler().after(kCopiedSeconds, [self, copy] {
            if (self && self->m_rowCopies == copy) self->setCopiedRow(std::nullopt);
        });
    } else {
        setCopiedAll(true);
        // Counted apart from row copies, so neither kind cuts the other's mark short and both can
        // show together.
        const quint64 copy = ++m_allCopies;
        Platform::scheduler().after(kCopiedSeconds, [self, copy] {
            if (self && self->m_allCopies == copy) self->setCopiedAll(false);
        });
    }
}

// A row without a translation leaves no gap, while an empty translation still gets its separator.
QString CaptureTextPageModel::allTranslations() const {
    QStringList out;
    for (const Row& r : m_rows)
        if (r.translation) out.append(*r.translation);
    return out.join(QStringLiteral("\n\n"));
}

QString CaptureTextPageModel::allOriginals() const {
    QStringList out;
    for (const Row& r : m_rows)
        out.append(r.original);
    return out.join(QStringLiteral("\n\n"));
}

// An empty translation counts too, so this can be true while allTranslations() gives an empty
// string.
bool CaptureTextPageModel::anyTranslation() const {
    for (const Row& r : m_rows)
        if (r.translation) return true;
    return false;
}
