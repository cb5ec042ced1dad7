#include "Zephlet/Bar/InputPanelBar.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QTest>
#include <QVBoxLayout>

#include "Platform/Sim/SimKeyboard.h"
#include "Support/SimTest.h"
#include "Zephlet/InputBar/InputPanel.h"

namespace {

using Platform::Sim::SimKeyboard;

// The bar's window over a real input panel: the keys that waited while the
// keyboard moved into the bar, and the keys typed after it got there.
class InputPanelBarTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        auto* content = new QWidget;
        auto* layout = new QVBoxLayout(content);
        field = new QPlainTextEdit;
        layout->addWidget(field);
        panel = std::make_unique<InputPanel>(content);
        bar = std::make_unique<InputPanelBar>(panel.get(), nullptr, [](const Platform::KeyEvent&) { return false; });
        Filler::Target target;
        target.caretRect = QRectF(400, 500, 0, 18);
        bar->present(target, true);
        field->setFocus();
    }
    void TearDown() override {
        bar.reset();
        panel.reset();
        SimTest::TearDown();
    }

    // Mac virtual key codes, as the key tap reports them.
    static Platform::KeyEvent letter(char c) {
        const std::uint16_t code = c == 'g' ? 5 : c == 'o' ? 31 : c == 'd' ? 2 : 49;
        return SimKeyboard::keyDown(code, 0, QString(QLatin1Char(c)));
    }

    QPlainTextEdit* field = nullptr;
    std::unique_ptr<InputPanel> panel;
    std::unique_ptr<InputPanelBar> bar;
};

TEST_F(InputPanelBarTest, HeldKeysAreInTheFieldBeforeTheNextTypedKeyArrives) {
    // Typed at full speed, the next keys reach the bar's window from the
    // window system as soon as it has the keyboard, possibly before the
    // event loop turns again: the held ones must already be in the field.
    ASSERT_EQ(panel->textView(), field);
    EXPECT_TRUE(bar->deliverKey(letter('g')));
    EXPECT_TRUE(bar->deliverKey(letter('o')));
    QTest::keyClick(field, 'o'); // spontaneous, as from the window system
    QTest::keyClick(field, 'd');
    QCoreApplication::processEvents();
    EXPECT_EQ(field->toPlainText(), QStringLiteral("good"));
}

} // namespace
