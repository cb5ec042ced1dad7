#pragma once

#include "Platform/Accessibility.h"

namespace Platform::Linux {

// Other applications' elements are out of reach on this platform for now:
// every question is answered "not permitted" and no paste keystroke is
// posted, so the program never counts on a write or a paste it did not make.
class NoAccessibility final : public Accessibility {
public:
    AXAnswer attribute(const AXElement&, const QString&) const override { return {{}, AXError::notPermitted}; }
    AXAnswer parameterized(const AXElement&, const QString&, const AXValue&) const override {
        return {{}, AXError::notPermitted};
    }
    AXError setAttribute(const AXElement&, const QString&, const AXValue&) override { return AXError::notPermitted; }
    AXError perform(const AXElement&, const QString&) override { return AXError::notPermitted; }
    void setMessagingTimeout(const AXElement&, double) override {}
    std::optional<qint32> secureInputOwner() const override { return std::nullopt; }
    bool postPasteKeystroke() override { return false; }
};

} // namespace Platform::Linux
