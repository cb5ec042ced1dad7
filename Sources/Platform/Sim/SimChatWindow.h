#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

#include "Foundation/Scheduler.h"
#include "Platform/KeyEvent.h"
#include "Platform/Subscription.h"

class QPainter;

namespace Platform::Sim {

class SimServices;

// How a chat application draws its window: the message list, and at the
// bottom an outlined input box whose text sits `textInsets` inside it.
// Lengths are points.
struct ChatLook {
    QColor windowBackground{40, 40, 44};
    QColor messageColour{200, 200, 200};
    QColor boxBackground{255, 255, 255};
    // No border: the box is told apart by its background only.
    std::optional<QColor> border = QColor(200, 200, 200);
    QColor text{20, 20, 20};
    QColor caret{20, 20, 20};
    double caretWidth = 2;
    // Space between the box's outer edge and its text: top, left, bottom, right.
    double insetTop = 8, insetLeft = 10, insetBottom = 8, insetRight = 10;
    // Distance of the box from the window's left, right and bottom edges.
    double margin = 10;
    double boxHeight = 120;
    // A messenger's layout (all zero: the plain window above): a list
    // column `listWidth` wide at the left and a title band `titleHeight`
    // high at the top, each ended by a line of `lines`; the input box sits
    // in an input band under the conversation, also ended by a line.
    double listWidth = 0;
    double titleHeight = 0;
    QColor lines{120, 120, 126};

    // The messenger look the watch is tried on: list column, title band,
    // conversation and input band, in light colours.
    static ChatLook messenger();
};

// A chat application's window on the simulated desktop. It draws its own
// input field (the accessibility tree sees nothing there), so the program
// can only read it from pixels and reach it with keys and clicks:
// - a click inside the input box focuses it (and brings the application
//   to the front); a click elsewhere in the window takes the focus away;
// - posted keys reach it while its application is in front and the box
//   has the focus: characters are typed, Delete removes one, the paste
//   keystroke (V with Ctrl or the command flag) fetches the clipboard's
//   text after the fetch delay and types it, Return sends the text (it is
//   recorded) and clears the box.
// Text is drawn as one solid block per character (6 x 12 points, 8 points
// apart), so pixels never depend on the fonts installed.
//
// Received messages (`addMessage`) fill the conversation top down, each a
// block of its own colour, which the simulated recogniser reads as the
// message's text, beside a striped avatar (textured rows, as real avatars
// give a scroll estimate). The window's picture goes to the simulated
// window capture whenever it changes, so the watch sees what the screen
// shows. Main thread only.
class SimChatWindow {
public:
    SimChatWindow(SimServices& sim, qint32 pid, const QString& bundleID, QRectF frame, ChatLook look = {});
    ~SimChatWindow();
    SimChatWindow(const SimChatWindow&) = delete;
    SimChatWindow& operator=(const SimChatWindow&) = delete;

    quint32 window() const { return m_window; }
    qint32 pid() const { return m_pid; }
    const ChatLook& look() const { return m_look; }
    void setLook(const ChatLook& look) {
        m_look = look;
        publish();
    }

    // The input box's outer rectangle and its text area, global points
    // of the window's current frame.
    QRectF inputBox() const;
    QRectF textArea() const;

    QString text() const { return m_text; }
    // What the user had typed before (drawn like typed text).
    void setText(const QString& text) {
        m_text = text;
        publish();
    }
    bool inputFocused() const { return m_focused; }
    void setInputFocused(bool focused) {
        m_focused = focused;
        publish();
    }
    // The texts sent so far, oldest first.
    const QStringList& sent() const { return m_sent; }
    // Virtual seconds at which each text was sent.
    const QList<double>& sentAt() const { return m_sentAt; }
    int pastesFetched() const { return m_fetched; }

    // Failure modes: pastes are ignored; the clipboard is fetched only
    // after `seconds`; Return sends but leaves the text in the box; the
    // caret is not drawn.
    void setIgnoresPaste(bool on) { m_ignoresPaste = on; }
    void setFetchDelay(double seconds) { m_fetchDelay = seconds; }
    void setKeepsOnReturn(bool on) { m_keepsOnReturn = on; }
    void setShowsCaret(bool on) {
        m_showsCaret = on;
        publish();
    }

    // Feeds a key as the application receives it (posted keys arrive here
    // by themselves).
    void receive(const KeyEvent& key);

    // A message arrives: drawn below the others in `colour` (none: the
    // next of a palette the window's other colours stay clear of), read by
    // the simulated recogniser as `text`.
    void addMessage(const QString& text, std::optional<QColor> colour = std::nullopt);
    // The conversation scrolls by `dy` points (positive: older messages go
    // up and out of sight).
    void scrollMessages(double dy);
    // The conversation's rectangle in window points (origin top left, y
    // down): between the title band and the input band, right of the list.
    QRectF messageArea(QSizeF size) const;
    // Where message `index` is drawn, window points.
    QRectF messageRect(int index) const;
    // The window drawn at one pixel per point.
    QImage picture() const;

private:
    void clicked(QPointF point);
    void paste();
    void draw(QPainter& painter, QSizeF size) const;
    // Hands a changed picture to the window capture.
    void publish();

    SimServices& m_sim;
    qint32 m_pid;
    quint32 m_window = 0;
    ChatLook m_look;
    QString m_text;
    bool m_focused = false;
    QStringList m_sent;
    QList<double> m_sentAt;
    int m_fetched = 0;
    bool m_ignoresPaste = false;
    double m_fetchDelay = 0.02;
    bool m_keepsOnReturn = false;
    bool m_showsCaret = true;
    struct Message {
        QString text;
        QColor colour;
    };
    QList<Message> m_messages;
    double m_scrolled = 0;
    QImage m_published;
    Subscription m_clicks;
    Subscription m_changes;
    QList<TimerHandle> m_pending;
    std::shared_ptr<SimChatWindow*> m_self;
};

} // namespace Platform::Sim
