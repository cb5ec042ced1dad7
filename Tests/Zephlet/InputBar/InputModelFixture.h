#pragma once

#include <QSignalSpy>

#include <memory>

#include "Support/LogRecorder.h"
#include "Support/SimTest.h"
#include "Zephlet/Core/Defaults.h"
#include "Zephlet/Core/Prefs.h"
#include "Zephlet/InputBar/InputModel.h"
#include "Zephlet/Online/OnlineTranslation.h"

// The input bar's model over an in-memory settings store, an online
// translator without a relay and the simulated on-device engine, on
// virtual time. Typing Chinese with English as the foreign language.
class InputModelTest : public SimTest {
protected:
    using Sentence = OnlineTranslation::Sentence;

    void SetUp() override {
        SimTest::SetUp();
        prefs = std::make_unique<Prefs>(store);
        prefs->setNativeLanguage(QStringLiteral("zh-Hans"));
        prefs->setForeignLanguage(QStringLiteral("en"));
        prefs->setTypingSource(QStringLiteral("auto"));
        online = std::make_unique<OnlineTranslation>(nullptr, *prefs, usageStore);
        engine().setTranslation(QStringLiteral("zh-Hans"), QStringLiteral("en"), QStringLiteral("你好"),
                                QStringLiteral("Hello"));
        engine().setTranslation(QStringLiteral("zh-Hans"), QStringLiteral("en"), QStringLiteral("你好吗"),
                                QStringLiteral("How are you"));
        engine().setTranslation(QStringLiteral("zh-Hans"), QStringLiteral("en"), QStringLiteral("谢谢"),
                                QStringLiteral("Thanks"));
    }
    void TearDown() override {
        model.reset();
        // Let every answer still on its way arrive (to nobody).
        time().advance(kNever * 2);
        online.reset();
        SimTest::TearDown();
    }

    static constexpr double kNever = 1000; // an online answer that never comes in time

    // Makes the model (in place of an earlier one) and lets its start-up
    // checks finish; what was recorded so far is forgotten.
    InputModel& make() {
        model.reset();
        committed.clear();
        cancels = 0;
        onlineAsked.clear();
        log.entries.clear();
        engine().clearCalls();
        model = std::make_unique<InputModel>(
            InputModel::Services{prefs.get(), online.get(), &sim().translation(), &time()});
        model->onCommit = [this](const QString& text) { committed.append(text); };
        model->onCancel = [this] { ++cancels; };
        model->start();
        time().runPending();
        return *model;
    }

    // Online translation switched on.
    void useOnline() {
        online->setProviderForTesting(QStringLiteral("Test"));
        prefs->setOnlineTranslation(true);
    }
    // The model's online answers come from `onlineAnswer` after
    // `onlineDelay` seconds (never, in effect, when negative).
    void answerOnline(InputModel& m) {
        m.translateOnline = [this](QString text, QString, QString, Tone, UserGlossary) -> Task<Sentence> {
            onlineAsked.append(text);
            const double delay = onlineDelay;
            const Sentence answer = onlineAnswer(text);
            co_await sleepFor(delay < 0 ? kNever : delay);
            co_return answer;
        };
    }

    Platform::Sim::SimTranslation& engine() { return sim().translation(); }
    // The texts the engine was asked to translate into the foreign
    // language, one call each.
    QStringList translated() { return engineTexts(prefs->foreignLanguage()); }
    // The texts it was asked to translate back (into any other language).
    QStringList translatedBack() {
        QStringList texts;
        for (const auto& call : engine().calls())
            if (call.kind == Platform::Sim::SimTranslation::Call::Kind::single &&
                call.target != prefs->foreignLanguage())
                texts += call.texts;
        return texts;
    }
    QStringList engineTexts(const QString& target) {
        QStringList texts;
        for (const auto& call : engine().calls())
            if (call.kind == Platform::Sim::SimTranslation::Call::Kind::single && call.target == target)
                texts += call.texts;
        return texts;
    }
    int prepares(const QString& source, const QString& target) {
        int n = 0;
        for (const auto& call : engine().calls())
            if (call.kind == Platform::Sim::SimTranslation::Call::Kind::prepare && call.source == source &&
                call.target == target)
                ++n;
        return n;
    }
    void type(const QString& text) { model->setSource(text); }

    Defaults store;
    Defaults usageStore;
    std::unique_ptr<Prefs> prefs;
    std::unique_ptr<OnlineTranslation> online;
    std::unique_ptr<InputModel> model;
    LogRecorder log;
    QStringList committed;
    int cancels = 0;
    QStringList onlineAsked;
    double onlineDelay = 1;
    std::function<Sentence(const QString&)> onlineAnswer = [](const QString& text) {
        return Sentence::translated(QStringLiteral("online:") + text, GlossaryOutcome::none());
    };
};
