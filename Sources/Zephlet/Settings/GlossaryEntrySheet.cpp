#include "Zephlet/Settings/GlossaryEntrySheet.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "Zephlet/Core/Localized.h"
#include "Zephlet/Settings/SettingsForm.h"
#include "Zephlet/Text/Glossary/UserGlossary.h"
#include "Zephlet/Text/LanguageOptions.h"
#include "Zephlet/Views/Appearance.h"
#include "Zephlet/Views/PageWidgets.h"

bool GlossaryEntrySheet::canConfirm(const GlossaryDraft& draft) {
    return UserGlossary::cleaned(draft.source) && (draft.keep || UserGlossary::cleaned(draft.target));
}

GlossaryEntrySheet::GlossaryEntrySheet(GlossaryPageModel* model, const GlossaryDraft& draft, QWidget* parent)
    : QDialog(parent), m_model(model), m_draft(draft) {
    setWindowModality(Qt::WindowModal);
    setFixedWidth(kWidth);
    setWindowTitle(draft.editing ? tr_("Glossary", "glossary.sheet.editTitle", "编辑术语")
                                 : tr_("Glossary", "glossary.sheet.addTitle", "添加术语"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);

    m_title = new QLabel(windowTitle(), this);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(Appearance::font(Appearance::TextStyle::headline, font()));
    column->addWidget(m_title);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(10);
    const QString sourceLabel = tr_("Glossary", "glossary.sheet.source", "原词：");
    const QString targetLabel = tr_("Glossary", "glossary.sheet.target", "译成：");
    auto* sourceTitle = new QLabel(sourceLabel, this);
    auto* targetTitle = new QLabel(targetLabel, this);
    m_source = new QLineEdit(draft.source, this);
    m_source->setPlaceholderText(tr_("Glossary", "glossary.sheet.sourcePrompt", "比如品牌名、商品名"));
    m_source->setAccessibleName(tr_("Glossary", "glossary.column.source", "原词"));
    m_target = new QLineEdit(draft.target, this);
    m_target->setPlaceholderText(tr_("Glossary", "glossary.sheet.targetPrompt", "每次都译成这个说法"));
    m_target->setAccessibleName(tr_("Glossary", "glossary.column.target", "译成"));
    sourceTitle->setBuddy(m_source);
    targetTitle->setBuddy(m_target);
    grid->addWidget(sourceTitle, 0, 0, Qt::AlignTrailing | Qt::AlignVCenter);
    grid->addWidget(m_source, 0, 1);
    grid->addWidget(targetTitle, 1, 0, Qt::AlignTrailing | Qt::AlignTop);
    auto* targetColumn = new QVBoxLayout;
    targetColumn->setSpacing(6);
    targetColumn->addWidget(m_target);
    m_language = SettingsForm::secondaryLabel(QString(), this);
    targetColumn->addWidget(m_language);
    m_keep = new QCheckBox(tr_("Glossary", "glossary.sheet.keep", "不翻，原样保留"), this);
    m_keep->setChecked(draft.keep);
    targetColumn->addWidget(m_keep);
    grid->addLayout(targetColumn, 1, 1);
    grid->setColumnStretch(1, 1);
    column->addLayout(grid);

    m_cleanedNote = SettingsForm::secondaryLabel(QString(), this);
    m_cleanedNote->setObjectName(QStringLiteral("glossaryCleanedNote"));
    column->addWidget(m_cleanedNote);
    m_duplicate = new WarningText(QString(), this);
    column->addWidget(m_duplicate);
    m_notice = new WarningText(GlossaryText::fullNotice(), this);
    m_notice->setObjectName(QStringLiteral("glossaryFullNotice"));
    column->addWidget(m_notice);
    column->addWidget(SettingsForm::secondaryLabel(
        tr_("Glossary", "glossary.sheet.rules",
            "大小写不分，简繁、全角半角分开算；按整词匹配（中文、日文、韩文、泰文等不靠空格分词的文字按字）。每栏最多 60 "
            "个字。"),
        this));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(tr_("Glossary", "glossary.sheet.cancel", "取消"), this);
    m_confirm = new QPushButton(this);
    m_cancel->setAutoDefault(false);
    m_confirm->setDefault(true);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_confirm);
    column->addLayout(buttons);

    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_confirm, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_source, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_draft.source = takeClean(m_source, text);
        follow();
    });
    connect(m_target, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_draft.target = takeClean(m_target, text);
        follow();
    });
    connect(m_keep, &QCheckBox::toggled, this, [this](bool on) {
        m_draft.keep = on;
        follow();
    });
    // The list can change under the sheet (another window, a sync).
    connect(model, &GlossaryPageModel::changed, this, [this] { follow(); });
    follow();
    m_source->setFocus();
}

QString GlossaryEntrySheet::takeClean(QLineEdit* field, const QString& text) {
    int changed = 0;
    const QString clean = GlossaryEntry::cleanedText(text, &changed);
    if (changed == 0) return text;
    // The caret stays after what stood before it, less what was removed.
    const int caret = int(GlossaryEntry::cleanedText(text.left(field->cursorPosition())).size());
    field->setText(clean);
    field->setCursorPosition(caret);
    m_cleanedCount += changed;
    return clean;
}

void GlossaryEntrySheet::follow() {
    m_cleanedNote->setText(m_cleanedCount > 0 ? GlossaryText::cleanedWhileTyping(m_cleanedCount) : QString());
    m_cleanedNote->setVisible(m_cleanedCount > 0);
    m_target->setEnabled(!m_draft.keep);
    m_language->setText(tr_("Glossary", "glossary.sheet.usedFor", "翻成%@时用")
                            .replace(QStringLiteral("%@"), LanguagePair::name(m_draft.language, false)));
    m_language->setVisible(!m_draft.keep);
    const std::optional<GlossaryEntry> duplicate = m_model->duplicate(m_draft);
    if (duplicate) m_duplicate->setText(GlossaryText::duplicate(duplicate->source));
    m_duplicate->setVisible(duplicate.has_value());
    m_notice->setVisible(m_model->notice() == GlossaryPageModel::Notice::full);
    m_confirm->setText(duplicate ? tr_("Glossary", "glossary.sheet.replace", "替换")
                       : m_draft.editing ? tr_("Glossary", "glossary.sheet.save", "保存")
                                         : tr_("Glossary", "glossary.sheet.add", "添加"));
    m_confirm->setEnabled(canConfirm(m_draft));
}

void GlossaryEntrySheet::accept() {
    // A disabled button answers no Return either.
    if (!m_confirm->isEnabled()) return;
    m_model->save(m_draft);
    if (!m_model->draft()) QDialog::accept();
}

void GlossaryEntrySheet::reject() {
    m_model->setDraft(std::nullopt);
    QDialog::reject();
}
