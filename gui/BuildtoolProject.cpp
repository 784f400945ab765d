// The project tree, the settings panel and the project file commands (New, Open, Import, Save).
#include "Buildtool.h"

#include "QtText.h"

#include "util/Paths.h"
#include "util/Text.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTreeWidgetItemIterator>

#include <cstdio>

namespace {

// A name typed without a folder is one in the folder the dialog showed, whatever folder the
// process is in.
QString inFolder(const QString& folder, const QString& chosen) {
    // An empty name means the dialog was cancelled and has to stay empty: absoluteFilePath() of an
    // empty name gives the folder itself, which the callers would take for a choice. With folder
    // "/home/p", "main.c" becomes "/home/p/main.c", while a name that is already absolute comes
    // back as it is.
    return chosen.isEmpty() ? chosen : QDir(folder).absoluteFilePath(chosen);
}

// The file dialogs on this desktop do not add the filter's extension as the system the project
// files come from does; a project file without one would not show in the Open dialog.
QString withProjectExtension(const QString& chosen) {
    // Only a name with no suffix at all is extended: "game" becomes "game.vlp", but "game.vlp" and
    // "game.txt" stay as typed. An empty name is passed through so that a cancelled dialog does
    // not turn into a file called ".vlp".
    if (chosen.isEmpty() || !QFileInfo(chosen).suffix().isEmpty())
        return chosen;
    return chosen + ".vlp";
}

// The screen sizes the emulator takes, in pixels, for width and height alike.
constexpr int32_t kSmallestScreenSize = 128;
// The warning texts of screenWidthChanged(), screenHeightChanged() and screenSizesUsable() spell
// these limits out as 128 and 1024, so a change here has to be made there as well.
constexpr int32_t kLargestScreenSize = 1024;

// A partially checked box counts as "false", like an unchecked one.
const char* checkedText(int state) { return state == Qt::Checked ? "true" : "false"; }

} // namespace

// Needs an open project, since the pointer is used untested; the callers in this file have checked
// for one before they get here.
void Buildtool::printProject() {
    std::printf("Project:\n%s\n", manager.getProject()->toXml().c_str());
}

// ---- the tree

Brenn::ProjectItem* Buildtool::modelItem(const QTreeWidgetItem* item) const {
    // The tree items hold the address of their model item as a number in column 0 under
    // Qt::UserRole, put there by buildProjectTree() and addProjectChildren(). The tree does not
    // own the model: an address is good only while the model item lives, so the tree has to be
    // cleared or built anew whenever the project is replaced. An item without that data gives
    // null.
    if (item == nullptr)
        return nullptr;
    return reinterpret_cast<Brenn::ProjectItem*>(item->data(0, Qt::UserRole).value<quintptr>());
}

// The result points to an icon that belongs to the window, or is null when the extension has none.
// Whatever is not a folder is cast to a Sourcefile, so a further kind of project item would need
// its own case before that cast. Extensions are compared in lower case and without the dot, so
// "MAIN.CPP" gets the C++ icon.
const QIcon* Buildtool::iconFor(const Brenn::ProjectItem* item) const {
    if (item->getType() == Brenn::ProjectItem::FolderType)
        return &folderClosedIcon;
    VLUtil::String extension =
        VLUtil::toLowerCase(static_cast<const Brenn::Sourcefile*>(item)->getExtension());
    if (extension == "cpp" || extension == "cc" || extension == "cxx")
        return &cppFileIcon;
    if (extension == "c")
        return &cFileIcon;
    if (extension == "s")
        return &asmFileIcon;
    if (extension == "h")
        return &headerFileIcon;
    if (extension == "lst")
        return &resourceListIcon;
    return nullptr;
}

// Mirrors one folder of the model under a tree item and calls itself for each subfolder, so the
// tree keeps the model's order and depth. The flag topLevel affects only the trace output; it is
// true for the children of the project's root.
void Buildtool::addProjectChildren(QTreeWidgetItem* parent, Brenn::Folder* folder, bool topLevel) {
    for (Brenn::ProjectItem* child : folder->getChildren()) {
        auto* item = new QTreeWidgetItem;
        item->setText(0, toQString(child->getName()));
        item->setData(0, Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(child)));
        if (const QIcon* icon = iconFor(child))
            item->setIcon(0, *icon);
        if (child->getType() == Brenn::ProjectItem::FolderType) {
            if (topLevel)
                std::printf("set folder closed icon!\n");
            addProjectChildren(item, static_cast<Brenn::Folder*>(child), false);
        }
        // From here on the parent item owns the new one. It is attached after its own children
        // have been filled in.
        parent->addChild(item);
    }
}

// Throws the whole tree away and makes it again from the model. Selection and expansion are lost
// with the old items, so a caller that wants to keep them has to note them before, as addItem()
// does with the expansion.
void Buildtool::buildProjectTree() {
    // Filling the tree is no edit by the user: it must not reach projectItemChanged().
    QSignalBlocker quiet(ui.projectTree);
    ui.projectTree->clear();
    // The tree has been cleared by now, so without a project it stays empty.
    Brenn::Project* project = manager.getProject();
    if (project == nullptr)
        return;
    // The top item shows the project's name but carries the address of the root folder. That is
    // how selectedFolder() can return the root when the user selects the project itself.
    auto* top = new QTreeWidgetItem;
    top->setText(0, toQString(project->getName()));
    top->setIcon(0, appIcon);
    top->setData(
        0, Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(project->getRoot())));
    ui.projectTree->addTopLevelItem(top);
    // Expanding has an effect only on an item that is already in a tree, so this follows
    // addTopLevelItem().
    top->setExpanded(true);
    // Tree items are not editable by default; making only this one so limits renaming in the tree
    // to the project's name, which is what projectItemChanged() expects.
    top->setFlags(top->flags() | Qt::ItemIsEditable);
    addProjectChildren(top, project->getRoot(), true);
}

void Buildtool::projectItemChanged(QTreeWidgetItem* item, int column) {
    (void)column;
    std::printf("projectItemChanged() !! \n");
    Brenn::Project* project = manager.getProject();
    // An item with a parent is a file or folder, and its text is not written back to the model.
    // Only the top item, which has no parent, names the project.
    if (project == nullptr || item == nullptr || item->parent() != nullptr) {
        std::printf("Edited wrong item!!!\n");
        return;
    }
    VLUtil::String name = fromQString(item->text(0));
    std::printf("Edited root item - '%s'!!!\n", name.c_str());
    // Changes the project in memory only; the file gets the new name with the next save.
    project->setName(name);
}

void Buildtool::projectMenuRequested(QPoint pos) {
    std::printf("Project menu requested!!\n");
    if (ui.projectTree->topLevelItemCount() == 0)
        return;
    // The menu goes by the selection, not by the item under the mouse. With nothing or several
    // items selected no menu appears.
    QList<QTreeWidgetItem*> selected = ui.projectTree->selectedItems();
    if (selected.size() != 1)
        return;
    Brenn::ProjectItem* item = modelItem(selected.first());
    QMenu* menu = &fileItemMenu;
    // The top item is tested first because it carries the root folder: going by the model's type
    // alone could not tell it from an ordinary folder.
    if (selected.first()->parent() == nullptr)
        menu = &projectRootMenu;
    else if (item->getType() == Brenn::ProjectItem::FolderType)
        menu = &folderItemMenu;
    menu->popup(ui.projectTree->mapToGlobal(pos) + QPoint(0, 16));
}

// Null stands for every case in which there is no single folder to add to: nothing selected,
// several items selected, or a file selected. The commands that add items do nothing then.
Brenn::Folder* Buildtool::selectedFolder() const {
    QList<QTreeWidgetItem*> selected = ui.projectTree->selectedItems();
    if (selected.size() != 1)
        return nullptr;
    Brenn::ProjectItem* item = modelItem(selected.first());
    if (item == nullptr || item->getType() != Brenn::ProjectItem::FolderType)
        return nullptr;
    return static_cast<Brenn::Folder*>(item);
}

// The set holds addresses of model items, not of tree items: buildProjectTree() deletes the tree
// items, while the model items outlive it and can be found again in the new tree.
std::set<const Brenn::ProjectItem*> Buildtool::expandedProjectItems() const {
    std::set<const Brenn::ProjectItem*> expanded;
    for (QTreeWidgetItemIterator it(ui.projectTree); *it != nullptr; ++it) {
        if ((*it)->isExpanded())
            expanded.insert(modelItem(*it));
    }
    return expanded;
}

// Sets the state of every item, so what is not in the set is collapsed. That includes the top
// item, which buildProjectTree() expands: if the user had closed it, it is closed again.
void Buildtool::expandProjectItems(const std::set<const Brenn::ProjectItem*>& items) {
    for (QTreeWidgetItemIterator it(ui.projectTree); *it != nullptr; ++it)
        (*it)->setExpanded(items.count(modelItem(*it)) > 0);
}

// Common end of both commands that add a file. The caller must have checked that a project is open
// and a folder is selected, as neither is tested here. The argument printed is a printf format
// with exactly one %s, for the path relative to the project's directory.
void Buildtool::addItem(const QString& chosen, const char* printed) {
    // Read before the tree is rebuilt, as rebuilding drops the selection this depends on.
    Brenn::Folder* folder = selectedFolder();
    VLUtil::String path =
        VLUtil::makeRelativePath(manager.getProject()->getDirectory(), fromQString(chosen));
    // The tree is made anew from the model; the folders stay as the user left them.
    const std::set<const Brenn::ProjectItem*> expanded = expandedProjectItems();
    // The model has to change before buildProjectTree(), which reads the folders' children afresh.
    // The expansion noted above does not contain the new item.
    new Brenn::Sourcefile(path, folder);
    buildProjectTree();
    expandProjectItems(expanded);
    std::printf(printed, path.c_str());
    lastDirectory = VLUtil::getAbsoluteDirectory(fromQString(chosen));
    printProject();
}

// Creates an empty file on disk and then enters it in the selected folder. Project and folder are
// checked before the dialog opens, so that the user is not asked for a name that could not be
// used.
void Buildtool::newItemAdded() {
    Brenn::Folder* folder = selectedFolder();
    if (manager.getProject() == nullptr || folder == nullptr)
        return;
    std::printf("Adding file to folder: %s\n", folder->getName().c_str());
    const QString start = projectFolder();
    QString chosen =
        inFolder(start, seams.files->getSaveFileName(tr("Add new item"), start, QString()));
    if (chosen.isEmpty())
        return;
    QFile file(chosen);
    // Opening for writing is what creates the file; Truncate empties one that already exists under
    // that name. It happens before addItem(), so a file that cannot be created leaves the project
    // unchanged.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        seams.boxes->warning(tr("Add new item"),
                             tr("The file %1 could not be created: %2")
                                 .arg(QDir::toNativeSeparators(chosen), file.errorString()));
        return;
    }
    file.close();
    addItem(chosen, "added new item: %s\n");
}

// Enters a file that is already there; unlike newItemAdded() it neither opens nor changes the file
// itself.
void Buildtool::existingItemAdded() {
    Brenn::Folder* folder = selectedFolder();
    if (manager.getProject() == nullptr || folder == nullptr)
        return;
    std::printf("Adding file to folder: %s\n", folder->getName().c_str());
    const QString start = projectFolder();
    QString chosen = inFolder(
        start,
        seams.files->getOpenFileName(tr("Add existing item"),
                                     start,
                                     tr("Velora files (*.c *.cpp *.h *.lst);;All Files (*)")));
    if (chosen.isEmpty())
        return;
    addItem(chosen, "added existing item: %s\n");
}

void Buildtool::itemRemoved() {
    for (QTreeWidgetItem* item : ui.projectTree->selectedItems()) {
        Brenn::ProjectItem* model = modelItem(item);
        // The top item stands for the project's root folder, which cannot go.
        if (item->parent() == nullptr || model == nullptr || model->getParent() == nullptr)
            continue;
        std::printf("item\t    : %p\n", static_cast<void*>(model));
        // takeChild() only detaches the item and hands it to the caller, hence the delete. The
        // model's address was read from the item before that, since it cannot be asked for
        // afterwards.
        delete item->parent()->takeChild(item->parent()->indexOfChild(item));
        // The tree item is removed by itself here, without a rebuild, so the rest of the tree
        // keeps its expansion.
        Brenn::Folder* parent = model->getParent();
        parent->removeChild(parent->indexOf(model));
    }
}

void Buildtool::fileOpened() {
    QList<QTreeWidgetItem*> selected = ui.projectTree->selectedItems();
    Brenn::ProjectItem* item = selected.size() == 1 ? modelItem(selected.first()) : nullptr;
    // Folders, an empty selection and a selection of several items are passed over without a
    // message.
    if (item == nullptr || item->getType() != Brenn::ProjectItem::SourcefileType)
        return;
    openFile(
        static_cast<Brenn::Sourcefile*>(item)->getLocation(manager.getProject()->getDirectory()),
        0);
}

void Buildtool::projectItemDoubleClicked(QTreeWidgetItem* treeItem, int column) {
    (void)column;
    // Goes by the item that was clicked, whereas fileOpened() goes by the selection. A double
    // click on a folder opens no file.
    Brenn::ProjectItem* item = modelItem(treeItem);
    if (manager.getProject() == nullptr || item == nullptr ||
        item->getType() != Brenn::ProjectItem::SourcefileType)
        return;
    VLUtil::String location =
        static_cast<Brenn::Sourcefile*>(item)->getLocation(manager.getProject()->getDirectory());
    std::printf("Doubleclicked: %s\n", location.c_str());
    openFile(location, 0);
}

// ---- the settings panel

void Buildtool::showProjectSettings() {
    // Copies the project's properties into the panel, looks up the target device and rebuilds the
    // tree. Without a project it returns before touching anything; emptying the panel is the work
    // of clearProjectSettings().
    Brenn::Project* project = manager.getProject();
    if (project == nullptr)
        return;
    VLUtil::String configType = project->getProperty("configType");
    for (const char* name : {"additionalIncludeDirectories",
                             "additionalLibraryDirectories",
                             "additionalDependencies",
                             "extraCmd",
                             "extraResourcer",
                             "extraLinker",
                             "ignoreDefaultIncludeDirectories",
                             "ignoreDefaultLibraryDirectories",
                             "ignoreDefaultLibraries",
                             "Wall",
                             "Werror",
                             "Wextra",
                             "outputPath",
                             "deadCodeElim",
                             "screenWidth",
                             "screenHeight",
                             "targetVendor",
                             "targetDevice"})
        project->getProperty(name);

    ui.checkWall->setChecked(project->getBoolProperty("Wall"));
    ui.checkWerror->setChecked(project->getBoolProperty("Werror"));
    ui.checkWextra->setChecked(project->getBoolProperty("Wextra"));
    // The type decides which controls make sense: an app can be run but has its output path
    // disabled, a library has an output path but cannot be run. Any other value of configType
    // leaves the radio buttons, the output path and Run as they were.
    if (configType == "app") {
        ui.appRadio->setChecked(true);
        ui.lineOutputPath->setEnabled(false);
        ui.outputPathLabel->setEnabled(false);
        ui.actionRun->setEnabled(true);
    } else if (configType == "lib") {
        ui.libRadio->setChecked(true);
        ui.lineOutputPath->setText(toQString(project->getProperty("outputPath")));
        ui.checkDeadCode->setEnabled(false);
        ui.actionRun->setEnabled(false);
    }
    // Set for both types, so a library shows the stored value too, although its box is disabled.
    ui.checkDeadCode->setChecked(project->getBoolProperty("deadCodeElim"));
    ui.lineAddInclude->setText(toQString(project->getProperty("additionalIncludeDirectories")));
    ui.lineAddLib->setText(toQString(project->getProperty("additionalLibraryDirectories")));
    ui.lineLibs->setText(toQString(project->getProperty("additionalDependencies")));
    ui.lineGcc->setText(toQString(project->getProperty("extraCmd")));
    ui.lineResourcer->setText(toQString(project->getProperty("extraResourcer")));
    ui.lineLinker->setText(toQString(project->getProperty("extraLinker")));
    ui.checkIgnoreInclude->setChecked(project->getBoolProperty("ignoreDefaultIncludeDirectories"));
    ui.checkIgnoreLibDirs->setChecked(project->getBoolProperty("ignoreDefaultLibraryDirectories"));
    ui.checkIgnoreLibs->setChecked(project->getBoolProperty("ignoreDefaultLibraries"));
    ui.lineScreenWidth->setText(toQString(project->getProperty("screenWidth")));
    ui.lineScreenHeight->setText(toQString(project->getProperty("screenHeight")));
    // Replaces the current target with the one named in the project, without asking whether the
    // criteria allow it. A caller that has already settled the target must put it back afterwards,
    // as enterProject() does.
    targetDevice = manager.getProfileDatabase().findDevice(project->getProperty("targetVendor"),
                                                           project->getProperty("targetDevice"));
    buildProjectTree();
}

// One slot serves both radio buttons: app switched on means "app", app switched off means "lib".
// Output path and label are enabled for a library only, dead code elimination and Run for an app
// only, matching showProjectSettings().
void Buildtool::appRadioToggled(bool state) {
    Brenn::Project* project = manager.getProject();
    if (project == nullptr)
        return;
    project->setProperty("configType", state ? "app" : "lib");
    ui.lineOutputPath->setEnabled(!state);
    ui.outputPathLabel->setEnabled(!state);
    ui.checkDeadCode->setEnabled(state);
    ui.actionRun->setEnabled(state);
    printProject();
}

// The state is a Qt::CheckState, stored as the text "true" or "false". With print set, the whole
// project is written to the standard output after the change.
void Buildtool::writeCheckProperty(const char* property, int state, bool print) {
    Brenn::Project* project = manager.getProject();
    if (project == nullptr)
        return;
    project->setProperty(property, checkedText(state));
    if (print)
        printProject();
}

void Buildtool::werrorStateChanged(int state) { writeCheckProperty("Werror", state, true); }
void Buildtool::wallStateChanged(int state) { writeCheckProperty("Wall", state, true); }
void Buildtool::wextraStateChanged(int state) { writeCheckProperty("Wextra", state, true); }
void Buildtool::deadCodeStateChanged(int state) { writeCheckProperty("deadCodeElim", state, true); }
void Buildtool::ignoreIncludesStateChanged(int state) {
    writeCheckProperty("ignoreDefaultIncludeDirectories", state, true);
}
void Buildtool::ignoreLibDirsStateChanged(int state) {
    writeCheckProperty("ignoreDefaultLibraryDirectories", state, false);
}
void Buildtool::ignoreLibsStateChanged(int state) {
    writeCheckProperty("ignoreDefaultLibraries", state, false);
}

// Takes the field's text into the project in memory. Nothing is checked here and nothing is saved
// to disk.
void Buildtool::writeLineProperty(const char* property, const QLineEdit* line) {
    Brenn::Project* project = manager.getProject();
    if (project == nullptr)
        return;
    // Leaving a field without editing it keeps the stored bytes, even those that are not UTF-8.
    const VLUtil::String stored = project->getProperty(property);
    project->setProperty(property, fromQStringKeeping(line->text(), stored));
    printProject();
}

void Buildtool::outputPathEdited() { writeLineProperty("outputPath", ui.lineOutputPath); }
void Buildtool::addIncDirEdited() {
    writeLineProperty("additionalIncludeDirectories", ui.lineAddInclude);
}
void Buildtool::addLibDirEdited() {
    writeLineProperty("additionalLibraryDirectories", ui.lineAddLib);
}
void Buildtool::addLibsEdited() { writeLineProperty("additionalDependencies", ui.lineLibs); }
void Buildtool::addGccEdited() { writeLineProperty("extraCmd", ui.lineGcc); }
void Buildtool::addResourcerEdited() { writeLineProperty("extraResourcer", ui.lineResourcer); }
void Buildtool::addLinkerEdited() { writeLineProperty("extraLinker", ui.lineLinker); }

// Checks one screen dimension and stores it. Input that cannot be used brings the warning and is
// replaced by the fallback. For the width, "2000" is above 1024, so the value becomes 240, the
// property is set to "240" and the field shows 240 as well.
void Buildtool::screenSizeChanged(QLineEdit* line,
                                  const char* property,
                                  const char* trace,
                                  const char* title,
                                  const char* text,
                                  int32_t fallback) {
    std::printf("%s", trace);
    Brenn::Project* project = manager.getProject();
    if (project == nullptr)
        return;
    // Strictly: a number past what an int holds must not wrap into the range.
    int32_t value = 0;
    if (!VLUtil::readBoundedDecimal(
            fromQString(line->text()), kSmallestScreenSize, kLargestScreenSize, &value)) {
        seams.boxes->warning(tr(title), tr(text));
        value = fallback;
    }
    VLUtil::String decimal = VLUtil::integerToString(value, 10);
    project->setProperty(property, decimal);
    // The field is rewritten from the stored value, so that panel and project agree even when the
    // fallback was taken.
    line->setText(toQString(decimal));
}

// The fallback passed last is also named in the warning text, so the two have to be changed
// together.
void Buildtool::screenWidthChanged() {
    screenSizeChanged(ui.lineScreenWidth,
                      "screenWidth",
                      "widthChanged\n",
                      "Incorrect screen width",
                      "The screen width is outside of allowed limits (128x128 - 1024x1024) - the "
                      "emulator will default to 240",
                      240);
}

// As for the width, the fallback of 320 appears both as the argument and in the warning text.
void Buildtool::screenHeightChanged() {
    screenSizeChanged(ui.lineScreenHeight,
                      "screenHeight",
                      "heightChanged\n",
                      "Incorrect screen height",
                      "The screen height is outside of allowed limits (128x128 - 1024x1024) - the "
                      "emulator will default to 320",
                      320);
}

// Tests the stored properties, not the fields, because values read from a project file have not
// passed through screenSizeChanged(). It corrects nothing: with 240 by 2000 the width passes, the
// height brings the warning, and the answer is false. A project must be open.
bool Buildtool::screenSizesUsable() {
    struct Size {
        const char* property;
        const char* title;
        const char* field;
    };
    const Size sizes[] = {{"screenWidth", "Incorrect screen width", "screen width"},
                          {"screenHeight", "Incorrect screen height", "screen height"}};
    for (const Size& size : sizes) {
        VLUtil::String text = manager.getProject()->getProperty(size.property);
        int32_t value = 0;
        if (VLUtil::readBoundedDecimal(text, kSmallestScreenSize, kLargestScreenSize, &value))
            continue;
        // Stops at the first unusable size, so the user sees one warning at a time. The stored
        // text is quoted as it is, since it need not be a number.
        seams.boxes->warning(tr(size.title),
                             tr("The project's %1 \"%2\" is outside of allowed limits (128x128 - "
                                "1024x1024). Set it in the project settings, then build and run "
                                "again.")
                                 .arg(tr(size.field), toQString(text)));
        return false;
    }
    return true;
}

// ---- project files

QString Buildtool::projectFolder() {
    // Gives the dialogs their starting folder: that of the open project or, without one, the last
    // used.
    Brenn::Project* project = manager.getProject();
    return project != nullptr ? toQString(project->getDirectory()) : lastUsedFolder();
}

QString Buildtool::lastUsedFolder() const {
    return projectDirectory.isEmpty() ? QDir::homePath() : toQString(projectDirectory);
}

void Buildtool::enterProject() {
    // Has to come before showProjectSettings(), which turns Run off again for a library; the other
    // way round, enabling the commands would undo that.
    setNoProject(false);
    // The project's notification has shown the settings and then built the profile tree, which
    // drops (with its warning) a target the criteria exclude; showing the settings again must
    // not bring that target back.
    Brenn::Device* checkedTarget = targetDevice;
    showProjectSettings();
    targetDevice = checkedTarget;
}

// Used when an open or import has failed, after the old project has been let go.
void Buildtool::leaveProject() {
    // Nothing of the project that was open before may stay on show.
    projectPath = "";
    partlyRead = Virtanel::XML::ReadResult();
    noProject();
    ui.projectTree->clear();
    ui.projectTree->setHeaderLabel(QString());
    clearProjectSettings();
    ui.criteriaList->clear();
    // Without a project there is no target; its going is no criterion's doing, so no warning.
    targetDevice = nullptr;
    buildProfileTree();
}

// The radio buttons are not touched; only the text fields and the check boxes are reset.
void Buildtool::clearProjectSettings() {
    for (QLineEdit* line : {ui.lineOutputPath,
                            ui.lineAddInclude,
                            ui.lineAddLib,
                            ui.lineLibs,
                            ui.lineGcc,
                            ui.lineResourcer,
                            ui.lineLinker,
                            ui.lineScreenWidth,
                            ui.lineScreenHeight})
        line->clear();
    // Without a project the boxes' slots write nothing.
    for (QCheckBox* box : {ui.checkWall,
                           ui.checkWerror,
                           ui.checkWextra,
                           ui.checkDeadCode,
                           ui.checkIgnoreInclude,
                           ui.checkIgnoreLibDirs,
                           ui.checkIgnoreLibs})
        box->setChecked(false);
}

void Buildtool::newProject() {
    const QString start = lastUsedFolder();
    QString chosen = withProjectExtension(inFolder(
        start,
        seams.files->getSaveFileName(tr("Save project"), start, tr("Velora projects (*.vlp)"))));
    // The file is chosen before the old project is saved and let go, so cancelling the dialog
    // leaves everything as it was.
    if (chosen.isEmpty() || !letGoOfProject(tr("Start the new project")))
        return;
    QFileInfo file(chosen);
    VLUtil::String folder = VLUtil::getAbsoluteDirectory(fromQString(chosen));
    clearBuildView();
    partlyRead = Virtanel::XML::ReadResult();
    manager.newProject(folder);
    // completeBaseName() drops only the last suffix: "my.game.vlp" gives the project name
    // "my.game". The name is set before the save so that the file already contains it.
    manager.getProject()->setName(fromQString(file.completeBaseName()));
    // Joined without a separator, so this relies on getAbsoluteDirectory() ending its result with
    // one.
    VLUtil::String path = folder + fromQString(file.fileName());
    // A failed save only warns. The new project stays open and its path is still remembered below,
    // so the next save tries the same file.
    if (!manager.saveProject(path))
        seams.boxes->warning(tr("Save project"),
                             tr("The project could not be saved to %1.").arg(toQString(path)));
    enterProject();
    // Must follow enterProject(), which puts back the target it found on entry; a new project
    // starts without one.
    targetDevice = nullptr;
    projectPath = path;
    projectDirectory = folder;
    lastDirectory = folder;
}

void Buildtool::open() {
    const QString start = lastUsedFolder();
    QString chosen =
        inFolder(start,
                 seams.files->getOpenFileName(
                     tr("Open Project"), start, tr("Velora projects (*.vlp);;All Files (*)")));
    if (chosen.isEmpty())
        return;
    openProjectFile(fromQString(chosen));
    // Remembered whether or not the project could be opened, so the next dialog starts in the
    // folder the user picked.
    projectDirectory = VLUtil::getAbsoluteDirectory(fromQString(chosen));
    lastDirectory = projectDirectory;
}

// Lets go of the old project, reads the new one, and then either empties the window or fills it.
// The paths are compared as text, so the same file written another way counts as a different one
// and the open project is saved first.
void Buildtool::openProjectFile(const VLUtil::String& path) {
    // Opening the project's own file again reads it from the disk: saving first would write
    // over what was changed there.
    if (path != projectPath && !letGoOfProject(tr("Open")))
        return;
    clearBuildView();
    Virtanel::XML::ReadResult read;
    // A file that breaks off at an XML error shows what came before it, and says so.
    if (!manager.openProject(path, &read, ProjectManager::PartlyRead::Keep)) {
        leaveProject();
        // Two kinds of failure end here: the XML was read to its end but contained no project, or
        // reading stopped at an error that the result can describe.
        VLUtil::String why =
            read.isWhole() ? path + ": the file holds no project" : read.describe(path);
        seams.boxes->warning(tr("Open Project"),
                             tr("The project could not be opened: %1").arg(toQString(why)));
        return;
    }
    ui.projectTree->setHeaderLabel(toQString(manager.getProject()->getName()));
    buildProjectTree();
    projectDirectory = VLUtil::getAbsoluteDirectory(path);
    projectPath = path;
    // Kept for writeProject(), which asks before writing over a file that was read only in part.
    partlyRead = read;
    enterProject();
    // Told last, when the window already shows the part the message speaks of.
    if (!read.isWhole())
        tellPartlyRead(path);
}

// Takes the line and the reason from partlyRead, which must therefore be set before the call.
void Buildtool::tellPartlyRead(const VLUtil::String& path) {
    seams.boxes->warning(
        tr("Open Project"),
        tr("%1\n\nThe project file breaks off at this XML error: the window shows only what "
           "was read before line %2. Saving would write that over the file and lose the rest, "
           "so no save does so without asking.")
            .arg(toQString(partlyRead.describe(path)), QString::number(partlyRead.line)));
}

// True means the user accepts the loss. The marker %2 stands twice in the text and both places get
// the line number. All values go into a single arg() call, so a percent sign followed by a digit
// in the path is not taken for a marker.
bool Buildtool::mayWriteOverPartlyRead() {
    return seams.boxes->question(
        tr("Save project"),
        tr("%1 was read only up to its XML error at line %2 (%3). Saving writes the project as "
           "shown over it, and everything the file holds from line %2 on is lost. Save over "
           "it?")
            .arg(toQString(projectPath),
                 QString::number(partlyRead.line),
                 toQString(partlyRead.reason)));
}

void Buildtool::import() {
    const QString start = lastUsedFolder();
    QString chosen = inFolder(
        start,
        seams.files->getOpenFileName(
            tr("Import Project"), start, tr("Visual C++ projects (*.vcproj);;All Files (*)")));
    if (chosen.isEmpty())
        return;
    importProjectFile(fromQString(chosen));
}

void Buildtool::importProjectFile(const VLUtil::String& path) {
    if (!letGoOfProject(tr("Import")))
        return;
    // Before the import, which lists the sources it found nowhere in the output box.
    clearBuildView();
    // Reset only after letGoOfProject(), whose save of the old project still has to know whether
    // that one was read in part.
    partlyRead = Virtanel::XML::ReadResult();
    VLUtil::String why;
    if (!manager.importVcproj(path, nullptr, &why)) {
        leaveProject();
        seams.boxes->warning(tr("Import Project"),
                             tr("The project could not be imported: %1").arg(toQString(why)));
        return;
    }
    ui.projectTree->setHeaderLabel(toQString(manager.getProject()->getName()));
    buildProjectTree();
    projectDirectory = VLUtil::getAbsoluteDirectory(path);
    // Without a path the next save asks for a file name, so the project is not written over the
    // imported file. It also has to wait until letGoOfProject() has used the old path.
    projectPath = "";
    // The settings are shown again after enabling, as after an open, so that a library
    // project keeps Build and Run off.
    enterProject();
}

// The outcome is dropped, as writeProject() has already shown the user what went wrong.
void Buildtool::saveProject() { writeProject(); }

// Saves to the known path or asks for one first, and reports which way it ended, so that
// letGoOfProject() can tell a failed save from one the user called off.
Buildtool::Saved Buildtool::writeProject() {
    if (manager.getProject() == nullptr)
        return Saved::NoProject;
    if (projectPath.isEmpty()) {
        const QString start = projectFolder();
        QString chosen = withProjectExtension(
            inFolder(start, seams.files->getSaveFileName(tr("Save project"), start, QString())));
        if (chosen.isEmpty())
            return Saved::Cancelled;
        // Kept even if the save below is declined or fails: the next attempt goes to this file
        // without asking for a name again.
        projectPath = fromQString(chosen);
        printProject();
    }
    if (!partlyRead.isWhole() && !mayWriteOverPartlyRead())
        return Saved::Declined;
    // On failure partlyRead stays as it is, so a later save over a partly read file asks again.
    if (!manager.saveProject(projectPath)) {
        seams.boxes->warning(
            tr("Save project"),
            tr("The project could not be saved to %1.").arg(toQString(projectPath)));
        return Saved::Failed;
    }
    // The file now holds the project as shown.
    partlyRead = Virtanel::XML::ReadResult();
    std::printf("The project   saved to %s\n", projectPath.c_str());
    printProject();
    return Saved::Written;
}

// Tries to save the open project, then answers whether the caller may replace it. Saved, no
// project and declined all give true; declining to write over a partly read file thus leaves that
// file as it is and still lets the action go on. The action is put into the question as its
// opening words, as in "Import anyway and lose the changes".
bool Buildtool::letGoOfProject(const QString& action, bool askWhenCancelled) {
    Saved saved = writeProject();
    if (saved == Saved::Failed)
        return seams.boxes->question(tr("Save project"),
                                     tr("The project could not be saved to %1. %2 anyway and "
                                        "lose the changes since the last save?")
                                         .arg(toQString(projectPath), action));
    // A cancelled file dialog means that the project has no file yet. Unless the caller wants the
    // question, cancelling counts as consent to drop it.
    if (saved == Saved::Cancelled && askWhenCancelled)
        return seams.boxes->question(
            tr("Save project"),
            tr("The project has never been saved. %1 anyway and lose it?").arg(action));
    return true;
}
