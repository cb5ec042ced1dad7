#pragma once

#include "Support/SimTest.h"
#include "Zephlet/Keys/Filler.h"

// A simulated desktop with one application in front whose window holds a
// text field with the focus. Tests change the field's script and the
// desktop around it.
class FillerSim : public SimTest {
protected:
    static constexpr qint32 kPid = 2000;
    static constexpr qint32 kOtherPid = 3000;

    void SetUp() override {
        SimTest::SetUp();
        Filler::pasteOnlyApps().clear();
        Filler::forgetCharacterBefore();
        desktop().launch({kPid, QStringLiteral("org.example.Notes"), QStringLiteral("Notes")});
        desktop().launch({kOtherPid, QStringLiteral("org.example.Other"), QStringLiteral("Other")});
        desktop().setFrontmost(kPid);
        window = ax().addWindow(kPid, QRectF(50, 300, 600, 400));
        field = ax().addField(window, Platform::Sim::SimTextField{});
        ax().focus(kPid, field);
    }

    Platform::Sim::SimDesktop& desktop() { return sim().desktop(); }
    Platform::Sim::SimAccessibility& ax() { return sim().accessibility(); }
    Platform::Sim::SimClipboard& clipboard() { return sim().pasteboard().clipboard(); }
    Platform::Sim::SimTextField& script() { return ax().field(field); }

    // The field's contents and caret.
    void setText(const QString& value, qint64 caret = -1) {
        script().value = value;
        script().selection = Platform::AXRange{caret < 0 ? value.size() : caret, 0};
    }

    // What the user had copied: two items, one of them in two types.
    static Platform::PasteboardItems userItems() {
        Platform::PasteboardContents first;
        first.insert(Platform::kPlainTextType, "user text");
        first.insert(QStringLiteral("text/html"), "<b>user text</b>");
        Platform::PasteboardContents second;
        second.insert(Platform::kPngType, QByteArray("\x89PNG fake", 9));
        return {first, second};
    }

    // Fills and runs virtual time until everything settled; the outcome.
    std::optional<Filler::Filled> fillNow(const QString& text, Filler::BeforePaste beforePaste = nullptr,
                                          std::optional<Filler::Target> target = std::nullopt) {
        std::optional<Filler::Filled> out;
        int calls = 0;
        Filler::fill(text, target ? *target : Filler::captureTarget(), std::move(beforePaste),
                     [&](Filler::Filled filled) {
                         out = filled;
                         ++calls;
                     });
        time().advance(5);
        EXPECT_LE(calls, 1);
        return out;
    }

    Platform::AXElement window;
    Platform::AXElement field;
};
