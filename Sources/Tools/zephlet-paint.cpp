// zephlet-paint: lays segments and their translations out as paint blocks,
// prints them and draws them. See Sources/Zephlet/Painting/PaintTool.h.

#include <QGuiApplication>
#include <QTextStream>

#include "Platform/Platform.h"
#include "Zephlet/Painting/PaintTool.h"

int main(int argc, char** argv) {
    // Text is measured and drawn without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    Platform::Services::install(Platform::makeDefaultServices());
    QTextStream out(stdout);
    QTextStream err(stderr);
    const int status = PaintTool::run(app.arguments().mid(1), out, err);
    out.flush();
    err.flush();
    return status;
}
