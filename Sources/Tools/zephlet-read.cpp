// zephlet-read: reads the text of an image with the program's own reader.
// See Sources/Zephlet/Reading/ReadTool.h.

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

#include "Platform/Platform.h"
#include "Zephlet/Reading/ReadTool.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Platform::Services::install(Platform::makeDefaultServices());
    QTextStream out(stdout);
    QTextStream err(stderr);
    const int status = ReadTool::run(app.arguments().mid(1), out, err);
    out.flush();
    err.flush();
    return status;
}
