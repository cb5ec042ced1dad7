#pragma once

#include <QColor>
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
// apart), so pixels never depend on the fonts installed. Main thread only.
class SimChatWindow {
public:
    SimChatWindow(SimServices& sim, qint32 pid, const QString& bundleID, QRectF frame, ChatLook look = {});
    ~SimChatWindow();
    SimChatWindow(const SimChatWindow&) = delete;
    SimChatWindow& operator=(const SimChatWindow&) = delete;

    quint32 window() const { return m_window; }
    qint32 pid() const { return m_pid; }
    const ChatLook& look() const { return m_look; }
    void setLook(const ChatLook& look) { m_look = look; }

    // The input box's outer rectangle and its text area, global points
    // of the window's current frame.
    QRectF inputBox() const;
    QRectF textArea() const;

    QString text() const { return m_text; }
    // What the user had typed before (drawn like typed text).
    void setText(const QString& text) { m_text = text; }
    bool inputFocused() const { return m_focused; }
    void setInputFocused(bool focused) { m_focused = focused; }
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
    void setShowsCaret(bool on) { m_showsCaret = on; }

    // Feeds a key as the application receives it (posted keys arrive here
    // by themselves).
    void receive(const KeyEvent& key);

private:
    void clicked(QPointF point);
    void paste();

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
    Subscription m_clicks;
    QList<TimerHandle> m_pending;
    std::shared_ptr<SimChatWindow*> m_self;
};

} // namespace Platform::Sim
