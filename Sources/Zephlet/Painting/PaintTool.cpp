/*
 * Runs the command-line tool: reads a scene file, lets options override its size and font size,
 * lays the blocks out, prints them and, if asked, draws them to a PNG. The scene, the sizes and
 * the input image are checked before anything goes to `out`, so an error in one of them leaves it
 * empty. Wrong usage returns 2, a file that cannot be read, parsed or written returns 1, and
 * success returns 0.
 */
#include "Zephlet/Painting/PaintTool.h"

#include <QFile>
#include <QImage>
#include <QPainter>

#include "Zephlet/Core/LaunchArguments.h"
#include "Zephlet/Painting/PaintDrawing.h"
#include "Zephlet/Painting/PaintLayout.h"
#include "Zephlet/Painting/PaintScene.h"

namespace PaintTool {

namespace {

// Six significant digits without trailing zeros, so 12.50 prints as 12.5.
QString number(double v) { return QString::number(v, 'g', 6); }

} // namespace

int run(const QStringList& arguments, QTextStream& out, QTextStream& err) {
    const QString usage = QStringLiteral(
        "usage: zephlet-paint SEGMENTS.json [--size WxH] [--font-size N] [--image IN] [--png OUT]");
    if (arguments.isEmpty() || arguments.first().startsWith(QLatin1String("--"))) {
        err << usage << Qt::endl;
        return 2;
    }
    const QString path = arguments.first();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        err << "zephlet-paint: " << path << ": " << file.errorString() << Qt::endl;
        return 1;
    }
    const auto parsed = PaintScene::parse(file.read(64 * 1024 * 1024), path);
    if (const QString* error = std::get_if<QString>(&parsed)) {
        err << "zephlet-paint: " << *error << Qt::endl;
        return 1;
    }
    PaintScene scene = std::get<PaintScene>(parsed);

    if (const auto size = LaunchArguments::valueAfter(arguments, QStringLiteral("--size"))) {
        const QStringList parts = size->split(u'x');
        bool okW = false;
        bool okH = false;
        const double w = parts.value(0).toDouble(&okW);
        // value() gives an empty string when a part is missing, so "800" fails the conversion
        // instead of reading past the list.
        const double h = parts.value(1).toDouble(&okH);
        // The count of parts rejects "8x6x4", and the negated comparisons also reject NaN.
        if (parts.size() != 2 || !okW || !okH || !(w > 0) || !(h > 0) || w > 20000 || h > 20000) {
            err << "zephlet-paint: --size wants WIDTHxHEIGHT, got " << *size << Qt::endl;
            return 2;
        }
        scene.size = QSizeF(w, h);
    }
    if (const auto size = LaunchArguments::valueAfter(arguments, QStringLiteral("--font-size"))) {
        bool ok = false;
        const double v = size->toDouble(&ok);
        if (!ok || !(v > 0) || v > 500) {
            err << "zephlet-paint: --font-size wants a number of points, got " << *size << Qt::endl;
            return 2;
        }
        scene.fontSize = v;
    }
    QImage page;
    if (const auto image = LaunchArguments::valueAfter(arguments, QStringLiteral("--image"))) {
        if (!page.load(*image)) {
            err << "zephlet-paint: " << *image << ": not an image" << Qt::endl;
            return 1;
        }
        // The image sets the size only when neither the scene file nor --size gave one; without
        // any of them the fallback below is 800 by 600.
        if (!scene.size) scene.size = QSizeF(page.size());
    }
    const QSizeF size = scene.size.value_or(QSizeF(800, 600));

    const QList<PaintBlock> blocks =
        PaintLayout::layout(scene.segments, scene.translations, size, scene.fontSize, {}, std::nullopt);
    for (const PaintBlock& b : blocks) {
        QString id = b.id;
        id.replace(PaintLayout::idSeparator, u'+');
        QString text = b.text.string();
        // A real line break would spread one block over several output lines.
        text.replace(u'\n', QStringLiteral("\\n"));
        out << id << '\t' << number(b.rect.x()) << ',' << number(b.rect.y()) << ',' << number(b.rect.width()) << ','
            << number(b.rect.height()) << '\t' << number(b.fontSize) << '\t' << (b.truncated ? 1 : 0) << '\t' << text
            << '\n';
    }

    if (const auto png = LaunchArguments::valueAfter(arguments, QStringLiteral("--png"))) {
        // Without --image the page is still null here, so a white one of the layout's size is
        // made.
        if (page.isNull()) {
            page = QImage(size.toSize(), QImage::Format_ARGB32_Premultiplied);
            page.fill(Qt::white);
        }
        // QPainter cannot draw on some formats an image may load as, such as 8-bit indexed.
        page = page.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&page);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        for (const PaintBlock& b : blocks) PaintDrawing::block(painter, b, 1);
        // Drawing has to be finished before the image is saved.
        painter.end();
        if (!page.save(*png, "PNG")) {
            err << "zephlet-paint: " << *png << ": cannot write" << Qt::endl;
            return 1;
        }
    }
    return 0;
}

} // namespace PaintTool
