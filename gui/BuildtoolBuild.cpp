// Running tools with their output in the output box, opening files with their programs, and
// the build commands.
#include "Buildtool.h"

#include "QtText.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

void Buildtool::appendParagraph(const QString& text) {
    QTextCursor end(ui.outputBox->document());
    end.movePosition(QTextCursor::End);
    // A paragraph starts on a line of its own, also after tool output without a final line end.
    if (!end.block().text().isEmpty())
        end.insertText("\n");
    end.insertText(text.endsWith('\n') ? text : text + '\n');
}

void Buildtool::appendToolOutput(const char* bytes, int32_t count) {
    QTextCursor end(ui.outputBox->document());
    end.movePosition(QTextCursor::End);
    end.insertText(QString::fromLatin1(bytes, count));
}

int32_t Buildtool::execute(const VLUtil::String& commandLine, bool showOutput) {
    if (showOutput)
        appendParagraph("Running: " + toQString(Brenn::shownCommandLine(commandLine)));
    VLUtil::String error;
    int32_t result = Brenn::runTool(
        commandLine,
        showOutput,
        [](void* window, const char* bytes, int32_t count) {
            static_cast<Buildtool*>(window)->appendToolOutput(bytes, count);
        },
        this,
        &error);
    if (!error.isEmpty())
        appendParagraph(toQString(error));
    return result;
}

void Buildtool::print(const VLUtil::String& text) { appendParagraph(toQString(text)); }

void Buildtool::openFile(const VLUtil::String& fileName, int32_t line) {
    VLUtil::String command = manager.getCommandLine(fileName, line, false);
    if (command.isEmpty())
        return;
    if (!Brenn::startDetached(command))
        seams.boxes->warning(tr("Tool error"),
                             tr("The application associated with this file could not be "
                                "invoked. Please check your file type settings in "
                                "Tools->preferences"));
}

void Buildtool::build(bool showCompleteMessage, Bool* success) {
    (void)showCompleteMessage;
    if (success != nullptr)
        *success = false;
    notAvailableYet("Build");
}

void Buildtool::build(bool showCompleteMessage) { build(showCompleteMessage, nullptr); }

void Buildtool::build() { build(true); }

void Buildtool::buildAndRun() { notAvailableYet("Build and Run"); }

void Buildtool::outputSelectionChanged() {
    // Printing into the box must not come back here.
    static bool printing = false;
    if (printing || !ui.outputBox->textCursor().hasSelection())
        return;
    printing = true;
    notAvailableYet("Opening the file of a compiler message");
    printing = false;
}
