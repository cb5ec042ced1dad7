#include "Zephlet/Settings/HotKeyRecorder.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include "Zephlet/Settings/SettingsTab.h"
#include "Zephlet/Settings/SettingsWindowController.h"
#include "Zephlet/Views/Appearance.h"
#include "Zephlet/Views/DialogWindow.h"
#include "Zephlet/Views/PageWidgets.h"

namespace {

// The recorder's button: it draws the accent border while recording and
// is as large as what its layout holds.
class RecorderButton : public QAbstractButton {
public:
    explicit RecorderButton(QWidget* parent) : QAbstractButton(parent) {
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
    }
    bool recording = false;
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QSize(60, 30); }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (recording) {
            QPen pen(Appearance::accent(palette()), 1.5);
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 5, 5);
        }
        if (hasFocus()) {
            QPen ring(Appearance::accent(palette()), 1);
            painter.setPen(ring);
            painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        }
    }
};

} // namespace

KeyCapView::KeyCapView(KeyCombo::Cap cap, QWidget* parent) : QWidget(parent), m_cap(std::move(cap)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QFont KeyCapView::symbolFont() const {
    QFont f = font();
    f.setPixelSize(11);
    return f;
}

QFont KeyCapView::nameFont() const {
    QFont f = font();
    if (m_cap.symbol) {
        f.setPixelSize(10);
    } else {
        f.setPixelSize(13);
        f.setWeight(QFont::Medium);
    }
    return f;
}

QSize KeyCapView::sizeHint() const {
    const QFontMetrics name(nameFont());
    int width = name.horizontalAdvance(m_cap.name);
    if (m_cap.symbol) width = std::max(width, QFontMetrics(symbolFont()).horizontalAdvance(*m_cap.symbol));
    // Padded 6 px left and right; at least 26 x 30, plus the shadow line.
    return {std::max(26, width + 12), 31};
}

void KeyCapView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF cap = QRectF(0, 0, width(), height() - 1);
    QPainterPath shape;
    shape.addRoundedRect(cap.adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    // A crisp shadow one pixel down.
    painter.fillPath(shape.translated(0, 1), QColor(0, 0, 0, int(0.12 * 255)));
    const bool dark = Appearance::isDark(palette());
    painter.fillPath(shape, dark ? QColor(0x4a, 0x4a, 0x4c) : QColor(Qt::white));
    painter.setPen(QPen(Appearance::primary(palette(), 0.15), 1));
    painter.drawPath(shape);
    painter.setPen(Appearance::primary(palette()));
    const QRectF inner = cap.adjusted(6, 2, -6, -2);
    if (m_cap.symbol) {
        const QFontMetricsF symbol(symbolFont());
        const QFontMetricsF name(nameFont());
        const double total = symbol.height() + name.height();
        const double top = inner.top() + (inner.height() - total) / 2;
        painter.setFont(symbolFont());
        painter.drawText(QRectF(inner.left(), top, inner.width(), symbol.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         *m_cap.symbol);
        painter.setFont(nameFont());
        painter.drawText(QRectF(inner.left(), top + symbol.height(), inner.width(), name.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, m_cap.name);
    } else {
        painter.setFont(nameFont());
        painter.drawText(inner, Qt::AlignCenter, m_cap.name);
    }
}

HotKeyRecorder::HotKeyRecorder(HotKeyID id, Prefs& prefs, HotKeyRecorderModel::Accept accept,
                               HotKeyRecorderModel::Preview initial, QWidget* parent)
    : QWidget(parent), m_model(new HotKeyRecorderModel(id, prefs, std::move(accept), std::move(initial), this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_warning = new WarningText(QString(), this);
    row->addWidget(m_warning, 1);

    auto* button = new RecorderButton(this);
    m_button = button;
    auto* inside = new QHBoxLayout(button);
    inside->setContentsMargins(0, 0, 0, 0);
    inside->setSpacing(0);
    m_capsRow = new QWidget(button);
    m_capsRow->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Caps read control, option, shift, command, key in every language.
    m_capsRow->setLayoutDirection(Qt::LeftToRight);
    m_capsLayout = new QHBoxLayout(m_capsRow);
    m_capsLayout->setContentsMargins(0, 0, 0, 0);
    m_capsLayout->setSpacing(4);
    inside->addWidget(m_capsRow);
    m_prompt = new QLabel(HotKeyRecorderModel::recordingText(), button);
    m_prompt->setTextFormat(Qt::PlainText);
    m_prompt->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_prompt->setContentsMargins(8, 0, 8, 0);
    m_prompt->setMinimumHeight(30);
    m_prompt->setAlignment(Qt::AlignCenter);
    inside->addWidget(m_prompt);
    row->addWidget(button, 0, Qt::AlignVCenter);

    connect(button, &QAbstractButton::clicked, m_model, &HotKeyRecorderModel::click);
    connect(m_model, &HotKeyRecorderModel::changed, this, [this] { refresh(); });
    // Every way out of recording stops it, so each pause has its resume.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive) m_model->stop();
    });
    connect(qApp, &QCoreApplication::aboutToQuit, m_model, &HotKeyRecorderModel::stop);
    connect(&SettingsWindowController::shared(), &SettingsWindowController::settingsTabWillChange, m_model,
            &HotKeyRecorderModel::stop);
    refresh();
}

HotKeyRecorder::~HotKeyRecorder() {
    m_model->stop();
    if (m_filtering) qApp->removeEventFilter(this);
    if (m_watchedWindow) m_watchedWindow->removeEventFilter(this);
}

QList<KeyCapView*> HotKeyRecorder::caps() const {
    return m_capsRow->isHidden() ? QList<KeyCapView*>{} : m_capsRow->findChildren<KeyCapView*>();
}

void HotKeyRecorder::follow() {
    const bool recording = m_model->recording();
    // The key monitor: every key press of the program while recording.
    if (recording && !m_filtering) {
        qApp->installEventFilter(this);
        m_filtering = true;
    } else if (!recording && m_filtering) {
        qApp->removeEventFilter(this);
        m_filtering = false;
    }
    QWidget* top = window();
    if (recording && top != this && m_watchedWindow != top) {
        if (m_watchedWindow) m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = top;
        top->installEventFilter(this);
    } else if (!recording && m_watchedWindow) {
        m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = nullptr;
    }
}

void HotKeyRecorder::refresh() {
    const bool recording = m_model->recording();
    if (!m_model->holdsPause() && recording) {
        // A preview's recording look: no key monitor, nothing paused.
    } else {
        follow();
    }
    m_warning->setText(m_model->message());
    m_warning->setVisible(!m_model->message().isEmpty());
    auto* button = static_cast<RecorderButton*>(m_button);
    button->recording = recording;
    m_prompt->setVisible(recording);
    m_capsRow->setVisible(!recording);
    if (!recording) {
        while (QLayoutItem* item = m_capsLayout->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        for (const KeyCombo::Cap& cap : m_model->combo().caps()) m_capsLayout->addWidget(new KeyCapView(cap, m_capsRow));
    }
    button->setAccessibleName(recording ? HotKeyRecorderModel::recordingText() : m_model->combo().spokenString());
    button->updateGeometry();
    button->update();
}

bool HotKeyRecorder::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_watchedWindow && (event->type() == QEvent::Close || event->type() == QEvent::Hide)) {
        m_model->stop();
        return false;
    }
    if (event->type() != QEvent::KeyPress || !m_model->recording()) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const auto windowKey = DialogWindow::windowKey(*key);
    const bool passes = windowKey && (windowKey->kind == DialogWindow::WindowKey::Kind::close ||
                                      windowKey->index < SettingsTabs::all().size());
    return m_model->key(RecorderKey::from(*key), passes) == HotKeyRecorderModel::KeyResult::swallow;
}

void HotKeyRecorder::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Hidden with its page or window: recording ends.
    if (!event->spontaneous()) m_model->stop();
}
