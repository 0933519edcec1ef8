/*
 * Renders SVG resources into pixmaps. Render draws one size onto a transparent square, ToolIcon
 * combines the 16- and 32-pixel renderings into one icon, and ProgramPicture returns a single size
 * of the program's picture.
 */
#include "zmt2/app/app_icons.h"

#include <QPainter>
#include <QSvgRenderer>

// The resources are compiled into a static library: referencing them here keeps them.
static void InitIconResources() {
    Q_INIT_RESOURCE(zmt2_icons);
}

namespace zmt2 {
namespace {

QPixmap Render(const QString& path, int size) {
    // The static's initialiser registers the resources once, on the first render, under C++ rules
    // for static initialisation.
    static const bool initialised = (InitIconResources(), true);
    (void)initialised;
    QSvgRenderer renderer(path);
    // A missing or unreadable file gives a null pixmap, which ToolIcon leaves out of the icon.
    if (!renderer.isValid()) return {};
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter);
    return pixmap;
}

}  // namespace

QIcon ToolIcon(const char* name) {
    const QString path =
        QStringLiteral(":/icons/") + QString::fromUtf8(name) + QStringLiteral(".svg");
    QIcon icon;
    for (const int size : {16, 32}) {
        const QPixmap pixmap = Render(path, size);
        if (!pixmap.isNull()) icon.addPixmap(pixmap);
    }
    return icon;
}

QPixmap ProgramPicture(int size) {
    return Render(QStringLiteral(":/icons/zmt2.svg"), size);
}

}  // namespace zmt2
