#include "Zephlet/Voice/VoiceController.h"

VoiceController::VoiceController(InputModel* model, std::function<bool()> prepareBar, std::function<bool()> barShown,
                                 std::function<void(const QString&)> notice, std::function<void()> keepBar)
    : m_model(model), m_prepareBar(std::move(prepareBar)), m_barShown(std::move(barShown)), m_notice(std::move(notice)),
      m_keepBar(std::move(keepBar)) {}
