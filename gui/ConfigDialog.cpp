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

// The file types as the box shows them: one "extension<tab>command line" a line.
String fileTypesText(const Vector<FileAssociation>& fileTypes) {
    String text;
    for (int32_t i = 0; i < fileTypes.size(); ++i)
        text += (i > 0 ? "\n" : "") + fileTypes[i].extension + "\t" + fileTypes[i].cmdLine;
    return text;
}

// A field left as it was keeps the configuration's bytes, even those that are not UTF-8.
Vector<String> listFrom(const QLineEdit* line, const Vector<String>& old) {
    return split(fromQStringKeeping(line->text(), VLUtil::joinStrings(old, ";")), ";");
}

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
    ui.lineInclude->setText(toQString(VLUtil::joinStrings(config->includeDirectories, ";")));
    ui.lineLibDirs->setText(toQString(VLUtil::joinStrings(config->libraryDirectories, ";")));
    ui.lineDefLibs->setText(toQString(VLUtil::joinStrings(config->defaultLibraries, ";")));
}

void ConfigDialog::accept() {
    Vector<FileAssociation> fileTypes;
    const String typesText =
        fromQStringKeeping(ui.editFileType->toPlainText(), fileTypesText(config->fileTypes));
    if (!parseFileTypes(typesText, fileTypes)) {
        Gui::MessageBoxes* shown = boxes ? boxes : Gui::realDialogs().boxes;
        shown->warning(tr("Error"),
                       tr("Incorrectly formed command line. Use a tab between the "
                          "extension and the command line."));
        return;
    }
    config->autoUpdates = ui.checkUpdates->checkState() == Qt::Checked;
    config->includeDirectories = listFrom(ui.lineInclude, config->includeDirectories);
    config->libraryDirectories = listFrom(ui.lineLibDirs, config->libraryDirectories);
    config->defaultLibraries = listFrom(ui.lineDefLibs, config->defaultLibraries);
    config->fileTypes = fileTypes;
    for (int32_t i = 0; i < fileTypes.size(); ++i)
        std::printf(
            "Ext: %s, Cmd: %s\n", fileTypes[i].extension.c_str(), fileTypes[i].cmdLine.c_str());
    QDialog::accept();
}
