#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

#include "Platform/Pasteboard.h"

#include "Zephlet/CaptureView/CaptureImage.h"

// What a capture's text page shows: the read paragraphs with their
// translations, where reading and translating stand, and the marks of the
// last copies. The capture's translation view writes every field but the
// copy marks, which the page sets through copy(). No widgets; main thread.
class CaptureTextPageModel final : public QObject {
    Q_OBJECT
public:
    struct Row {
        QString id;          // the segment the row shows
        QString original;    // the read paragraph
        std::optional<QString> translation; // plain text; none while it has none
        bool operator==(const Row&) const = default;
    };

    // How long a copy's mark shows, seconds.
    static constexpr double kCopiedSeconds = 1.2;

    explicit CaptureTextPageModel(QObject* parent = nullptr);
    ~CaptureTextPageModel() override;

    const QList<Row>& rows() const { return m_rows; }
    const CaptureTranslationPhase& phase() const { return m_phase; }
    bool preparingOCR() const { return m_preparingOCR; }
    bool allNative() const { return m_allNative; }
    bool draft() const { return m_draft; }
    const QString& notice() const { return m_notice; }
    const QString& targetLanguage() const { return m_targetLanguage; }
    const std::optional<QString>& copiedRow() const { return m_copiedRow; }
    bool copiedAll() const { return m_copiedAll; }

    void setRows(const QList<Row>& rows);
    void setPhase(const CaptureTranslationPhase& phase);
    void setPreparingOCR(bool preparing);
    void setAllNative(bool allNative);
    void setDraft(bool draft);
    void setNotice(const QString& notice);
    void setTargetLanguage(const QString& language);

    // The status line over the list; none for no line.
    std::optional<QString> status() const;
    // Puts `text` on the clipboard as plain text and marks the row (none: a
    // copy-all) for 1.2 s. A later copy of the same kind keeps its mark its
    // full time: only the newest copy's timer takes the mark away. When the
    // clipboard did not take the text, nothing is marked.
    void copy(const QString& text, const std::optional<QString>& row);

    // What the copy-all buttons copy: the translations of the rows that
    // have one (an empty one included), or every original, apart by an
    // empty line.
    QString allTranslations() const;
    QString allOriginals() const;
    bool anyTranslation() const;

    // Where copies go (default: the desktop's clipboard).
    std::function<Platform::Pasteboard&()> pasteboard;

Q_SIGNALS:
    void rowsChanged();
    void phaseChanged();
    void preparingOCRChanged();
    void allNativeChanged();
    void draftChanged();
    void noticeChanged();
    void targetLanguageChanged();
    void copiedRowChanged();
    void copiedAllChanged();

private:
    void setCopiedRow(const std::optional<QString>& row);
    void setCopiedAll(bool copied);

    QList<Row> m_rows;
    CaptureTranslationPhase m_phase;
    bool m_preparingOCR = false;
    bool m_allNative = false;
    bool m_draft = false;
    QString m_notice;
    QString m_targetLanguage;
    std::optional<QString> m_copiedRow;
    bool m_copiedAll = false;
    // Each copy of a kind counts one up; a mark's timer takes the mark away
    // only when no copy of its kind came after it.
    quint64 m_rowCopies = 0;
    quint64 m_allCopies = 0;
};
