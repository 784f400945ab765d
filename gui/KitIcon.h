// The kit's pictures by the names the forms give them ("gfx/ikon16x16.png", relative to the kit's
// bin folder). Start-up leaves the projects folder current, so a dialog made later finds them
// only through $VELORADIR.
#pragma once

#include <QIcon>
#include <QString>

class QWidget;

namespace Gui {

// The picture in the file `path` (relative to the current folder now), read when the icon is
// first painted or asked about: most of the window's icons are not on the screen at start (file
// kinds in closed folders, devices under closed vendors) and reading one costs about as much as
// painting a widget. As QIcon(path) otherwise, a missing or broken file included.
QIcon fileIcon(const QString& path);

// fileIcon of the picture `path` names in the current folder, else in $VELORADIR/bin; an empty
// icon when neither has it.
QIcon kitIcon(const QString& path);

// The application's icon when one was set, else the kit's "gfx/ikon16x16.png" as kitIcon finds it.
QIcon applicationIcon();

// Gives `widget` the application's icon when its form's own icon did not load (the forms name
// it relative to the kit's bin folder, which is not current when most dialogs are made).
void keepWindowIcon(QWidget& widget);

} // namespace Gui
