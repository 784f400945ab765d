#include "ConfigDialog.h"

#include "Dialogs.h"
#include "KitIcon.h"
#include "QtText.h"
#include "config/Config.h"
#include "platform/Process.h"
#include "util/Text.h"

#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextEdit>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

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

// The jobs box: empty (or blanks) and 0 mean one job per online core.
bool parseJobsText(const QString& text, int32_t* jobs) {
    QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        *jobs = 0;
        return true;
    }
    return Brenn::parseJobs(fromQString(trimmed), jobs);
}

// The launcher box is a command line of its own (a program, then its arguments); blanks alone
// mean none. False when it names no program that can be started from here.
bool parseLauncherText(const QString& text, VLUtil::String* launcher) {
    String line = fromQString(text);
    std::vector<std::string> arguments = Platform::splitCommandLine(line.c_str());
    if (arguments.empty() && text.trimmed().isEmpty()) {
        *launcher = "";
        return true;
    }
    if (arguments.empty() || arguments[0].empty())
        return false;
    // findProgram takes a name with a folder as it is; the user wants to hear about a typo now.
    std::string program = Platform::findProgram(arguments[0]);
    if (program.empty() || access(program.c_str(), X_OK) != 0)
        return false;
    *launcher = line;
    return true;
}

// A long command wraps so that it shows whole; its continuation lines are indented, so that
// none of them reads as a file type of its own. Lines typed later inherit the indent.
void indentContinuationLines(QTextEdit& edit) {
    constexpr qreal kIndent = 24;
    QTextBlockFormat hanging;
    hanging.setLeftMargin(kIndent);
    hanging.setTextIndent(-kIndent);
    QTextCursor all(edit.document());
    all.select(QTextCursor::Document);
    all.mergeBlockFormat(hanging);
    QTextCursor end(edit.document());
    end.movePosition(QTextCursor::End);
    edit.setTextCursor(end);
}

} // namespace

ConfigDialog::ConfigDialog(Config* config, QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags), config(config) {
    ui.setupUi(this);
    Gui::keepWindowIcon(*this);
    for (int32_t i = 0; i < config->fileTypes.size(); ++i) {
        const FileAssociation& type = config->fileTypes[i];
        ui.editFileType->append(toQString(type.extension) + '\t' + toQString(type.cmdLine));
    }
    indentContinuationLines(*ui.editFileType);
    ui.checkUpdates->setChecked(config->autoUpdates);
    ui.lineInclude->setText(toQString(VLUtil::joinStrings(config->includeDirectories, ";")));
    ui.lineLibDirs->setText(toQString(VLUtil::joinStrings(config->libraryDirectories, ";")));
    ui.lineDefLibs->setText(toQString(VLUtil::joinStrings(config->defaultLibraries, ";")));
    if (config->jobs > 0)
        ui.lineJobs->setText(QString::number(config->jobs));
    ui.lineLauncher->setText(toQString(config->compilerLauncher));
}

void ConfigDialog::warn(const QString& text) {
    Gui::MessageBoxes* shown = boxes ? boxes : Gui::realDialogs().boxes;
    shown->warning(tr("Error"), text);
}

void ConfigDialog::accept() {
    Vector<FileAssociation> fileTypes;
    const String typesText =
        fromQStringKeeping(ui.editFileType->toPlainText(), fileTypesText(config->fileTypes));
    if (!parseFileTypes(typesText, fileTypes)) {
        warn(tr("Incorrectly formed command line. Use a tab between the "
                "extension and the command line."));
        return;
    }
    int32_t jobs = 0;
    if (!parseJobsText(ui.lineJobs->text(), &jobs)) {
        warn(tr("The number of parallel jobs must be a whole number from 0 to %1; empty or 0 "
                "runs one job per core.")
                 .arg(Brenn::kMaxJobs));
        ui.lineJobs->setFocus();
        return;
    }
    VLUtil::String launcher;
    if (!parseLauncherText(ui.lineLauncher->text(), &launcher)) {
        warn(tr("The compiler launcher must name a program that can be started, such as "
                "ccache or distcc, or be empty for none. \"%1\" names none.")
                 .arg(ui.lineLauncher->text()));
        ui.lineLauncher->setFocus();
        return;
    }
    config->autoUpdates = ui.checkUpdates->checkState() == Qt::Checked;
    config->includeDirectories = listFrom(ui.lineInclude, config->includeDirectories);
    config->libraryDirectories = listFrom(ui.lineLibDirs, config->libraryDirectories);
    config->defaultLibraries = listFrom(ui.lineDefLibs, config->defaultLibraries);
    config->fileTypes = fileTypes;
    config->jobs = jobs;
    config->compilerLauncher = launcher;
    for (int32_t i = 0; i < fileTypes.size(); ++i)
        std::printf(
            "Ext: %s, Cmd: %s\n", fileTypes[i].extension.c_str(), fileTypes[i].cmdLine.c_str());
    QDialog::accept();
}
