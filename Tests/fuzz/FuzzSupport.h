#pragma once

// What every fuzz target shares: an offscreen application object, the
// simulated desktop (virtual time, so nothing waits), a quiet event log, and
// warnings that count as failures.

#include <QApplication>
#include <QDateTime>
#include <QString>
#include <QUuid>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>

#include "Platform/Sim/SimServices.h"
#include "Zephlet/Core/GlossaryEntry.h"
#include "Zephlet/Core/TestMode.h"
#include "Zephlet/Text/Glossary/UserGlossary.h"

namespace FuzzSupport {

[[noreturn]] inline void fail(const char* what, const QString& detail) {
    std::fprintf(stderr, "invariant broken: %s\n  input: %s\n", what, qPrintable(detail));
    std::abort();
}

// A pattern that failed to compile or a painter misused shows only as a
// warning; here it is a failure.
inline void strictMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
    std::fprintf(stderr, "%s\n", qPrintable(message));
    if (type != QtDebugMsg && type != QtInfoMsg) std::abort();
}

inline Platform::Sim::SimServices*& services() {
    static Platform::Sim::SimServices* current = nullptr;
    return current;
}

// Runs the work the code under test posted (virtual time; nothing waits).
inline void settle() { services()->time().runPending(); }

inline void start() {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TestMode::setActive(true); // nothing reaches the user's log
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
    auto sim = std::make_unique<Platform::Sim::SimServices>();
    services() = sim.get();
    Platform::Services::install(std::move(sim));
    qInstallMessageHandler(strictMessages);
}

// A glossary with kept terms and fixed translations in several languages.
inline const UserGlossary& glossary() {
    static const UserGlossary g = [] {
        QList<GlossaryEntry> entries;
        auto add = [&](const char16_t* source, std::optional<QString> target, std::optional<QString> language) {
            entries.append({QUuid::createUuid(), QString::fromUtf16(source), target, language, QDateTime()});
        };
        add(u"Zephlet", std::nullopt, std::nullopt);
        add(u"API", u"接口"_qs, u"zh-Hans"_qs);
        add(u"东京", u"Tokyo"_qs, u"en"_qs);
        add(u"e-mail", u"邮件"_qs, u"zh"_qs);
        return UserGlossary(entries);
    }();
    return g;
}

} // namespace FuzzSupport
