/*
 * Lists a capture's texts in rows that can be selected and copied, with a status line above and a
 * bar of page-wide copy buttons below. The page holds no texts of its own: model signals lead to
 * rebuildRows, refreshStatus, refreshBar or refreshMarks, which read the model again. Copying runs
 * the other way, from a button or menu through the row's callback into the model, whose signals
 * then bring back the check mark or message. Rows are fixed once built except for their copied
 * mark, so a change of content replaces them.
 */
#include "Zephlet/CaptureView/CaptureTextPage.h"

#include <QAction>
#include <QApplication>
#include <QPainter>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "Zephlet/Core/Localized.h"
#include "Zephlet/CaptureView/ScreenResultText.h"

namespace {

QLabel* selectableLabel(const QString& text, double points, bool secondary, QWidget* parent) {
    auto* label = new QLabel(parent);
    QFont f = label->font();
    f.setPointSizeF(points);
    label->setFont(f);
    // QLabel otherwise guesses the format, and captured text that looks like markup would be
    // rendered instead of shown as it is.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    label->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    if (secondary) {
        QPalette p = label->palette();
        // QLabel paints with WindowText, so the dimmer placeholder colour is copied into that
        // role.
        p.setColor(QPalette::WindowText, p.color(QPalette::PlaceholderText));
        label->setPalette(p);
    }
    return label;
}

// The row button's symbol, drawn here so it shows without an icon theme:
// two overlapping sheets, or a check mark once copied.
QIcon copyIcon(bool copied, const QColor& color) {
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    // The pixmap is allocated in device pixels while drawing stays in a 16 x 16 space: at ratio 2
    // it holds 32 x 32 pixels and the symbol stays sharp.
    QPixmap pixmap(QSize(16, 16) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap has undefined content, so it is cleared before the strokes are drawn.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, 1.4);
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    if (copied) {
        painter.drawPolyline(QPolygonF({QPointF(3, 8.5), QPointF(6.5, 12), QPointF(13, 4.5)}));
    } else {
        painter.drawRoundedRect(QRectF(2.5, 4.5, 8, 9.5), 1.5, 1.5);
        painter.drawPolyline(QPolygonF({QPointF(5.5, 2.5), QPointF(13.5, 2.5), QPointF(13.5, 11.5)}));
    }
    // The painter has to let go of the pixmap before the icon takes it.
    painter.end();
    return QIcon(pixmap);
}

void setSecondary(QLabel* label, const QColor& color) {
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
}

} // namespace

CaptureTextRow::CaptureTextRow(CaptureTextPageModel::Row row, const QString& language, bool draft, bool copied,
                               Copy copy, QWidget* parent)
    : QWidget(parent), m_row(std::move(row)), m_copy(std::move(copy)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* column = new QVBoxLayout;
    column->setSpacing(3);
    if (m_row.translation) column->addWidget(new ScreenResultText(*m_row.translation, language, draft, this));
    const bool translated = m_row.translation.has_value();
    // With a translation above it the original is the smaller, dimmed line at 12 points; alone it
    // is the main text at 15.
    QLabel* original = selectableLabel(m_row.original, translated ? 12 : 15, translated, this);
    original->setObjectName(QStringLiteral("capture.text.original"));
    column->addWidget(original);
    layout->addLayout(column, 1);

    m_button = new QToolButton(this);
    m_button->setObjectName(QStringLiteral("capture.text.copyRow"));
    m_button->setAutoRaise(true);
    m_button->setToolTip(tr_("ScreenTranslate", "screen.text.copyRow", "复制这一段"));
    m_button->setAccessibleName(m_button->toolTip());
    layout->addWidget(m_button, 0, Qt::AlignTop);
    QObject::connect(m_button, &QToolButton::clicked, this, [this] {
        if (m_copy) m_copy(copiedText());
    });
    // The field starts as the opposite of the wanted state, so setCopied does not return early and
    // the button gets its first icon.
    m_copied = !copied;
    setCopied(copied);

    // The action exists only when there is a translation, so its handler may dereference the
    // optional.
    if (translated) {
        auto* a = new QAction(tr_("ScreenTranslate", "screen.button.copyTranslation", "复制译文"), this);
        QObject::connect(a, &QAction::triggered, this, [this] {
            if (m_copy) m_copy(*m_row.translation);
        });
        m_actions.append(a);
    }
    auto* b = new QAction(tr_("ScreenTranslate", "screen.button.copyOriginal", "复制原文"), this);
    QObject::connect(b, &QAction::triggered, this, [this] {
        if (m_copy) m_copy(m_row.original);
    });
    m_actions.append(b);
    setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // The row owns the actions and the menu merely lists them, so they outlive each menu and
        // can be shown again.
        QMenu menu(this);
        menu.addActions(m_actions);
        menu.exec(mapToGlobal(at));
    });
}

void CaptureTextRow::setCopied(bool copied) {
    // An unchanged mark returns here, which lets refreshMarks call every row without redrawing
    // icons for nothing.
    if (m_copied == copied) return;
    m_copied = copied;
    m_button->setIcon(copyIcon(copied, m_button->palette().color(QPalette::ButtonText)));
    // The icon alone tells a screen reader nothing, so the state is repeated as a description and
    // cleared with the mark.
    m_button->setAccessibleDescription(copied ? QStringLiteral("✓") : QString());
}

// The choice depends on whether a translation is present, not on its content: an empty one is
// still copied in place of the original.
QString CaptureTextRow::copiedText() const { return m_row.translation.value_or(m_row.original); }

CaptureTextPage::CaptureTextPage(CaptureTextPageModel* model, QWidget* parent) : QWidget(parent), m_model(model) {
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(10);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("capture.text.status"));
    QFont sf = m_status->font();
    sf.setPointSizeF(13);
    m_status->setFont(sf);
    m_status->setWordWrap(true);
    setSecondary(m_status, palette().color(QPalette::PlaceholderText));
    layout->addWidget(m_status);

    auto* scroll = new QScrollArea(this);
    // The list follows the viewport's width, so long texts wrap instead of running out sideways,
    // where there is no scroll bar.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list = new QWidget;
    m_list->setAutoFillBackground(false);
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(12);
    // The stretch at the end takes the spare height and keeps a few rows at the top; rows are
    // inserted before it.
    m_listLayout->addStretch(1);
    // The scroll area takes ownership of the list, which was created without a parent.
    scroll->setWidget(m_list);
    scroll->viewport()->setAutoFillBackground(false);
    layout->addWidget(scroll, 1);

    auto* bar = new QHBoxLayout;
    bar->setSpacing(12);
    m_copyTranslations =
        new QPushButton(tr_("ScreenTranslate", "screen.text.copyAllTranslations", "复制全部译文"), this);
    m_copyTranslations->setObjectName(QStringLiteral("capture.text.copyAllTranslations"));
    m_copyOriginals = new QPushButton(tr_("ScreenTranslate", "screen.text.copyAllOriginals", "复制全部原文"), this);
    m_copyOriginals->setObjectName(QStringLiteral("capture.text.copyAllOriginals"));
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("capture.text.message"));
    for (QWidget* w : {static_cast<QWidget*>(m_copyTranslations), static_cast<QWidget*>(m_copyOriginals),
                       static_cast<QWidget*>(m_message)}) {
        QFont f = w->font();
        f.setPointSizeF(11);
        w->setFont(f);
        bar->addWidget(w);
    }
    m_copyTranslations->setFlat(true);
    m_copyOriginals->setFlat(true);
    bar->addStretch(1);
    layout->addLayout(bar);

    QObject::connect(m_copyTranslations, &QPushButton::clicked, this, [this] {
        // No row id is passed, since this text belongs to the page as a whole and not to one row.
        if (m_model) m_model->copy(m_model->allTranslations(), std::nullopt);
    });
    QObject::connect(m_copyOriginals, &QPushButton::clicked, this, [this] {
        if (m_model) m_model->copy(m_model->allOriginals(), std::nullopt);
    });
    using M = CaptureTextPageModel;
    // Language and draft state are handed to a row when it is built, so a change of either
    // rebuilds the rows just as new texts do. The bar follows because its buttons and message
    // depend on the same values.
    for (auto signal : {&M::rowsChanged, &M::draftChanged, &M::targetLanguageChanged})
        QObject::connect(model, signal, this, [this] {
            rebuildRows();
            refreshBar();
        });
    for (auto signal : {&M::phaseChanged, &M::preparingOCRChanged, &M::allNativeChanged})
        QObject::connect(model, signal, this, [this] { refreshStatus(); });
    for (auto signal : {&M::copiedAllChanged, &M::noticeChanged})
        QObject::connect(model, signal, this, [this] { refreshBar(); });
    // A copied mark is changed in place. Rebuilding here would lose text selections and delete the
    // row whose click is still being handled.
    QObject::connect(model, &M::copiedRowChanged, this, [this] { refreshMarks(); });
    // The signals report later changes only, so the model's present state is read once here.
    rebuildRows();
    refreshStatus();
    refreshBar();
}

void CaptureTextPage::rebuildRows() {
    // Rows are deleted at once, not on a later turn, so this must not be reached from a row's own
    // click handler. Deletion also takes them out of the layout, leaving just the stretch.
    for (CaptureTextRow* r : std::as_const(m_rows))
        delete r;
    m_rows.clear();
    if (!m_model) return;
    int at = 0;
    for (const CaptureTextPageModel::Row& row : m_model->rows()) {
        // The callback keeps a guarded pointer and its own copy of the id, so it does not depend
        // on the loop's row reference or on the model still existing when the user clicks.
        QPointer<CaptureTextPageModel> model = m_model;
        const QString id = row.id;
        auto* view = new CaptureTextRow(row, m_model->targetLanguage(), m_model->draft(), m_model->copiedRow() == id,
                                        [model, id](const QString& text) {
                                            if (model) model->copy(text, id);
                                        },
                                        m_list);
        // Three rows go in at 0, 1 and 2, which moves the stretch to 3 and keeps the model's
        // order.
        m_listLayout->insertWidget(at++, view);
        m_rows.append(view);
    }
}

void CaptureTextPage::refreshStatus() {
    const std::optional<QString> status = m_model ? m_model->status() : std::nullopt;
    m_status->setText(status.value_or(QString()));
    // A missing status hides the label, so the layout gives its space to the list; an empty but
    // present one keeps it visible.
    m_status->setVisible(status.has_value());
}

void CaptureTextPage::refreshBar() {
    if (!m_model) return;
    m_copyTranslations->setVisible(m_model->anyTranslation());
    m_copyOriginals->setVisible(!m_model->rows().isEmpty());
    const QColor secondary = palette().color(QPalette::PlaceholderText);
    // One message shows at a time, in this order: the copy confirmation, the pending draft, then
    // the notice. A notice that arrives during a draft therefore appears once the draft ends, if
    // it is still set.
    if (m_model->copiedAll()) {
        m_message->setText(tr_("ScreenTranslate", "screen.copied", "已复制"));
        setSecondary(m_message, secondary);
    } else if (m_model->draft()) {
        m_message->setText(tr_("Online", "screen.onlinePending", "联网翻译中…"));
        setSecondary(m_message, secondary);
    } else if (!m_model->notice().isEmpty()) {
        m_message->setText(m_model->notice());
        setSecondary(m_message, QColor(0xff, 0x95, 0x00));
    } else {
        m_message->clear();
    }
    m_message->setVisible(!m_message->text().isEmpty());
}

void CaptureTextPage::refreshMarks() {
    if (!m_model) return;
    // Every row is checked because the mark can move: the row copied before must lose it when
    // another gains it.
    for (CaptureTextRow* r : std::as_const(m_rows))
        r->setCopied(m_model->copiedRow() == r->row().id);
}
