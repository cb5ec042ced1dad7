#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "Platform/Platform.h"
#include "Support/LogRecorder.h"
#include "Support/SimTest.h"
#include "Zephlet/Bar/BarCoordinator.h"
#include "Zephlet/Core/Defaults.h"
#include "Zephlet/Core/Prefs.h"
#include "Zephlet/InputBar/InputModel.h"
#include "Zephlet/Keys/OwnEvent.h"

// The bar's window without a window: it records what the coordinator asked
// and answers from plain flags tests set.
class FakePanel final : public BarPanel {
public:
    bool visible = false;
    bool key = false;
    bool refusesKeyboard = false; // another window keeps the keyboard
    bool composing = false;
    double opacity = 1;
    bool mouseIgnored = false;
    std::optional<CaretLines> lines;
    std::optional<Placement> placement;
    std::optional<BarSpot> spot;
    std::optional<QRectF> caretMarker;
    QList<Filler::Target> presented; // every present(), in order
    QList<bool> presentedWithKeyboard;
    int orderOuts = 0;
    int releases = 0;
    std::vector<Platform::KeyEvent> delivered; // keys delivered to the bar's text
    int justLinks = 0; // takes that find the input method linked just now, one per attempt
    // The bar's text field, and what its input method does with a letter.
    enum class Ime { plain, composes, swallows };
    Ime ime = Ime::plain;
    QString text;
    bool hasField = true;
    int undos = 0;
    std::function<void(const Platform::KeyEvent&)> onDeliver; // after each delivered key

    bool isVisible() const override { return visible; }
    bool isKey() const override { return visible && key; }
    double alpha() const override { return opacity; }
    bool ignoresMouse() const override { return mouseIgnored; }
    bool isComposing() const override { return composing; }
    std::optional<CaretLines> caretLines() const override { return lines; }
    std::optional<Placement> lastPlacement() const override { return placement; }

    void present(const Filler::Target& target, bool takeKeyboard) override {
        presented.append(target);
        presentedWithKeyboard.append(takeKeyboard);
        visible = true;
        opacity = 1;
        if (takeKeyboard) makeKey();
    }
    std::optional<Placement> follow(const Filler::Target&) override { return std::nullopt; }
    std::optional<Placement> place(const Filler::Target&) override { return std::nullopt; }
    void setSpot(std::optional<BarSpot> s) override { spot = s; }
    void orderOut() override {
        ++orderOuts;
        visible = false;
        key = false;
    }
    void bringToFront() override {
        visible = true;
        opacity = 1;
        mouseIgnored = false;
    }
    void makeKey() override { key = !refusesKeyboard; }
    void setAlpha(double a) override { opacity = a; }

    bool isReadyForTyping() const override { return isKey(); }
    void takeKeyboard() override { makeKey(); }
    Link attachInputMethod() override {
        if (justLinks > 0) {
            --justLinks;
            return Link::just;
        }
        return Link::system;
    }
    bool deliverKey(const Platform::KeyEvent& k) override {
        delivered.push_back(k);
        if (ime == Ime::composes)
            composing = true;
        else if (ime == Ime::plain)
            text += k.characters.toString();
        if (onDeliver) onDeliver(k);
        return true;
    }
    std::optional<FieldSnapshot> fieldSnapshot() const override {
        if (!hasField) return std::nullopt;
        return FieldSnapshot{text, int(text.size())};
    }
    void retractProbe(const FieldSnapshot& since) override {
        composing = false;
        text = since.text;
    }
    bool undoOneTyped(const FieldSnapshot& since) override {
        if (composing || text.size() != since.text.size() + 1) return false;
        ++undos;
        text = since.text;
        return true;
    }
    void releaseKeyboard(const std::optional<Platform::AXElement>&, bool dimmed,
                         std::function<void(std::optional<Handback>)> done) override {
        ++releases;
        if (!isKey()) {
            done(std::nullopt);
            return;
        }
        key = false;
        if (dimmed) opacity = 0;
        done(Handback::askApp);
    }
    void showCaretMarker(const QRectF& caret) override { caretMarker = caret; }
    void hideCaretMarker() override { caretMarker.reset(); }
};

// A coordinator over the fake panel and an in-memory settings store, on the
// simulated desktop: a chat application (pid 200) whose window holds a
// message field and a password field, in front.
class BarTest : public SimTest {
protected:
    static constexpr qint32 kChat = 200;
    static constexpr qint32 kOwn = 1000;

    void SetUp() override {
        SimTest::SetUp();
        // Applications found paste-only earlier in this process start over.
        Filler::pasteOnlyApps().clear();
        Filler::forgetCharacterBefore();
        m_savedDefaults = Defaults::setStandard(std::make_unique<Defaults>());
        prefs = std::make_unique<Prefs>(Defaults::standard());
        model = std::make_unique<InputModel>(prefs.get());

        auto& desktop = sim().desktop();
        auto& ax = sim().accessibility();
        desktop.launch({kChat, QStringLiteral("com.example.chat"), QStringLiteral("Chat")});
        window = ax.addWindow(kChat, QRectF(100, 100, 800, 600));
        Platform::Sim::SimTextField message;
        message.frame = QRectF(200, 150, 500, 60);
        field = ax.addField(window, message);
        Platform::Sim::SimTextField other;
        other.frame = QRectF(200, 500, 500, 30);
        otherField = ax.addField(window, other);
        Platform::Sim::SimTextField password;
        password.subrole = QStringLiteral("AXSecureTextField");
        password.frame = QRectF(200, 400, 300, 30);
        passwordField = ax.addField(window, password);
        ax.focus(kChat, field);
        desktop.setFrontmost(kChat);
    }
    void TearDown() override {
        bar.reset();
        time().runPending();
        model.reset();
        prefs.reset();
        Defaults::setStandard(std::move(m_savedDefaults));
        SimTest::TearDown();
    }

    // Makes the coordinator (the watcher's triggers run the evaluation).
    BarCoordinator& make(BarCoordinator::Hooks hooks = {}) {
        bar = std::make_unique<BarCoordinator>(*model, std::move(hooks));
        auto fake = std::make_unique<FakePanel>();
        panel = fake.get();
        bar->setPanel(std::move(fake));
        BarCoordinator* b = bar.get();
        bar->watcher().onChange = [b](Resident::Trigger trigger) { (void)b->evaluate(trigger); };
        return *bar;
    }

    // The user types one letter key (a, s, d, f, ...) into whatever has the
    // keyboard; answers whether the application got it at once.
    bool typeLetter(char letter) {
        static const QMap<char, std::uint16_t> codes{{'a', 0}, {'s', 1}, {'d', 2}, {'f', 3}, {'h', 4}, {'g', 5}, {'i', 34}};
        return sim().keyboard().type(
            Platform::Sim::SimKeyboard::keyDown(codes.value(letter), 0, QString(QLatin1Char(letter))));
    }
    // The letters the program handed to the application (tagged key-downs).
    QString postedLetters() {
        QString out;
        for (const Platform::KeyEvent& e : sim().keyboard().posted())
            if (e.type == Platform::KeyEvent::Type::keyDown && OwnEvent::isOwn(e.userData))
                out += e.characters.toString();
        return out;
    }
    static QString letters(const std::vector<Platform::KeyEvent>& keys) {
        QString out;
        for (const Platform::KeyEvent& e : keys)
            out += e.characters.toString();
        return out;
    }
    KeyTapState keyState() {
        return bar->withKeyState([](KeyTapState& s) { return s; });
    }
    void focus(const Platform::AXElement& element) { sim().accessibility().focus(kChat, element); }

    std::unique_ptr<Prefs> prefs;
    std::unique_ptr<InputModel> model;
    std::unique_ptr<BarCoordinator> bar;
    FakePanel* panel = nullptr;
    Platform::AXElement window, field, otherField, passwordField;
    LogRecorder log;

private:
    std::unique_ptr<Defaults> m_savedDefaults;
};
