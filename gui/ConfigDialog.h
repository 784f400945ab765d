// ConfigDialog: edits the tool configuration (file-type associations, the automatic update
// check, default include and library folders and libraries, and below them the build's
// parallel jobs and compiler launcher). OK checks the file-type lines, the jobs (empty or 0 to
// 1024) and the launcher (empty, or a command line whose program can be found) and only then
// stores every field in the Config; a bad value keeps the dialog open and the Config as it was.
// Cancel changes nothing. Writing the file is the caller's part. The Config is not owned and must
// outlive the dialog.
#pragma once

#include "ui_ConfigDialog.h"

#include <QDialog>

class Config;
namespace Gui {
class MessageBoxes;
}

class ConfigDialog : public QDialog {
    Q_OBJECT

public:
    explicit ConfigDialog(Config* config, QWidget* parent = nullptr, Qt::WindowFlags flags = {});

    // Where the malformed-line warning goes (not owned); by default, and after nullptr, the
    // real box of Gui::realDialogs().
    void setMessageBoxes(Gui::MessageBoxes* messageBoxes) { boxes = messageBoxes; }

public slots:
    void accept() override;

private:
    void warn(const QString& text);

    Ui::ConfigDialog ui;
    Config* config;
    Gui::MessageBoxes* boxes = nullptr;
};
