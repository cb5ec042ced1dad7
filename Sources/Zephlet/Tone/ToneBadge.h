#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QRectF>

#include <functional>
#include <optional>

#include "Zephlet/Core/Tone.h"
#include "Zephlet/Core/ToneOff.h"

// The small capsule in the input bar that names the current tone and,
// when the chosen tone did not take effect for the text on screen, says
// so. A click runs `action` (the bar opens the tone menu under it).
class ToneBadge final : public QAbstractButton {
public:
    explicit ToneBadge(QWidget* parent = nullptr);

    void set(Tone tone, std::optional<ToneOff> off);
    Tone tone() const { return m_tone; }
    std::optional<ToneOff> off() const { return m_off; }
    std::function<void()> action = [] {};

    // The off state shows only when a reason is set and the tone is not
    // chat (chat is what on-device translation gives anyway).
    bool showsOff() const { return m_off.has_value() && m_tone != Tone::chat; }
    std::optional<ToneOff> shownReason() const { return showsOff() ? m_off : std::nullopt; }

    // The accessibility label: "Tone: <name>, click to change", then a
    // space and the reason's message when one is given.
    static QString spoken(Tone tone, std::optional<ToneOff> reason);
    // The visible text of the off state: "<name> · 不生效".
    static QString offLabel(Tone tone);
    // The text and icon colour of the normal state; none for chat, which
    // uses the secondary text style.
    static std::optional<QColor> ink(Tone tone, bool dark);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    void refresh();
    QString label() const;

    Tone m_tone = Tone::chat;
    std::optional<ToneOff> m_off;
};

// How the bar's view hands the badge's frame up: a frame reported as the
// zero rectangle (a view that measured nothing) never replaces a real one.
namespace ToneBadgeFrameKey {
inline QRectF defaultValue() { return QRectF(); }
void reduce(QRectF& value, const QRectF& nextValue);
} // namespace ToneBadgeFrameKey
