#include "Zephlet/Keys/FillerSim.h"

using Filler::FocusKind;
using Platform::AXElement;

TEST(FillerFocusKind, RuleFirstMatchWins) {
    struct Case {
        std::optional<QString> role;
        std::optional<QString> subrole;
        bool ancestor;
        FocusKind expected;
    };
    const Case cases[] = {
        {QStringLiteral("AXTextField"), QStringLiteral("AXSecureTextField"), false, FocusKind::secure},
        {QStringLiteral("AXTextField"), std::nullopt, false, FocusKind::editable},
        {QStringLiteral("AXTextArea"), std::nullopt, false, FocusKind::editable},
        {QStringLiteral("AXComboBox"), std::nullopt, false, FocusKind::editable},
        {QStringLiteral("AXGroup"), std::nullopt, true, FocusKind::editable},
        {QStringLiteral("AXGroup"), std::nullopt, false, FocusKind::notEditable},
        {std::nullopt, std::nullopt, false, FocusKind::notEditable},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Filler::focusKind(c.role, c.subrole, c.ancestor), c.expected) << c.role.value_or(QStringLiteral("none")).toStdString();
    for (FocusKind kind : {FocusKind::editable, FocusKind::secure, FocusKind::notEditable, FocusKind::unknown,
                           FocusKind::opaque})
        EXPECT_EQ(Filler::focusKindFromRaw(Filler::rawValue(kind)), kind);
    EXPECT_EQ(Filler::focusKindFromRaw(QStringLiteral("Editable")), std::nullopt);
}

TEST(FillerOpaque, VerdictOnRoleLists) {
    using Roles = QList<std::optional<QString>>;
    const QString b = QStringLiteral("AXButton");
    EXPECT_TRUE(Filler::isOpaque(Roles{}));
    EXPECT_TRUE(Filler::isOpaque(Roles{b, QStringLiteral("AXGroup"), QStringLiteral("AXImage")}));
    EXPECT_FALSE(Filler::isOpaque(Roles{b, QStringLiteral("AXStaticText")}));
    EXPECT_FALSE(Filler::isOpaque(Roles{b, std::nullopt}));
    EXPECT_TRUE(Filler::isOpaque(Roles(9, b)));
    EXPECT_FALSE(Filler::isOpaque(Roles(10, b)));
    EXPECT_FALSE(Filler::isOpaque(std::nullopt));
}

TEST_F(FillerSim, CaptureOfAnEditableField) {
    setText(QStringLiteral("hello"));
    const Filler::Target target = Filler::captureTarget();
    ASSERT_TRUE(target.app.has_value());
    EXPECT_EQ(target.app->pid, kPid);
    EXPECT_EQ(target.app->bundleID, QStringLiteral("org.example.Notes"));
    EXPECT_EQ(target.element, field);
    EXPECT_EQ(target.focus, FocusKind::editable);
    EXPECT_EQ(target.caretRect, Platform::Sim::SimAccessibility::layoutBounds(script(), {5, 0}));
    EXPECT_EQ(target.fieldRect, script().frame);
    EXPECT_EQ(target.windowRect, QRectF(50, 300, 600, 400));
    EXPECT_FALSE(target.inputTop.has_value());
    EXPECT_FALSE(target.inputBox.has_value());
    EXPECT_DOUBLE_EQ(ax().messagingTimeout(ax().application(kPid)), Filler::kFocusTimeout);
}

TEST_F(FillerSim, CaptureWithoutAccessOrFrontApplication) {
    desktop().setAccessibilityTrusted(false);
    Filler::Target target = Filler::captureTarget();
    EXPECT_EQ(target.app->pid, kPid);
    EXPECT_FALSE(target.element || target.caretRect || target.fieldRect || target.windowRect);
    EXPECT_EQ(target.focus, FocusKind::unknown);

    desktop().setAccessibilityTrusted(true);
    desktop().setFrontmost(std::nullopt);
    target = Filler::captureTarget();
    EXPECT_FALSE(target.app.has_value());
    EXPECT_EQ(target.focus, FocusKind::unknown);
}

TEST_F(FillerSim, CaptureWhenTheApplicationFailsOrTimesOut) {
    ax().setFocusFails(kPid, true);
    EXPECT_EQ(Filler::captureTarget().focus, FocusKind::unknown);
    ax().setFocusFails(kPid, false);

    ax().setTimesOut(kPid, true);
    const Filler::Target target = Filler::captureTarget();
    EXPECT_EQ(target.focus, FocusKind::unknown);
    EXPECT_FALSE(target.element.has_value());
    // Each call waited the focus time-out, not the program-wide one.
    EXPECT_NEAR(ax().waitedOnTimeouts(), 2 * Filler::kFocusTimeout, 1e-9);
}

TEST_F(FillerSim, FocusedElementWhoseRoleCannotBeReadIsUnknownWithCaret) {
    script().refused = {QStringLiteral("AXRole")};
    const Filler::Target target = Filler::captureTarget();
    EXPECT_EQ(target.focus, FocusKind::unknown);
    EXPECT_TRUE(target.caretRect.has_value());
    EXPECT_TRUE(target.fieldRect.has_value());
}

TEST_F(FillerSim, GroupFocusIsEditableInsideWebContentElseRejudged) {
    Platform::Sim::SimTextField web;
    web.role = QStringLiteral("AXGroup");
    web.editableAncestor = true;
    web.webContent = true;
    web.value = QStringLiteral("abc");
    web.selection = {1, 0};
    const AXElement webField = ax().addField(window, web);
    ax().focus(kPid, webField);
    Filler::Target target = Filler::captureTarget();
    EXPECT_EQ(target.focus, FocusKind::editable);
    // Web content gives its caret through text markers, uncorrected.
    EXPECT_EQ(target.caretRect, Platform::Sim::SimAccessibility::layoutBounds(web, {1, 0}));

    // A group without an editable ancestor in a window of buttons: opaque.
    const AXElement bare = ax().addWindow(kPid, QRectF(0, 0, 300, 300));
    const AXElement group = ax().addElement(bare, QStringLiteral("AXGroup"));
    ax().addElement(group, QStringLiteral("AXButton"));
    ax().focus(kPid, group);
    target = Filler::captureTarget();
    EXPECT_EQ(target.focus, FocusKind::opaque);
    EXPECT_FALSE(target.caretRect.has_value());
    ax().addElement(group, QStringLiteral("AXStaticText"));
    EXPECT_EQ(Filler::captureTarget().focus, FocusKind::notEditable);
}

TEST_F(FillerSim, OpaqueWindowWalkIsBounded) {
    ax().focus(kPid, std::nullopt);
    const AXElement w = ax().addWindow(kPid, QRectF(0, 0, 300, 300));
    ax().setFocusedWindow(kPid, w);
    EXPECT_TRUE(Filler::focusedWindowIsOpaque(ax().application(kPid))); // no children at all
    // Text four levels down is not seen.
    AXElement at = w;
    for (int i = 0; i < 3; ++i)
        at = ax().addElement(at, QStringLiteral("AXGroup"));
    ax().addElement(at, QStringLiteral("AXStaticText"));
    EXPECT_TRUE(Filler::focusedWindowIsOpaque(ax().application(kPid)));
    // Ten buttons are too many to call the window empty.
    for (int i = 0; i < 7; ++i)
        ax().addElement(w, QStringLiteral("AXButton"));
    EXPECT_EQ(Filler::descendantRoles(w)->size(), 10);
    EXPECT_FALSE(Filler::focusedWindowIsOpaque(ax().application(kPid)));

    const AXElement hidden = ax().addWindow(kPid, QRectF(0, 0, 300, 300));
    ax().setFocusedWindow(kPid, hidden);
    ax().setChildrenUnreadable(hidden, true);
    EXPECT_EQ(Filler::descendantRoles(hidden), std::nullopt);
    EXPECT_FALSE(Filler::focusedWindowIsOpaque(ax().application(kPid)));
}

// A chat drawn by the application itself, whose window stops answering
// part-way through the look (the look reached its bound on a loaded
// desktop): the focus is unknown, never "not editable", which would hide
// the bar at the user's click into the chat's input.
TEST_F(FillerSim, AChatWindowThatCannotBeReadReadsAsUnknown) {
    const AXElement chat = ax().addWindow(kPid, QRectF(0, 0, 300, 300));
    const AXElement group = ax().addElement(chat, QStringLiteral("AXGroup"));
    ax().addElement(group, QStringLiteral("AXButton"));
    struct Case {
        const char* name;
        std::optional<AXElement> focus;
        bool unreadable;
        FocusKind expected;
    };
    const Case cases[] = {
        {"no focused element, read", std::nullopt, false, FocusKind::opaque},
        {"no focused element, not answered", std::nullopt, true, FocusKind::unknown},
        {"a group focused, read", group, false, FocusKind::opaque},
        {"a group focused, not answered", group, true, FocusKind::unknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ax().focus(kPid, c.focus);
        ax().setFocusedWindow(kPid, chat);
        ax().setChildrenUnreadable(chat, c.unreadable);
        EXPECT_EQ(Filler::captureTarget().focus, c.expected);
    }
    // A window that answers and holds text is a window, not a field.
    ax().setChildrenUnreadable(chat, false);
    ax().addElement(chat, QStringLiteral("AXStaticText"));
    ax().focus(kPid, std::nullopt);
    ax().setFocusedWindow(kPid, chat);
    EXPECT_EQ(Filler::captureTarget().focus, FocusKind::notEditable);
}

TEST_F(FillerSim, SandboxedTargetComesFromTheWindowList) {
    desktop().addWindow({0, kPid, {}, {}, QRectF(10, 20, 300, 200)});
    const auto app = desktop().application(kPid);
    Filler::Target target = Filler::sandboxTarget(app);
    EXPECT_EQ(target.focus, FocusKind::opaque);
    EXPECT_EQ(target.windowRect, QRectF(10, 20, 300, 200));
    EXPECT_FALSE(target.element.has_value());
    ax().setSecureInputOwner(kPid);
    EXPECT_EQ(Filler::sandboxTarget(app).focus, FocusKind::secure);
    EXPECT_EQ(Filler::sandboxTarget(std::nullopt).focus, FocusKind::unknown);
}

TEST_F(FillerSim, PasswordFocus) {
    EXPECT_FALSE(Filler::focusIsSecure());
    script().subrole = QStringLiteral("AXSecureTextField");
    EXPECT_TRUE(Filler::focusIsSecure());
    const Filler::Target target = Filler::captureTarget();
    EXPECT_EQ(target.focus, FocusKind::secure);
    EXPECT_FALSE(target.caretRect.has_value());
}

TEST(FillerTarget, SameField) {
    Filler::Target a;
    Filler::Target b;
    a.app = Filler::Target::App{7, std::nullopt, std::nullopt};
    b.app = a.app;
    EXPECT_TRUE(a.isSameField(b));
    b.element = AXElement{7, 3};
    EXPECT_FALSE(a.isSameField(b));
    a.element = AXElement{7, 3};
    EXPECT_TRUE(a.isSameField(b));
    Filler::Target noApp;
    noApp.element = AXElement{7, 3};
    EXPECT_FALSE(a.isSameField(noApp));
    EXPECT_TRUE(Filler::Target{}.isSameField(Filler::Target{}));
}

TEST_F(FillerSim, WindowLookupAndKeyboardRequest) {
    Filler::Target target = Filler::captureTarget();
    EXPECT_EQ(Filler::window(target), window);
    EXPECT_DOUBLE_EQ(ax().messagingTimeout(field), Filler::kWindowTimeout);
    EXPECT_EQ(Filler::windowFrame(target), QRectF(50, 300, 600, 400));

    // Without an element: the window whose frame matches, else the focused one.
    const AXElement second = ax().addWindow(kPid, QRectF(0, 0, 200, 200));
    target.element.reset();
    target.windowRect = QRectF(0, 0, 200, 200);
    EXPECT_EQ(Filler::window(target), second);
    target.windowRect.reset();
    EXPECT_EQ(Filler::window(target), window);

    Filler::askToTakeKeyboard(second);
    Filler::askToTakeKeyboard(std::nullopt);
    EXPECT_EQ(ax().raised(), QList<AXElement>{second});
    desktop().setAccessibilityTrusted(false);
    EXPECT_EQ(Filler::window(target), std::nullopt);
}
