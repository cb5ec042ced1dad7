#include "Zephlet/Core/Tone.h"

#include "Zephlet/Core/Localized.h"

const QList<Tone>& Tone::allCases() {
    static const QList<Tone> cases = {Tone::chat, Tone::business, Tone::romance};
    return cases;
}

std::optional<Tone> Tone::fromRawValue(const QString& raw) {
    for (Tone tone : allCases())
        if (tone.rawValue() == raw) return tone;
    return std::nullopt;
}

QString Tone::rawValue() const {
    switch (m_value) {
    case chat: return QStringLiteral("chat");
    case business: return QStringLiteral("business");
    case romance: return QStringLiteral("romance");
    }
    return QStringLiteral("chat");
}

QString Tone::name() const {
    switch (m_value) {
    case chat: return tr_("Tone", "tone.chat", "日常");
    case business: return tr_("Tone", "tone.business", "商务");
    case romance: return tr_("Tone", "tone.romance", "恋爱");
    }
    return {};
}

QString Tone::detail() const {
    switch (m_value) {
    case chat: return tr_("Tone", "tone.chat.detail", "朋友、家人：照平常的说法");
    case business: return tr_("Tone", "tone.business.detail", "客户、同事：礼貌、清楚、简洁");
    case romance: return tr_("Tone", "tone.romance.detail", "恋人：体贴、有温度");
    }
    return {};
}

QString Tone::symbol() const {
    switch (m_value) {
    case chat: return QStringLiteral("bubble.left");
    case business: return QStringLiteral("briefcase");
    case romance: return QStringLiteral("heart");
    }
    return {};
}

Tone Tone::next() const {
    switch (m_value) {
    case chat: return business;
    case business: return romance;
    case romance: return chat;
    }
    return chat;
}
