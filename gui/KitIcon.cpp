#include "KitIcon.h"

#include <QFileInfo>
#include <QWidget>

namespace Gui {

QIcon kitIcon(const QString& path) {
    if (QFileInfo::exists(path))
        return QIcon(path);
    const QString inKit = qEnvironmentVariable("VELORADIR") + "/bin/" + path;
    return QFileInfo::exists(inKit) ? QIcon(inKit) : QIcon();
}

void keepWindowIcon(QWidget& widget) {
    if (widget.windowIcon().availableSizes().isEmpty())
        widget.setWindowIcon(kitIcon("gfx/ikon16x16.png"));
}

} // namespace Gui
