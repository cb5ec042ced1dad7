#include "Zephlet/Views/InterfaceDirection.h"
#include "Zephlet/Online/OnlineChoice.h"

#include <QCloseEvent>
#include <QLocale>
#include <QVBoxLayout>
#include <QWidget>

#include "Platform/Platform.h"
#include "Zephlet/Core/Log.h"
#include "Zephlet/Core/Prefs.h"
#include "Zephlet/Online/OnlineChoiceView.h"
#include "Zephlet/Online/OnlineTranslation.h"
#include "Zephlet/Views/Snapshot.h"
#include "Zephlet/Views/WindowFront.h"

namespace {

// Reports its closing, however it happens (the close button, a choice).
class ChoiceWindow final : public QWidget {
public:
    std::function<void()> onClose;

protected:
    void closeEvent(QCloseEvent* event) override {
        QWidget::closeEvent(event);
        if (event->isAccepted() && onClose) std::exchange(onClose, nullptr)();
    }
};

} // namespace

OnlineChoice::OnlineChoice(Prefs* prefs, OnlineTranslation* online)
    : m_prefs(prefs ? prefs : &Prefs::shared()), m_online(online ? online : &OnlineTranslation::shared()) {}

OnlineChoice::~OnlineChoice() {
    if (m_window) {
        static_cast<ChoiceWindow*>(m_window.data())->onClose = nullptr;
        delete m_window.data();
    }
}

OnlineChoice& OnlineChoice::shared() {
    static OnlineChoice instance;
    return instance;
}

OnlineChoiceView* OnlineChoice::view() const { return m_window ? m_view : nullptr; }

void OnlineChoice::bringForward() { WindowFront::bringForward(m_window); }

void OnlineChoice::show(std::function<void()> then) {
    m_then = then ? std::move(then) : [] {};
    if (m_window) {
        bringForward();
        return;
    }
    const QString serviceName = m_online->serviceName();

    auto* window = new ChoiceWindow;
    window->setWindowTitle(QStringLiteral("Zephlet"));
    // A title bar with a close button only: not resizable, no minimising.
    window->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    window->setAttribute(Qt::WA_DeleteOnClose);
    InterfaceDirection::apply(window);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* view = new OnlineChoiceView(
        serviceName, [this](bool online) { choose(online); }, window);
    layout->addWidget(view);
    m_view = view;
    window->setFixedSize(view->width(), view->heightForWidth(view->width()));

    window->onClose = [this] { closed(); };
    if (const auto screen = Platform::screens().mainScreen()) {
        const QRect area = Platform::Coordinates::toQt(screen->frame);
        window->move(area.center() - QPoint(window->width() / 2, window->height() / 2));
    }
    m_window = window;
    bringForward();
    Log::event(QStringLiteral("online_choice_shown"));
    Snapshot::save(window, QStringLiteral("online-choice"), 1.0);
}

void OnlineChoice::choose(bool online) {
    m_prefs->setOnlineTranslation(online);
    Log::event(QStringLiteral("online_choice"),
               {{QStringLiteral("online"), Log::flag(online)}});
    if (m_window) m_window->close();
}

void OnlineChoice::closed() {
    if (!m_prefs->onlineTranslation().has_value()) Log::event(QStringLiteral("online_choice_closed"));
    m_window = nullptr;
    m_view = nullptr;
    auto then = std::exchange(m_then, [] {});
    then();
}
