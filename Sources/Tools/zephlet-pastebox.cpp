// zephlet-pastebox: the paste box's measure on a picture.
// See Sources/Zephlet/PasteBox/PasteBoxTool.h.

#include <QGuiApplication>
#include <QTextStream>

#include "Platform/Platform.h"
#include "Zephlet/PasteBox/PasteBoxTool.h"

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    Platform::Services::install(Platform::makeDefaultServices());
    QTextStream out(stdout);
    QTextStream err(stderr);
    const int status = PasteBoxTool::run(app.arguments().mid(1), out, err);
    out.flush();
    err.flush();
    return status;
}
