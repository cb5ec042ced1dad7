#pragma once

#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Platform/KeyEvent.h"
#include "Zephlet/Core/Log.h"
#include "Zephlet/Keys/FillerTarget.h"
#include "Zephlet/PasteBox/PasteBox.h"
#include "Zephlet/PasteBox/PasteBoxState.h"

class BarCoordinator;
class InputModel;
class InputPanel;
class NoticeHUD;
class PasteBoxPanel;

// One paste-box session over a chat application's input: measuring the
// input and laying the box over it, following the window, the bar's
// one-line look beside the box, the box's keys, placing and sending its
// text, and the hand-over at quit. The application delegate makes it at
// start-up and wires the bar coordination's paste-box hooks to it; the box's
// panel is made on first use. Main thread only.
class PasteBoxSession final : public QObject {
public:
    // `panel` is the delegate's input panel, made later in the launch.
    PasteBoxSession(BarCoordinator& bar, InputModel& model, const QPointer<InputPanel>& panel);
    ~PasteBoxSession() override;

    PasteBoxState& paste() { return m_paste; }
    // The box's panel, made on first use (with the measurer and tracker).
    PasteBoxPanel& pasteBox();
    bool pasteBoxMade() const { return m_pasteBox != nullptr; }
    PasteBoxPanel* panelIfMade() const { return m_pasteBox.get(); }
    bool pasteBoxKey() const;
    bool pasteBoxVisible() const;

    // Arms the box over `target` when `pasteBoxMode`, else leaves it.
    void pasteBoxArmed(const Filler::Target& target, bool pasteBoxMode);
    // "hidden", "mode" or "off".
    void leavePasteBox(const QString& why);
    void measurePasteBox(const Filler::Target& target, bool retry, std::optional<QPointF> hint, bool automatic);
    bool revealPasteBox(const QString& why);
    bool pasteBoxTyping() const;
    void pasteBoxCollapse();
    void pasteLook(bool on);
    // The chat input's pixels behind a see-through box, where no compositing
    // manager could show them.
    void capturePasteBackdrop();
    void placePasteBar();
    void endPasteSession(bool saveLeftover);
    bool appWindowCovers(const PasteBox::Box& box) const;
    struct OnScreenWindow {
        qint32 pid = 0;
        QRectF frame;
    };
    // Front to back, windows whose opacity is zero left out.
    static QList<OnScreenWindow> onScreenWindows();
    void pasteTextChanged();
    bool pasteBoxCommit(const QString& committed);
    QString afterDraft(const QString& typed, const QString& translation) const;
    void replacePasteText(const QString& text);
    // The box's keys; true when consumed.
    bool pasteReturn(const Platform::KeyEvent& key);
    bool pasteEscape(const std::optional<Platform::KeyEvent>& key);
    bool pasteHandoffKey(const Platform::KeyEvent& key, PasteBox::Handoff why);
    void pasteBoxTakeFailed(const std::vector<Platform::KeyEvent>& keys);
    // Places the box's text into the chat application; `then` gets whether
    // it landed.
    void placePasteText(const QString& why, bool translate, std::function<void(bool)> then);
    void sendPasteBox(const Platform::KeyEvent& key);
    void returnPassedToApp(qint32 pid);
    enum class PasteSend { sent, notEmpty, keyboard, notLanded, watchdog };
    static QString name(PasteSend outcome);
    // As the program quits: the box's text goes into the chat application,
    // or onto the clipboard where it cannot, and the session ends.
    void handOverAtQuit();
    // The quit hand-over's synchronous paste, and the loop run inside it.
    // `by` is the pasting application: the user's items come back once it
    // fetched the paste (where the clipboard can tell), within a cap.
    static void pasteNow(const QString& text, std::optional<qint32> by = std::nullopt);
    static void spin(double seconds);

private:
    std::unique_ptr<PasteBoxPanel> makePasteBox();
    void pasteLost(const QString& why, const Log::Fields& fields);
    void pasteMeasured(const PasteBox::Box& box, const PasteBox::Profile& profile);
    void recheckDraft(qint32 pid);
    void pasteRemeasure(PasteBox::Remeasure why);
    void pasteMoveBegan();
    void pasteKeyChanged();
    void syncMouseZone();
    void refreshLook();
    int armPasteWatchdog(std::function<void()> fire);
    void placeNow(const QString& text, const QString& why, double start, std::function<void(bool)> then);
    void placeDone(bool placed, const QString& why, double start, const Log::Fields& detail,
                   std::function<void(bool)> then);
    bool focusAppBox(const QRectF& area, const QRectF& windowFrame, qint32 pid);
    void releasePasteBoxKey();
    void handBack(std::function<void()> then);
    void passKeyToApp(const Platform::KeyEvent& key, bool changesAppBox);
    void remeasureIfFellBack();
    void pasteSent(PasteSend outcome, double start, const Log::Fields& detail);
    QString pasteBoxText() const;
    QString pasteAppName() const;
    // Leaves text the chat application did not get on the clipboard, says
    // so and logs it.
    void copyLeftover(const QString& text);

    BarCoordinator* m_bar;
    InputModel& m_model;
    const QPointer<InputPanel>& m_panel;
    PasteBoxState m_paste;
    std::unique_ptr<NoticeHUD> m_pasteNotice;
    std::unique_ptr<PasteBoxPanel> m_pasteBox;
};
