#include "KitIcon.h"

#include <QApplication>
#include <QFileInfo>
#include <QWidget>

namespace Gui {

QIcon kitIcon(const QString& path) {
    if (QFileInfo::exists(path))
        return QIcon(path);
    const QString inKit = qEnvironmentVariable("VELORADIR") + "/bin/" + path;
    return QFileInfo::exists(inKit) ? QIcon(inKit) : QIcon();
}

QIcon applicationIcon() {
    QIcon icon = QApplication::windowIcon();
    return icon.availableSizes().isEmpty() ? kitIcon("gfx/ikon16x16.png") : icon;
}

void keepWindowIcon(QWidget& widget) {
    if (widget.windowIcon().availableSizes().isEmpty())
        widget.setWindowIcon(applicationIcon());
}

} // namespace Gui
