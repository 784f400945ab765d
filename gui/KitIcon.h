// The kit's pictures by the names the forms give them ("gfx/ikon16x16.png", relative to the kit's
// bin folder). Start-up leaves the projects folder current, so a dialog made later finds them
// only through $VELORADIR.
#pragma once

#include <QIcon>
#include <QString>

class QWidget;

namespace Gui {

// The picture `path` names in the current folder, else in $VELORADIR/bin; an empty icon when
// neither has it.
QIcon kitIcon(const QString& path);

// Gives `widget` the kit's application icon when its form's own icon did not load.
void keepWindowIcon(QWidget& widget);

} // namespace Gui
