// The selection overlay while a rectangle is dragged over a 2560 x 1440
// screen: one mouse move and the repaint it asks for (the frozen picture
// drawn under the dimming, as without a compositing manager); and from the
// screen hot key to the overlay shown, frozen picture included, on the
// simulated desktop.
#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPainter>

#include <benchmark/benchmark.h>

#include "Platform/Platform.h"
#include "Platform/Sim/SimServices.h"
#include "Zephlet/Screen/ScreenTranslator.h"
#include "Zephlet/Screen/SelectionOverlay.h"
#include "Zephlet/Screen/SelectionView.h"

namespace {

QImage screenPicture(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    QPainter painter(&image);
    for (int y = 0; y < h; y += 40)
        painter.fillRect(0, y, w, 40, QColor::fromHsv((y / 40 * 29) % 360, 90, 230));
    return image;
}

void BM_SelectionDragStep2560x1440(benchmark::State& state) {
    SelectionView view;
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.setGeometry(0, 0, 2560, 1440);
    view.setBackdrop(screenPicture(2560, 1440));
    view.show();
    QCoreApplication::processEvents();
    auto send = [&](QEvent::Type type, QPointF local, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent event(type, local, view.mapToGlobal(local), button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &event);
    };
    send(QEvent::MouseButtonPress, {400, 300}, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, {700, 600}, Qt::NoButton, Qt::LeftButton);
    QCoreApplication::processEvents();
    int step = 0;
    for (auto _ : state) {
        ++step;
        send(QEvent::MouseMove, {700.0 + step % 300, 600.0 + step % 200}, Qt::NoButton, Qt::LeftButton);
        QCoreApplication::processEvents(); // the repaint of what the move asked for
    }
    send(QEvent::MouseButtonRelease, {700, 600}, Qt::LeftButton, Qt::NoButton);
    state.SetLabel(QApplication::platformName().toStdString());
}

// From the screen hot key (ScreenTranslator's begin) until every overlay
// window is shown and painted once.
void BM_HotKeyToOverlayShown(benchmark::State& state) {
    auto sim = std::make_unique<Platform::Sim::SimServices>();
    sim->desktop().setScreens({Platform::Screen{{0, 0, 1440, 900}, {0, 0, 1440, 900}, 2}});
    auto previous = Platform::Services::install(std::move(sim));
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        ScreenTranslator::shared().begin();
        for (int i = 0; i < 200; ++i) {
            Platform::Sim::SimServices::current()->time().runPending();
            QCoreApplication::processEvents();
            const auto& views = ScreenTranslator::shared().overlay().views();
            if (!views.isEmpty() && views.first().view->isVisible()) break;
        }
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (ScreenTranslator::shared().overlay().views().isEmpty()) {
            state.SkipWithError("the overlay did not open");
            break;
        }
        ScreenTranslator::shared().end();
        Platform::Sim::SimServices::current()->time().runPending();
        QCoreApplication::processEvents();
    }
    Platform::Services::install(std::move(previous));
}

} // namespace

BENCHMARK(BM_SelectionDragStep2560x1440)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HotKeyToOverlayShown)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);
