#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include "Zephlet/Core/GlossaryEntry.h"
#include "Zephlet/Core/Tone.h"

// One translation call to the relay.
struct OnlineRequest {
    QStringList texts;           // already protected by placeholders
    std::optional<QString> from; // none: the relay detects the language
    QString to;
    bool isBack = false;   // a back-translation of an earlier translation
    bool isScreen = false; // paragraphs of a screen capture or watched window
    Tone tone = Tone::chat;
    QList<GlossaryPair> terms;

    bool operator==(const OnlineRequest&) const = default;

    // "screen" (whatever isBack says), else "back", else "bar".
    QString kind() const;
};

// One attempt of a call: the call's request identifier (shared by both
// attempts of a hedged call) and whether it runs on a connection pool of
// its own.
struct OnlineAttempt {
    QString id;
    bool fresh = false;
    bool operator==(const OnlineAttempt&) const = default;
};

// The usage figures that may come with a translation reply.
struct OnlineQuota {
    qint64 used = 0;
    qint64 limit = 0;
    bool reduced = false;
    std::optional<qint64> monthLeft; // never negative
    bool operator==(const OnlineQuota&) const = default;
};

// A translation reply: one translation per request text, in order.
struct OnlineResult {
    QStringList translations;
    std::optional<OnlineQuota> quota;
    bool operator==(const OnlineResult&) const = default;
};
