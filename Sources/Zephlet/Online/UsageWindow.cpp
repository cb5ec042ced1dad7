/*
 * Keeps a fixed-width window in step with the usage model. The constructor and each replyChanged
 * signal lead to rebuild(), which throws away the old content, makes a panel or an explaining
 * label, and sets the window's height to fit. Showing the window asks the model to refresh, so the
 * reply at hand is drawn first and a newer one replaces it through the signal.
 */
#include "Zephlet/Views/InterfaceDirection.h"
#include "Zephlet/Online/UsageWindow.h"

#include <QLabel>
#include <QVBoxLayout>

#include "Zephlet/Core/Localized.h"
#include "Zephlet/Online/UsageHistoryModel.h"
#include "Zephlet/Online/UsagePanel.h"
#include "Zephlet/Online/UsageSnapshot.h"
#include "Zephlet/Views/Appearance.h"
#include "Zephlet/Views/Snapshot.h"
#include "Zephlet/Views/WindowFront.h"

namespace {
constexpr int kWidth = 440;
constexpr int kMargin = 20;
} // namespace

UsageWindow::UsageWindow(UsageHistoryModel& model, QWidget* parent)
    : QWidget(parent, Qt::Window), m_model(model), m_layout(new QVBoxLayout(this)) {
    setWindowTitle(tr_("Online", "usage.window.title", "联网翻译用量"));
    InterfaceDirection::apply(this);
    m_layout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    m_layout->setSpacing(0);
    setFixedWidth(kWidth);
    // With this as the context object, the connection ends when the window is destroyed.
    connect(&m_model, &UsageHistoryModel::replyChanged, this, [this] { rebuild(); });
    rebuild();
}

QString UsageWindow::footnote() {
    return tr_("Online", "usage.footnote", "按世界协调时（UTC）的日期统计，由联网翻译服务记录");
}

void UsageWindow::rebuild() {
    // Deleting the old widget also takes it out of the layout. m_panel is a plain pointer to it,
    // so it is cleared at once.
    delete m_content.data();
    m_panel = nullptr;
    const std::optional<UsageSnapshot> snapshot = UsageSnapshot::make(m_model.reply());
    QWidget* content;
    if (snapshot) {
        m_panel = new UsagePanel(*snapshot, footnote(), this);
        content = m_panel;
    } else {
        // Nothing to draw: online translation off, no reply yet, or a reply
        // without history.
        auto* label = new QLabel(this);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignCenter);
        label->setFont(Appearance::font(Appearance::TextStyle::body, label->font()));
        label->setForegroundRole(QPalette::PlaceholderText);
        label->setMinimumHeight(120);
        label->setText(m_model.allowed()
                           ? tr_("Online", "usage.none", "暂时没有用量数据")
                           : tr_("Online", "usage.unavailable", "打开联网翻译后，这里显示联网翻译的用量"));
        content = label;
    }
    m_content = content;
    m_layout->addWidget(content);
    // A child added to a window already on screen starts hidden, so it is shown explicitly.
    content->show();
    // The layout is recomputed now, so the height below is measured with the new content.
    m_layout->invalidate();
    m_layout->activate();
    // Wrapped text gets taller as it gets narrower, so the height is asked for at the window's
    // real width.
    const int height =
        m_layout->hasHeightForWidth() ? m_layout->totalHeightForWidth(kWidth) : m_layout->totalSizeHint().height();
    setFixedHeight(height);
}

void UsageWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    detach(m_model.refresh());
}

UsageWindow& UsageWindow::open() {
    // Closing deletes the window and the QPointer turns null, so the next call builds a new one.
    static QPointer<UsageWindow> window;
    if (!window) {
        window = new UsageWindow(UsageHistoryModel::shared());
        window->setAttribute(Qt::WA_DeleteOnClose);
        WindowFront::centre(window);
        Snapshot::save(window, QStringLiteral("usage-panel"), 1.0);
    }
    WindowFront::bringForward(window);
    return *window;
}
