#include "Zephlet/Settings/GlossaryPage.h"

#include <QHBoxLayout>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "Zephlet/Core/Localized.h"
#include "Zephlet/Settings/GlossaryEntrySheet.h"
#include "Zephlet/Settings/GlossaryPageModel.h"
#include "Zephlet/Settings/GlossaryTable.h"
#include "Zephlet/Settings/SettingsForm.h"
#include "Zephlet/Views/Appearance.h"
#include "Zephlet/Views/InterfaceDirection.h"
#include "Zephlet/Views/PageWidgets.h"
#include "Zephlet/Views/Snapshot.h"
#include "Zephlet/Views/Symbol.h"

GlossaryPage::GlossaryPage(Prefs& prefs, QWidget* parent)
    : QWidget(parent), m_model(new GlossaryPageModel(prefs, this)) {
    setFixedWidth(SettingsForm::kWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 16, 20, 20);
    column->setSpacing(18);

    auto* intro = new FormSection(QString(), this);
    auto* introBox = new QWidget;
    auto* introColumn = new QVBoxLayout(introBox);
    introColumn->setContentsMargins(0, 0, 0, 0);
    introColumn->setSpacing(8);
    QLabel* paragraph = SettingsForm::secondaryLabel(
        tr_("Glossary", "glossary.intro",
            "打字翻成外语时，表里的词照你定的说法翻。品牌名、人名、型号可以选「不翻」，原样保留。"),
        introBox, false);
    introColumn->addWidget(paragraph);
    auto* countRow = new QHBoxLayout;
    m_count = new QLabel(introBox);
    m_count->setTextFormat(Qt::PlainText);
    // Digits of equal width: the desktop's sans fonts (DejaVu, Noto) draw
    // tabular digits by default, and this Qt has no font-feature switch.
    m_add = new QPushButton(tr_("Glossary", "glossary.add", "添加…"), introBox);
    countRow->addWidget(m_count);
    countRow->addStretch(1);
    countRow->addWidget(m_add);
    introColumn->addLayout(countRow);
    intro->addRow(introBox);
    column->addWidget(intro);

    // The notice row: the tray symbol beside the full notice.
    m_notice = new QWidget(this);
    auto* noticeRow = new QHBoxLayout(m_notice);
    noticeRow->setContentsMargins(0, 2, 0, 2);
    noticeRow->setSpacing(10);
    auto* tray = new QLabel(m_notice);
    tray->setPixmap(Symbol::pixmap(QStringLiteral("tray.full"), Appearance::secondary(palette()), 18,
                                   devicePixelRatioF()));
    noticeRow->addWidget(tray, 0, Qt::AlignTop);
    auto* noticeTitle = new QLabel(GlossaryText::fullNotice(), m_notice);
    noticeTitle->setTextFormat(Qt::PlainText);
    noticeTitle->setWordWrap(true);
    QFont semibold = noticeTitle->font();
    semibold.setWeight(QFont::DemiBold);
    noticeTitle->setFont(semibold);
    noticeRow->addWidget(noticeTitle, 1);
    // The section's notices share one row, so that those not shown leave no
    // divider behind: the full notice, a change that could not be saved,
    // and what reading the stored list could not show or had to clean.
    auto* notices = new QWidget(this);
    auto* noticeColumn = new QVBoxLayout(notices);
    noticeColumn->setContentsMargins(0, 0, 0, 0);
    noticeColumn->setSpacing(8);
    noticeColumn->addWidget(m_notice);
    m_saveFailed = new WarningText(GlossaryText::saveFailed(), notices);
    m_saveFailed->setObjectName(QStringLiteral("glossarySaveFailed"));
    noticeColumn->addWidget(m_saveFailed);
    m_unreadable = SettingsForm::secondaryLabel(QString(), notices, false);
    m_unreadable->setObjectName(QStringLiteral("glossaryUnreadable"));
    noticeColumn->addWidget(m_unreadable);
    m_cleaned = SettingsForm::secondaryLabel(QString(), notices, false);
    m_cleaned->setObjectName(QStringLiteral("glossaryCleaned"));
    noticeColumn->addWidget(m_cleaned);
    auto* noticeSection = new FormSection(QString(), this);
    noticeSection->addRow(notices);
    column->addWidget(noticeSection);
    m_noticeSection = noticeSection;

    auto* tableSection = new FormSection(QString(), this);
    auto* tableBox = new QWidget;
    auto* tableColumn = new QVBoxLayout(tableBox);
    tableColumn->setContentsMargins(0, 0, 0, 0);
    m_table = new GlossaryTable(m_model, tableBox);
    m_empty = SettingsForm::secondaryLabel(
        tr_("Glossary", "glossary.empty", "还没有术语。点「添加…」，把常用的品牌名、店铺名、商品名放进来。"), tableBox,
        false);
    tableColumn->addWidget(m_table);
    tableColumn->addWidget(m_empty);
    tableSection->addRow(tableBox);
    column->addWidget(tableSection);
    column->addWidget(SettingsForm::secondaryLabel(
        tr_("Glossary", "glossary.footer.linux",
            "术语表只存在这台电脑上。联网翻译时，只有这句话用到的词条会随这句一起发出。"),
        this));
    column->addStretch(1);

    connect(m_add, &QPushButton::clicked, m_model, &GlossaryPageModel::add);
    connect(m_model, &GlossaryPageModel::changed, this, [this] { follow(); });
    connect(m_model, &GlossaryPageModel::draftChanged, this, [this] { followDraft(); });
    connect(m_model, &GlossaryPageModel::confirmingDeleteChanged, this, [this] { followDelete(); });
    follow();
}

void GlossaryPage::follow() {
    m_count->setText(m_model->countText());
    const bool any = !m_model->entries().isEmpty();
    m_table->setVisible(any);
    m_empty->setVisible(!any);
    const int unreadable = m_model->unreadableCount();
    m_unreadable->setText(unreadable > 0 ? GlossaryText::unreadable(unreadable) : QString());
    m_unreadable->setVisible(unreadable > 0);
    const QStringList cleaned = m_model->cleanedTerms();
    m_cleaned->setText(cleaned.isEmpty() ? QString() : GlossaryText::cleaned(cleaned));
    m_cleaned->setVisible(!cleaned.isEmpty());
    m_saveFailed->setVisible(m_model->saveFailed());
    m_notice->setVisible(m_model->notice().has_value());
    m_noticeSection->setVisible(m_model->notice().has_value() || unreadable > 0 || !cleaned.isEmpty() ||
                                m_model->saveFailed());
}

void GlossaryPage::followDraft() {
    const std::optional<GlossaryDraft>& draft = m_model->draft();
    if (m_sheet && (!draft || m_sheet->workingCopy().id != draft->id)) {
        GlossaryEntrySheet* old = m_sheet;
        m_sheet = nullptr;
        old->hide();
        old->deleteLater();
    }
    if (!draft || m_sheet) return;
    m_sheet = new GlossaryEntrySheet(m_model, *draft, window());
    m_sheet->setAttribute(Qt::WA_DeleteOnClose, false);
    m_sheet->open();
}

void GlossaryPage::followDelete() {
    const std::optional<GlossaryEntry>& pending = m_model->confirmingDelete();
    if (!pending) {
        if (m_confirm) {
            QMessageBox* old = m_confirm;
            m_confirm = nullptr;
            old->hide();
            old->deleteLater();
        }
        return;
    }
    if (m_confirm) return;
    auto* box = new QMessageBox(window());
    box->setTextFormat(Qt::PlainText);
    box->setIcon(QMessageBox::Warning);
    box->setWindowModality(Qt::WindowModal);
    box->setText(tr_("Glossary", "glossary.deleteTitle", "删除「%@」？")
                     .replace(QStringLiteral("%@"), InterfaceDirection::isolate(pending->source)));
    QPushButton* remove = box->addButton(tr_("Glossary", "glossary.delete", "删除"), QMessageBox::DestructiveRole);
    QPushButton* cancel = box->addButton(tr_("Glossary", "glossary.sheet.cancel", "取消"), QMessageBox::RejectRole);
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    const GlossaryEntry entry = *pending;
    connect(box, &QMessageBox::finished, this, [this, box, remove, entry] {
        const bool confirmed = box->clickedButton() == remove;
        if (m_confirm == box) m_confirm = nullptr;
        box->deleteLater();
        if (confirmed) m_model->remove(entry);
        // The dialog is gone, also when the entry was no longer stored.
        m_model->setConfirmingDelete(std::nullopt);
    });
    m_confirm = box;
    box->open();
}

void GlossaryPage::previewSheet(QWidget* settingsWindow) {
    GlossaryPage* page = settingsWindow ? settingsWindow->findChild<GlossaryPage*>() : nullptr;
    if (!page) return;
    GlossaryPageModel* model = page->model();
    model->add();
    GlossaryEntrySheet* sheet = page->sheet();
    if (!sheet) return;
    const QList<GlossaryEntry> entries = model->entries();
    if (!entries.isEmpty()) {
        const GlossaryEntry& first = entries.first();
        sheet->sourceField()->setText(first.source.toUpper());
        Q_EMIT sheet->sourceField()->textEdited(sheet->sourceField()->text());
        // A kept term repeats an entry of any language.
        sheet->keepSwitch()->setChecked(true);
    }
    Snapshot::save(sheet, QStringLiteral("glossary-sheet"), 1.5);
}
