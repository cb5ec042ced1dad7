#pragma once

#include <QString>

#include <optional>

// The style asked of an online input-bar translation. The names are also
// the stored and sent forms.
enum class Tone { chat, business, romance };

namespace Tones {
QString name(Tone tone);
std::optional<Tone> fromName(const QString& name);
} // namespace Tones
