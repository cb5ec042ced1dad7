#pragma once

#include <QWidget>

#include <optional>

#include "Zephlet/InputBar/BarShown.h"

class InputModel;
class SingleBarView;
class ToneBadge;
class TwoLayerBar;

// The input bar's root view, the content of the input panel: the two-layer
// bar, or the single-line bar while the model's singleLayer is on. It
// redraws on the model's and the settings' changes (and on the model's
// presentationChanged), and reports to the model the parts of the bar that
// must not start a drag (dragExcluded, in the bar's coordinates, origin top
// left) and the tone badge's frame.
class InputBarView final : public QWidget {
public:
    explicit InputBarView(InputModel& model, QWidget* parent = nullptr);

    ToneBadge* toneBadge() const;
    TwoLayerBar* twoLayer() const { return m_twoLayer; }
    SingleBarView* single() const { return m_single; }
    // Reads the model again (the model's own signals call it).
    void refresh();
    // Shows a made-up state instead of the model's, until unpinned (the
    // debug previews of every bar state).
    void pin(const std::optional<BarShown>& shown);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void reportFrames();

    InputModel& m_model;
    TwoLayerBar* m_twoLayer;
    SingleBarView* m_single;
    std::optional<BarShown> m_pinned;
};
