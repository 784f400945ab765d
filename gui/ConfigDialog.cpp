#include "ConfigDialog.h"

#include "Dialogs.h"
#include "QtText.h"
#include "config/Config.h"
#include "util/Text.h"

#include <cstdio>

namespace {

using VLUtil::String;
using VLUtil::Vector;

Vector<String> split(const String& text, const String& separator) {
    Vector<String> pieces;
    VLUtil::stringsplit(text, separator, pieces);
    return pieces;
}

QString joined(const Vector<String>& items) { return toQString(VLUtil::joinStrings(items, ";")); }

// The file-type lines as (extension, command line) pairs; false when a line does not hold
// exactly one tab.
bool parseFileTypes(const String& text, Vector<FileAssociation>& fileTypes) {
    Vector<String> lines = split(text, "\n");
    std::printf("we have %d strings!\n", lines.size());
    for (int32_t i = 0; i < lines.size(); ++i) {
        Vector<String> parts = split(lines[i], "\t");
        if (parts.size() != 2) {
            std::printf("parts.size() == %d\n", parts.size());
            return false;
        }
        fileTypes.add(FileAssociation{parts[0], parts[1]});
    }
    return true;
}

} // namespace

ConfigDialog::ConfigDialog(Config* config, QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags), config(config) {
    ui.setupUi(this);
    for (int32_t i = 0; i < config->fileTypes.size(); ++i) {
        const FileAssociation& type = config->fileTypes[i];
        ui.editFileType->append(toQString(type.extension) + '\t' + toQString(type.cmdLine));
    }
    ui.checkUpdates->setChecked(config->autoUpdates);
    ui.lineInclude->setText(joined(config->includeDirectories));
    ui.lineLibDirs->setText(joined(config->libraryDirectories));
    ui.lineDefLibs->setText(joined(config->defaultLibraries));
}

void ConfigDialog::accept() {
    Vector<FileAssociation> fileTypes;
    if (!parseFileTypes(fromQString(ui.editFileType->toPlainText()), fileTypes)) {
        Gui::MessageBoxes* shown = boxes ? boxes : Gui::realDialogs().boxes;
        shown->warning(tr("Error"),
                       tr("Incorrectly formed command line. Use a tab between the "
                          "extension and the command line."));
        return;
    }
    config->autoUpdates = ui.checkUpdates->checkState() == Qt::Checked;
    config->includeDirectories = split(fromQString(ui.lineInclude->text()), ";");
    config->libraryDirectories = split(fromQString(ui.lineLibDirs->text()), ";");
    config->defaultLibraries = split(fromQString(ui.lineDefLibs->text()), ";");
    config->fileTypes = fileTypes;
    for (int32_t i = 0; i < fileTypes.size(); ++i)
        std::printf(
            "Ext: %s, Cmd: %s\n", fileTypes[i].extension.c_str(), fileTypes[i].cmdLine.c_str());
    QDialog::accept();
}
