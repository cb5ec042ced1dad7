// The acknowledgements window.
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>

#include "Zephlet/Views/InterfaceDirection.h"
#include "Zephlet/Core/Localized.h"
#include "Zephlet/Core/Log.h"
#include "Zephlet/Settings/Acknowledgements.h"
#include "Zephlet/Views/DialogWindow.h"
#include "Zephlet/Views/Snapshot.h"
#include "Zephlet/Views/WindowFront.h"

namespace Acknowledgements {

namespace {
// Returns a reference so that callers can assign to it. The guarded pointer turns null by itself
// if the window is deleted elsewhere, and the next show then builds a new one.
QPointer<DialogWindow>& made() {
    static QPointer<DialogWindow> window;
    return window;
}
} // namespace

QWidget* window() { return made(); }

void show() {
    // A second call stops here, so it neither reads the files again nor logs.
    if (DialogWindow* existing = made()) {
        WindowFront::bringForward(existing);
        return;
    }
    auto* window = new DialogWindow;
    window->setWindowTitle(tr_("Settings", "settings.acknowledgements", "开源声明"));
    InterfaceDirection::apply(window);
    // Done before the window is first shown, because Qt hides a visible window when its flags
    // change.
    window->setWindowFlag(Qt::WindowMinimizeButtonHint, false);
    auto* column = new QVBoxLayout(window);
    column->setContentsMargins(0, 0, 0, 0);
    auto* text = new QPlainTextEdit(window);
    text->setObjectName(QStringLiteral("acknowledgementsText"));
    text->setReadOnly(true);
    text->setFrameShape(QFrame::NoFrame);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(11);
    mono.setWeight(QFont::Normal);
    text->setFont(mono);
    // The layout has no margins and the editor no frame, so this is the text's only inset and it
    // scrolls with the text.
    text->document()->setDocumentMargin(12);
    text->setPlainText(load(folder()));
    column->addWidget(text);
    window->setContentArea(text);
    window->resize(620, 520);
    made() = window;
    WindowFront::centre(window);
    WindowFront::bringForward(window);
    Log::event(QStringLiteral("acknowledgements_shown"));
    Snapshot::save(window, QStringLiteral("acknowledgements"), 0.8);
}

void resetForTesting() {
    // Deleting null does nothing, so this also works before the first show.
    delete made().data();
    made() = nullptr;
}

} // namespace Acknowledgements
