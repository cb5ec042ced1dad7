#include "Platform/Sim/SimChatWindow.h"

#include <QPainter>

#include <algorithm>

#include "Platform/Sim/SimPasteListener.h"
#include "Platform/Sim/SimServices.h"

namespace Platform::Sim {

namespace {

constexpr double kGlyphWidth = 6, kGlyphHeight = 12, kAdvance = 8, kLineHeight = 18;

bool isPaste(const KeyEvent& key) {
    return key.keyCode == KeyCode::v && (key.has(KeyFlags::command) || key.has(KeyFlags::control)) &&
           !key.has(KeyFlags::option);
}

} // namespace

SimChatWindow::SimChatWindow(SimServices& sim, qint32 pid, const QString& bundleID, QRectF frame, ChatLook look)
    : m_sim(sim), m_pid(pid), m_look(look), m_self(std::make_shared<SimChatWindow*>(this)) {
    const QList<RunningApplication> running = m_sim.desktop().runningApplications();
    if (std::none_of(running.begin(), running.end(), [pid](const RunningApplication& a) { return a.pid == pid; }))
        m_sim.desktop().launch(RunningApplication{pid, bundleID, bundleID});
    m_window = m_sim.desktop().addWindow(WindowInfo{0, pid, {}, QStringLiteral("Chat"), frame});

    std::weak_ptr<SimChatWindow*> weak = m_self;
    m_sim.screenCapture().setWindowPainter(m_window, [weak](QPainter& painter, QSizeF size) {
        auto self = weak.lock();
        if (!self) return;
        const SimChatWindow& w = **self;
        const ChatLook& l = w.m_look;
        painter.fillRect(QRectF(QPointF(0, 0), size), l.windowBackground);
        // A few received messages above the box.
        for (int i = 0; i < 3; ++i)
            painter.fillRect(QRectF(20, 20 + i * 30, 120 + i * 40, 12), l.messageColour);
        const QRectF outer(l.margin, size.height() - l.margin - l.boxHeight, size.width() - 2 * l.margin, l.boxHeight);
        if (l.border) {
            painter.fillRect(outer, *l.border);
            painter.fillRect(outer.adjusted(1, 1, -1, -1), l.boxBackground);
        } else {
            painter.fillRect(outer, l.boxBackground);
        }
        const QRectF area = outer.adjusted(l.insetLeft, l.insetTop, -l.insetRight, -l.insetBottom);
        QPointF pen = area.topLeft();
        for (const QChar c : w.m_text) {
            if (c == u'\n' || pen.x() + kGlyphWidth > area.right()) pen = QPointF(area.left(), pen.y() + kLineHeight);
            if (c == u'\n') continue;
            if (!c.isSpace()) painter.fillRect(QRectF(pen + QPointF(0, 3), QSizeF(kGlyphWidth, kGlyphHeight)), l.text);
            pen.rx() += kAdvance;
        }
        if (w.m_focused && w.m_showsCaret)
            painter.fillRect(QRectF(pen, QSizeF(l.caretWidth, kLineHeight)), l.caret);
    });

    m_clicks = m_sim.desktop().onLeftMouseDown([weak](QPointF point) {
        if (auto self = weak.lock()) (*self)->clicked(point);
    });
    // The program's paste keystroke (Ctrl+V as the desktop posts it).
    setPasteKeystrokeListener(m_sim.accessibility(), [weak](qint32 pid) {
        auto self = weak.lock();
        if (!self || (*self)->m_pid != pid) return false;
        SimChatWindow& w = **self;
        if (w.m_focused && !w.m_ignoresPaste) w.paste();
        return true;
    });
    m_sim.keyboard().setOnPosted([weak](const KeyEvent& key) {
        // Posted keys arrive on the next turn, as the system delivers them.
        Platform::scheduler().post([weak, key] {
            if (auto self = weak.lock()) (*self)->receive(key);
        });
    });
}

SimChatWindow::~SimChatWindow() {
    setPasteKeystrokeListener(m_sim.accessibility(), nullptr);
    m_sim.keyboard().setOnPosted(nullptr);
    m_sim.screenCapture().setWindowPainter(m_window, nullptr);
    for (TimerHandle& timer : m_pending)
        timer.cancel();
}

QRectF SimChatWindow::inputBox() const {
    const auto frame = m_sim.desktop().window(m_window);
    if (!frame) return {};
    const QRectF f = frame->frame;
    // Global points grow upwards: the box sits `margin` above the bottom.
    return QRectF(f.x() + m_look.margin, f.y() + m_look.margin, f.width() - 2 * m_look.margin, m_look.boxHeight);
}

QRectF SimChatWindow::textArea() const {
    const QRectF box = inputBox();
    if (box.isNull()) return box;
    return box.adjusted(m_look.insetLeft, m_look.insetBottom, -m_look.insetRight, -m_look.insetTop);
}

void SimChatWindow::clicked(QPointF point) {
    const auto info = m_sim.desktop().window(m_window);
    if (!info || !info->onScreen || !info->frame.contains(point)) {
        m_focused = false;
        return;
    }
    // The topmost window under the point takes the click.
    for (const WindowInfo& w : m_sim.desktop().onScreenWindows()) {
        if (!w.frame.contains(point)) continue;
        if (w.number != m_window) {
            m_focused = false;
            return;
        }
        break;
    }
    m_focused = inputBox().contains(point);
    m_sim.desktop().activate(m_pid);
}

void SimChatWindow::receive(const KeyEvent& key) {
    if (key.type != KeyEvent::Type::keyDown) return;
    const auto front = m_sim.desktop().frontmostApplication();
    if (!front || front->pid != m_pid || !m_focused) return;
    if (isPaste(key)) {
        if (!m_ignoresPaste) paste();
        return;
    }
    if (key.keyCode == KeyCode::returnKey && !key.has(KeyFlags::shift)) {
        if (m_text.isEmpty()) return;
        m_sent.append(m_text);
        m_sentAt.append(Platform::clock().monotonic());
        if (!m_keepsOnReturn) m_text.clear();
        return;
    }
    if (key.keyCode == KeyCode::deleteBackward) {
        m_text.chop(1);
        return;
    }
    if (key.has(KeyFlags::command) || key.has(KeyFlags::control)) return;
    m_text += key.characters.toString();
}

void SimChatWindow::paste() {
    std::weak_ptr<SimChatWindow*> weak = m_self;
    m_pending.append(Platform::scheduler().after(m_fetchDelay, [weak] {
        auto self = weak.lock();
        if (!self) return;
        SimChatWindow& w = **self;
        const PasteboardItems items = w.m_sim.pasteboard().clipboard().fetch(w.m_pid);
        ++w.m_fetched;
        if (!items.isEmpty()) w.m_text += QString::fromUtf8(items.first().value(kPlainTextType));
    }));
}

} // namespace Platform::Sim
