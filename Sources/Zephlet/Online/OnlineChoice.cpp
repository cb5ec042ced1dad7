#include "Zephlet/Online/OnlineChoice.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

#include "Zephlet/Localized.h"
#include "Zephlet/Log.h"
#include "Zephlet/Prefs.h"
#include "Zephlet/Snapshot.h"

namespace {

// Reports its closing, however it happens.
class ChoiceWindow final : public QWidget {
public:
    std::function<void()> onClose;

protected:
    void closeEvent(QCloseEvent* event) override {
        QWidget::closeEvent(event);
        if (onClose) onClose();
    }
};

QPushButton* card(const QString& title, const QString& detail, QWidget* parent) {
    auto* button = new QPushButton(title + QLatin1Char('\n') + detail, parent);
    button->setMinimumHeight(64);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return button;
}

} // namespace

OnlineChoice& OnlineChoice::shared() {
    static OnlineChoice instance;
    return instance;
}

void OnlineChoice::show(std::function<void()> then) {
    m_then = then ? std::move(then) : [] {};
    auto bringForward = [this] {
        m_window->show();
        m_window->raise();
        if (!Snapshot::isActive()) m_window->activateWindow();
    };
    if (m_window) {
        bringForward();
        return;
    }
    auto* window = new ChoiceWindow;
    window->setWindowTitle(QStringLiteral("Zephlet"));
    window->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    window->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(22, 22, 22, 22);
    layout->setSpacing(16);
    auto* title = new QLabel(tr_("Online", "choice.title", "翻译用哪种方式？"), window);
    QFont bold = title->font();
    bold.setPixelSize(17);
    bold.setBold(true);
    title->setFont(bold);
    layout->addWidget(title);
    auto* cards = new QHBoxLayout;
    cards->setSpacing(12);
    QPushButton* online = card(tr_("Online", "choice.online.title", "联网翻译（推荐）"),
                               tr_("Online", "choice.online.detail", "更准、更自然"), window);
    QPushButton* local = card(tr_("Online", "choice.local.title", "只用本机"),
                              tr_("Online", "choice.local.detail", "专业词、口语差一些"), window);
    cards->addWidget(online);
    cards->addWidget(local);
    layout->addLayout(cards);
    window->setFixedWidth(520);
    window->adjustSize();
    QObject::connect(online, &QPushButton::clicked, window, [this] { choose(true); });
    QObject::connect(local, &QPushButton::clicked, window, [this] { choose(false); });
    window->onClose = [this] { closed(); };
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        window->move(area.center() - QPoint(window->width() / 2, window->height() / 2));
    }
    m_window = window;
    bringForward();
    Log::event(QStringLiteral("online_choice_shown"));
    Snapshot::save(window, QStringLiteral("online-choice"), 1.0);
}

void OnlineChoice::choose(bool online) {
    Prefs::shared().setOnlineTranslation(online);
    Log::event(QStringLiteral("online_choice"),
               {{QStringLiteral("online"), online ? QStringLiteral("true") : QStringLiteral("false")}});
    if (m_window) m_window->close();
}

void OnlineChoice::closed() {
    if (!Prefs::shared().onlineTranslation().has_value()) Log::event(QStringLiteral("online_choice_closed"));
    m_window = nullptr;
    auto then = std::exchange(m_then, [] {});
    then();
}
