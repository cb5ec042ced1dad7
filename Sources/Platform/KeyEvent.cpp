#include "Platform/KeyEvent.h"

#include <algorithm>

namespace Platform {

KeyText KeyText::from(const QString& text) {
    KeyText result;
    result.m_size = std::min<int>(int(text.size()), capacity);
    for (int i = 0; i < result.m_size; ++i) result.m_units[std::size_t(i)] = text.at(i).unicode();
    return result;
}

bool KeyText::operator==(const KeyText& other) const {
    return m_size == other.m_size && std::equal(m_units.begin(), m_units.begin() + m_size, other.m_units.begin());
}

} // namespace Platform
