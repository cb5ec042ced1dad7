/*
 * Simulates a chat application's window: it paints itself, takes clicks and keys, and keeps the
 * typed text and the messages sent. Clicks decide the focus, and focus decides whether keys and
 * pastes reach the text. Each change of state ends in publish(), which paints the window anew and
 * hands the picture on only if it differs. Painting measures down from the window's top left,
 * while clicks and inputBox() use global points that grow upwards, so the two layouts must be kept
 * in step.
 */
#include "Platform/Sim/SimChatWindow.h"

#include <QPainter>

#include <algorithm>

#include "Platform/Sim/SimPasteListener.h"
#include "Platform/Sim/SimServices.h"

namespace Platform::Sim {

namespace {

constexpr double kGlyphWidth = 6, kGlyphHeight = 12, kAdvance = 8, kLineHeight = 18;

// Either Command or Control counts, so the same check serves both styles of shortcut; adding
// Option makes it a different key.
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

    // The callbacks hold a weak pointer to m_self instead of this, so one that runs after the
    // window is destroyed fails to lock and does nothing.
    std::weak_ptr<SimChatWindow*> weak = m_self;
    m_sim.screenCapture().setWindowPainter(m_window, [weak](QPainter& painter, QSizeF size) {
        if (auto self = weak.lock()) (*self)->draw(painter, size);
    });
    // A new size is a new picture.
    m_changes = m_sim.desktop().onWindowChanged(m_window, [weak] {
        if (auto self = weak.lock()) (*self)->publish();
    });
    publish();

    m_clicks = m_sim.desktop().onLeftMouseDown([weak](QPointF point) {
        if (auto self = weak.lock()) (*self)->clicked(point);
    });
    // The program's paste keystroke (Ctrl+V as the desktop posts it).
    setPasteKeystrokeListener(m_sim.accessibility(), [weak](qint32 pid) {
        auto self = weak.lock();
        if (!self || (*self)->m_pid != pid) return false;
        SimChatWindow& w = **self;
        // An ignored paste, or one without focus, still returns true: the result tells that the
        // keystroke was for this window's process, not that text will arrive.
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

ChatLook ChatLook::messenger() {
    ChatLook look;
    look.windowBackground = QColor(246, 246, 248);
    look.boxBackground = QColor(255, 255, 255);
    look.border = QColor(196, 196, 202);
    look.boxHeight = 44;
    look.listWidth = 180;
    look.titleHeight = 48;
    return look;
}

void SimChatWindow::draw(QPainter& painter, QSizeF size) const {
    const ChatLook& l = m_look;
    painter.fillRect(QRectF(QPointF(0, 0), size), l.windowBackground);
    // The input box, measured from the top. With a list of 180, a box height of 44 and a margin of
    // 10, an 800 by 600 window puts it at x 190, y 546, 600 wide. inputBox() must describe the
    // same place.
    const QRectF outer(l.listWidth + l.margin, size.height() - l.margin - l.boxHeight,
                       size.width() - l.listWidth - 2 * l.margin, l.boxHeight);
    // With neither a list nor a title, m_messages is not painted at all; the else branch shows
    // three fixed bars instead.
    if (l.listWidth > 0 || l.titleHeight > 0) {
        // The messenger: lines between list, title, conversation and input.
        if (l.listWidth > 0) painter.fillRect(QRectF(l.listWidth, 0, 1, size.height()), l.lines);
        if (l.titleHeight > 0) painter.fillRect(QRectF(l.listWidth, l.titleHeight, size.width(), 1), l.lines);
        painter.fillRect(QRectF(l.listWidth, outer.top() - l.margin - 1, size.width(), 1), l.lines);
        // The list's conversations: short gray rows at its left, clear of
        // the strips a scroll of the conversation is measured in.
        for (double y = 16; y + 30 < size.height(); y += 52)
            painter.fillRect(QRectF(14, y, std::max(0.0, l.listWidth / 2 - 14), 10), QColor(214, 214, 220));
        const QRectF area = messageArea(size);
        painter.save();
        painter.setClipRect(area);
        for (int i = 0; i < m_messages.size(); ++i) {
            const QRectF block = messageRect(i);
            // A striped avatar: rows of grays in no repeating order, as a
            // face gives, so a scroll matches them at one distance only.
            const QRectF avatar(area.left() + 12, block.top() - 5, 24, 24);
            // Seeded from the index alone, so a message gets the same avatar on every repaint. A
            // random seed would make each picture differ and defeat the comparison in publish().
            // The grays run from 70 to 189.
            std::uint32_t seed = 2166136261u ^ std::uint32_t(i * 7919);
            for (int row = 0; row < 24; ++row) {
                seed = seed * 1664525u + 1013904223u;
                const int gray = 70 + int((seed >> 24) % 120);
                painter.fillRect(QRectF(avatar.left(), avatar.top() + row, 24, 1), QColor(gray, gray, gray + 4));
            }
            painter.fillRect(block, m_messages[i].colour);
        }
        painter.restore();
    } else {
        // A few received messages above the box.
        for (int i = 0; i < 3; ++i)
            painter.fillRect(QRectF(20, 20 + i * 30, 120 + i * 40, 12), l.messageColour);
    }
    if (l.border) {
        painter.fillRect(outer, *l.border);
        painter.fillRect(outer.adjusted(1, 1, -1, -1), l.boxBackground);
    } else {
        painter.fillRect(outer, l.boxBackground);
    }
    const QRectF area = outer.adjusted(l.insetLeft, l.insetTop, -l.insetRight, -l.insetBottom);
    QPointF pen = area.topLeft();
    for (const QChar c : m_text) {
        // Wraps before a glyph that would cross the right edge. In an area 100 wide, glyphs start
        // at 0, 8, up to 88, so twelve fit; the next would end at 102 and moves down a line.
        if (c == u'\n' || pen.x() + kGlyphWidth > area.right()) pen = QPointF(area.left(), pen.y() + kLineHeight);
        if (c == u'\n') continue;
        if (!c.isSpace()) painter.fillRect(QRectF(pen + QPointF(0, 3), QSizeF(kGlyphWidth, kGlyphHeight)), l.text);
        pen.rx() += kAdvance;
    }
    // The pen rests after the last character, so the caret shows there; after a full line it stays
    // at that line's end until another character wraps.
    if (m_focused && m_showsCaret) painter.fillRect(QRectF(pen, QSizeF(l.caretWidth, kLineHeight)), l.caret);
}

// The part of the window that messages are clipped to. Its bottom is the y of the line draw()
// paints above the input, so scrolled messages cover neither that line nor the box.
QRectF SimChatWindow::messageArea(QSizeF size) const {
    const double top = m_look.titleHeight > 0 ? m_look.titleHeight + 1 : 0;
    const double bottom = size.height() - m_look.boxHeight - 2 * m_look.margin - 1;
    const double left = m_look.listWidth > 0 ? m_look.listWidth + 1 : 0;
    return QRectF(left, top, std::max(0.0, size.width() - left), std::max(0.0, bottom - top));
}

// Measured from the window's top left and not clipped, so a scrolled message can lie outside
// messageArea(). With the area's top at 49 and 30 scrolled, message 2 starts at 49 + 20 + 80 - 30
// = 119. Width is 8 per character, counting at least four, and stops 64 short of the area's width.
QRectF SimChatWindow::messageRect(int index) const {
    const auto info = m_sim.desktop().window(m_window);
    const QSizeF size = info ? info->frame.size() : QSizeF();
    const QRectF area = messageArea(size);
    const Message& m = m_messages.value(index);
    const double width = std::min(kAdvance * double(std::max<qsizetype>(m.text.size(), 4)), area.width() - 64);
    return QRectF(area.left() + 48, area.top() + 20 + 40 * index - m_scrolled, std::max(8.0, width), 14);
}

void SimChatWindow::addMessage(const QString& text, std::optional<QColor> colour) {
    // Saturated colours far from the grays of the window, its avatars and
    // its box, and from each other.
    static const QList<QColor> palette{{200, 40, 40},  {40, 150, 60},  {40, 70, 200},  {190, 120, 20},
                                       {140, 40, 170}, {20, 150, 160}, {200, 60, 140}, {110, 130, 20}};
    // The default colours repeat after eight, so the ninth message shares the first one's unless a
    // colour is given.
    const QColor c = colour.value_or(palette.at(m_messages.size() % palette.size()));
    m_messages.append({text, c});
    // draw() paints a message as a plain bar, so the recogniser is told which text the colour
    // stands for, before the picture showing it goes out.
    m_sim.textRecognition().addBlock(c, text);
    publish();
}

void SimChatWindow::scrollMessages(double dy) {
    // A positive distance moves the messages up; nothing limits it to the conversation's length.
    m_scrolled += dy;
    publish();
}

QImage SimChatWindow::picture() const {
    const auto info = m_sim.desktop().window(m_window);
    if (!info) return {};
    const QSize size = info->frame.size().toSize();
    if (size.isEmpty()) return {};
    QImage out(size, QImage::Format_RGB32);
    QPainter painter(&out);
    draw(painter, info->frame.size());
    return out;
}

void SimChatWindow::publish() {
    const QImage now = picture();
    // A missing or empty window gives a null picture, and an unchanged one is dropped, so callers
    // may publish without checking whether anything visible changed.
    if (now.isNull() || now == m_published) return;
    m_published = now;
    m_sim.windowCapture().setWindowPicture(m_window, now);
}

QRectF SimChatWindow::inputBox() const {
    const auto frame = m_sim.desktop().window(m_window);
    if (!frame) return {};
    const QRectF f = frame->frame;
    // Global points grow upwards: the box sits `margin` above the bottom.
    return QRectF(f.x() + m_look.listWidth + m_look.margin, f.y() + m_look.margin,
                  f.width() - m_look.listWidth - 2 * m_look.margin, m_look.boxHeight);
}

QRectF SimChatWindow::textArea() const {
    const QRectF box = inputBox();
    if (box.isNull()) return box;
    // The insets swap places compared with draw(): here the smaller y is the lower edge, so the
    // bottom inset goes first.
    return box.adjusted(m_look.insetLeft, m_look.insetBottom, -m_look.insetRight, -m_look.insetTop);
}

void SimChatWindow::clicked(QPointF point) {
    const auto info = m_sim.desktop().window(m_window);
    if (!info || !info->onScreen || !info->frame.contains(point)) {
        setInputFocused(false);
        return;
    }
    // The topmost window under the point takes the click.
    for (const WindowInfo& w : m_sim.desktop().onScreenWindows()) {
        if (!w.frame.contains(point)) continue;
        if (w.number != m_window) {
            setInputFocused(false);
            return;
        }
        break;
    }
    // A click elsewhere in the window still activates the application but takes the focus from the
    // box.
    m_focused = inputBox().contains(point);
    m_sim.desktop().activate(m_pid);
    publish();
}

void SimChatWindow::receive(const KeyEvent& key) {
    if (key.type != KeyEvent::Type::keyDown) return;
    const auto front = m_sim.desktop().frontmostApplication();
    // Keys count only while this application is frontmost and its box has the focus, both judged
    // on arrival rather than when the key was posted.
    if (!front || front->pid != m_pid || !m_focused) return;
    if (isPaste(key)) {
        if (!m_ignoresPaste) paste();
        return;
    }
    // Return sends the text, while Shift+Return falls through to the end and adds its characters.
    if (key.keyCode == KeyCode::returnKey && !key.has(KeyFlags::shift)) {
        if (m_text.isEmpty()) return;
        m_sent.append(m_text);
        m_sentAt.append(Platform::clock().monotonic());
        // When the text is kept, a second Return sends the same message again.
        if (!m_keepsOnReturn) m_text.clear();
        publish();
        return;
    }
    if (key.keyCode == KeyCode::deleteBackward) {
        m_text.chop(1);
        publish();
        return;
    }
    // Other shortcuts must not type their letters into the box.
    if (key.has(KeyFlags::command) || key.has(KeyFlags::control)) return;
    m_text += key.characters.toString();
    publish();
}

void SimChatWindow::paste() {
    std::weak_ptr<SimChatWindow*> weak = m_self;
    // The clipboard is read only after the delay, so what it holds then is inserted, not what it
    // held at the keystroke. The timer is kept so the destructor can cancel it.
    m_pending.append(Platform::scheduler().after(m_fetchDelay, [weak] {
        auto self = weak.lock();
        if (!self) return;
        SimChatWindow& w = **self;
        const PasteboardItems items = w.m_sim.pasteboard().clipboard().fetch(w.m_pid);
        // Counts the fetch even when the clipboard gave nothing to insert.
        ++w.m_fetched;
        if (!items.isEmpty()) w.m_text += QString::fromUtf8(items.first().value(kPlainTextType));
        w.publish();
    }));
}

} // namespace Platform::Sim
