/*
 * Drives the configuration dialog through its widgets and checks what it shows and what it stores.
 * The fixture parses a written XML file into a Config, and each dialog works on that object
 * through a plain pointer, so the tests can inspect it after the dialog ends. Most tests look up
 * widgets by object name, edit them while execWith runs the dialog, and click OK or Cancel.
 * Accepted input is then looked for in the Config's fields or its XML; refused input must leave
 * the dialog open, raise one warning and leave the XML equal to the original text. Tests that
 * expect a warning either put a ScriptedBoxes in place before running the dialog or answer the
 * real box.
 */
#include "ConfigDialog.h"

#include "DialogTestSupport.h"
#include "TempDir.h"
#include "config/Config.h"
#include "config/ConfigParser.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>
#include <string>

namespace {

using GuiTest::clickCancel;
using GuiTest::clickOk;
using GuiTest::execWith;

// Compared in full with the text of the warning, so a change of wording in the dialog has to be
// made here too.
const char kMalformed[] =
    "Incorrectly formed command line. Use a tab between the extension and the command line.";

// A configuration as the writer leaves it, with a command line holding spaces and quotes.
const char kConfigFile[] =
    "<Config version=\"1\">\n"
    "<Filetype extension=\"cpp\" cmdLine=\"/opt/kit/bin/edit -n%line %file\"/>\n"
    "<Filetype extension=\"c\" cmdLine=\"/opt/kit/bin/edit -n%line %file\"/>\n"
    "<Filetype extension=\"h\" cmdLine=\"/opt/kit/bin/edit -n%line %file\"/>\n"
    "<Filetype extension=\"s\" cmdLine=\"view &quot;%file&quot;\"/>\n"
    "<Filetype extension=\"lst\" cmdLine=\"/opt/kit/bin/edit -n%line %file\"/>\n"
    "<Filetype extension=\"*profile\" cmdLine=\"Notepad %file\"/>\n"
    "\t<Property name=\"IncludeDirectories\" value=\"/opt/kit/include;/home/remy/inc\"/>\n"
    "\t<Property name=\"LibraryDirectories\" value=\"/opt/kit/lib/pipe\"/>\n"
    "\t<Property name=\"DefaultLibraries\" value=\"VIZav.ovo;extra.ovo\"/>\n"
    "\t<Property name=\"PhoneAddress\" value=\"00a0c6123456\"/>\n"
    "\t<Property name=\"PhonePort\" value=\"9\"/>\n"
    "\t<Property name=\"autoUpdates\" value=\"true\"/>\n"
    "</Config>";

class ConfigDialogTest : public ::testing::Test {
protected:
    // Gives each test its own file and Config, so edits stored by one test do not reach the next.
    void SetUp() override {
        std::string path = dir.write("config.xml", kConfigFile);
        Brenn::ConfigParser parser(path.c_str());
        // The unique_ptr takes over the Config, which has to outlive the parser that goes away at
        // the end of this function.
        config.reset(parser.takeConfig());
        // The other tests take "XML equals kConfigFile" to mean "nothing changed". That holds only
        // if parsing and writing alone give back the same bytes, so it is settled here; a failure
        // in SetUp keeps the test body from running.
        ASSERT_EQ(std::string(config->toXml().c_str()), kConfigFile);
    }

    // Copies the text into a std::string, so that comparisons are by content and the result does
    // not depend on what toXml() returned staying alive.
    std::string xml() const { return config->toXml().c_str(); }

    // findChild matches both the object name and the type, so a widget that was renamed or changed
    // to another class comes back as null and is reported by name. EXPECT is used because the
    // ASSERT macros work only in functions that return void.
    template <typename T> static T* child(ConfigDialog& dialog, const char* name) {
        T* widget = dialog.findChild<T*>(name);
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    static QTextEdit* fileTypes(ConfigDialog& dialog) {
        return child<QTextEdit>(dialog, "editFileType");
    }

    TestSupport::TempDir dir;
    std::unique_ptr<Config> config;
};

TEST_F(ConfigDialogTest, ShowsTheConfiguration) {
    ConfigDialog dialog(config.get());
    EXPECT_EQ(dialog.objectName(), "ConfigDialog");
    EXPECT_EQ(dialog.windowTitle(), "Configuration");
    // Grown below the buttons for the jobs and launcher fields.
    EXPECT_EQ(dialog.minimumSize(), QSize(416, 561));
    // With minimum and maximum equal, the user cannot resize the dialog, so its widgets can sit at
    // fixed places.
    EXPECT_EQ(dialog.maximumSize(), QSize(416, 561));
    // One line per file type in the order of the file, with a tab between extension and command.
    // The &quot; of the XML appears as a plain quote.
    EXPECT_EQ(fileTypes(dialog)->toPlainText(),
              "cpp\t/opt/kit/bin/edit -n%line %file\n"
              "c\t/opt/kit/bin/edit -n%line %file\n"
              "h\t/opt/kit/bin/edit -n%line %file\n"
              "s\tview \"%file\"\n"
              "lst\t/opt/kit/bin/edit -n%line %file\n"
              "*profile\tNotepad %file");
    EXPECT_TRUE(child<QCheckBox>(dialog, "checkUpdates")->isChecked());
    EXPECT_EQ(child<QLineEdit>(dialog, "lineInclude")->text(), "/opt/kit/include;/home/remy/inc");
    EXPECT_EQ(child<QLineEdit>(dialog, "lineLibDirs")->text(), "/opt/kit/lib/pipe");
    EXPECT_EQ(child<QLineEdit>(dialog, "lineDefLibs")->text(), "VIZav.ovo;extra.ovo");
    // The file has no Jobs or CompilerLauncher property. An unset number of jobs shows as an empty
    // field, not as "0".
    EXPECT_EQ(child<QLineEdit>(dialog, "lineJobs")->text(), "");
    EXPECT_EQ(child<QLineEdit>(dialog, "lineLauncher")->text(), "");
}

// The jobs and launcher fields sit below the older ones, which keep their places; OK and Cancel
// move down to stay at the bottom.
TEST_F(ConfigDialogTest, OlderFieldsKeepTheirPlaces) {
    struct Place {
        const char* name;
        QRect geometry;
    };
    // Position and size in pixels within the dialog. Moving one of these widgets fails the test
    // even if the new layout looks right.
    const Place places[] = {
        {"label_4", {10, 10, 61, 21}},
        {"editFileType", {10, 40, 391, 181}},
        {"checkUpdates", {10, 230, 391, 18}},
        {"lineInclude", {10, 280, 391, 20}},
        {"lineLibDirs", {10, 330, 391, 20}},
        {"lineDefLibs", {10, 390, 391, 20}},
    };
    ConfigDialog dialog(config.get());
    // Looked up as plain QWidget, since the table mixes labels, edits and a check box and
    // geometry() is all that is needed.
    for (const Place& place : places)
        EXPECT_EQ(child<QWidget>(dialog, place.name)->geometry(), place.geometry) << place.name;
    // QRect::bottom() is the last row inside the rectangle, not the one after it: 390 + 20 - 1 =
    // 409. The strict comparisons below therefore mean that the new widgets start at 410 or lower
    // down and end at 519 or higher up, just above the buttons at 520.
    int bottom = child<QWidget>(dialog, "lineDefLibs")->geometry().bottom();
    const QRect buttons = child<QWidget>(dialog, "buttonBox")->geometry();
    EXPECT_EQ(buttons, QRect(60, 520, 341, 32));
    for (const char* name : {"labelJobs", "lineJobs", "labelLauncher", "lineLauncher"}) {
        QWidget* widget = child<QWidget>(dialog, name);
        EXPECT_GT(widget->geometry().top(), bottom) << name;
        EXPECT_LT(widget->geometry().bottom(), buttons.top()) << name;
    }
}

TEST_F(ConfigDialogTest, ShowsTheJobsAndLauncher) {
    // Set before the dialog is built, because the widgets are read right after construction,
    // without the dialog being shown.
    config->jobs = 12;
    config->compilerLauncher = "distcc -v";
    ConfigDialog dialog(config.get());
    EXPECT_EQ(child<QLineEdit>(dialog, "lineJobs")->text(), "12");
    EXPECT_EQ(child<QLineEdit>(dialog, "lineLauncher")->text(), "distcc -v");
}

TEST_F(ConfigDialogTest, OkStoresTheJobsAndLauncher) {
    // A launcher named by a path with a blank in it, quoted as the build's runner splits it.
    std::string launcher = dir.write("my tools/launch", "#!/bin/sh\nexec \"$@\"\n");
    // The launcher has to be executable to be accepted; the next test shows that a file without
    // that permission is refused.
    chmod(launcher.c_str(), 0755);
    struct Case {
        const char* jobs;
        int32_t storedJobs;
        std::string launcher;
        std::string storedLauncher;
    };
    const std::string quoted = "\"" + launcher + "\" --flag";
    // An empty field and "0" both store 0, blanks around a number are dropped, and 1024 is the
    // largest number accepted. A launcher of blanks alone is stored as empty. "sh" is stored as
    // typed and not replaced by the path it is found under, and the quoted path keeps its quotes
    // and its argument.
    const Case cases[] = {
        {"", 0, "", ""},
        {"0", 0, "sh", "sh"},
        {" 12 ", 12, "   ", ""},
        {"1024", 1024, quoted, quoted},
        {"1", 1, "/bin/sh", "/bin/sh"},
    };
    for (const Case& c : cases) {
        // Values that no row expects, so a row passes only if OK really wrote both fields.
        config->jobs = 3;
        config->compilerLauncher = "old";
        GuiTest::ScriptedBoxes boxes;
        ConfigDialog dialog(config.get());
        dialog.setMessageBoxes(&boxes);
        int result = execWith(dialog, [&](QDialog& shown) {
            child<QLineEdit>(dialog, "lineJobs")->setText(c.jobs);
            child<QLineEdit>(dialog, "lineLauncher")->setText(QString::fromStdString(c.launcher));
            clickOk(shown);
            // A refused OK leaves the dialog open. Cancel then ends it, so that the row fails on
            // its result instead of leaving the test waiting.
            if (shown.isVisible())
                clickCancel(shown);
        });
        EXPECT_EQ(result, QDialog::Accepted) << c.jobs << " " << c.launcher;
        // No row should bring up a warning. If one does, its text goes into the failure and tells
        // why OK was refused.
        for (const GuiTest::ShownBox& box : boxes.shown)
            ADD_FAILURE() << box.text.toStdString();
        EXPECT_EQ(config->jobs, c.storedJobs) << c.jobs;
        EXPECT_EQ(std::string(config->compilerLauncher.c_str()), c.storedLauncher) << c.launcher;
    }
    // Read after the loop, so it reflects the last row alone: jobs 1 and /bin/sh. A row added at
    // the end of the table changes what has to be looked for here.
    std::string text = xml();
    EXPECT_NE(text.find("<Property name=\"Jobs\" value=\"1\"/>"), std::string::npos) << text;
    EXPECT_NE(text.find("<Property name=\"CompilerLauncher\" value=\"/bin/sh\"/>"),
              std::string::npos)
        << text;
}

TEST_F(ConfigDialogTest, BadJobsOrLauncherWarnAndChangeNothing) {
    std::string launcher = dir.write("my tools/launch", "#!/bin/sh\nexec \"$@\"\n");
    chmod(launcher.c_str(), 0755);
    // Exists but gets no chmod, unlike the launcher above, to show that finding a file under the
    // given name is not enough.
    std::string notRunnable = dir.write("plain", "not a program\n");
    struct Case {
        const char* jobs;
        std::string launcher;
        const char* warningStart;
    };
    const char* badJobs = "The number of parallel jobs must be a whole number from 0 to 1024";
    const char* badLauncher = "The compiler launcher must name a program";
    // 1025 is the first number past the limit, and "+4" is refused although it would read as a
    // number. The launcher rows use the valid "4", so that the warning can only be about the
    // launcher. In the row with the empty quotes the program name itself is empty, and ccache is
    // just its argument.
    const Case cases[] = {
        {"-1", "", badJobs},
        {"abc", "", badJobs},
        {"1025", "", badJobs},
        {"3.5", "", badJobs},
        {"+4", "", badJobs},
        {"4 4", "", badJobs},
        {"4", "no-such-launcher-anywhere", badLauncher},
        {"4", "/nonexistent/folder/ccache", badLauncher},
        {"4", "\"\" ccache", badLauncher},
        // Unquoted, the blank splits the path into a program "/.../my" and an argument.
        {"4", launcher, badLauncher},
        {"4", notRunnable, badLauncher},
    };
    for (const Case& c : cases) {
        GuiTest::ScriptedBoxes boxes;
        ConfigDialog dialog(config.get());
        dialog.setMessageBoxes(&boxes);
        int result = execWith(dialog, [&](QDialog& shown) {
            // A valid edit made beside the bad one. If OK stored fields one by one before checking
            // them all, this change would show up in the XML comparison below.
            child<QCheckBox>(dialog, "checkUpdates")->click();
            child<QLineEdit>(dialog, "lineJobs")->setText(c.jobs);
            child<QLineEdit>(dialog, "lineLauncher")->setText(QString::fromStdString(c.launcher));
            clickOk(shown);
            EXPECT_TRUE(shown.isVisible()) << c.jobs << " " << c.launcher;
            clickCancel(shown);
        });
        EXPECT_EQ(result, QDialog::Rejected) << c.jobs << " " << c.launcher;
        ASSERT_EQ(boxes.shown.size(), 1u) << c.jobs << " " << c.launcher;
        EXPECT_EQ(boxes.shown[0].title, "Error");
        // Only the start is compared, which leaves the rest of the message free to change.
        EXPECT_TRUE(boxes.shown[0].text.startsWith(c.warningStart))
            << boxes.shown[0].text.toStdString();
        // The original text has no Jobs or CompilerLauncher property, so this also shows that
        // neither value was stored.
        EXPECT_EQ(xml(), kConfigFile) << c.jobs << " " << c.launcher;
    }
}

// The empty jobs and launcher fields must not add properties to the XML when they are stored.
TEST_F(ConfigDialogTest, OkWithoutChangesKeepsEveryByte) {
    ConfigDialog dialog(config.get());
    EXPECT_EQ(execWith(dialog, clickOk), QDialog::Accepted);
    EXPECT_EQ(xml(), kConfigFile);
}

// Every byte a value holds comes back unchanged through the widgets.
TEST_F(ConfigDialogTest, EveryByteComesBack) {
    std::string bytes;
    // Zero is left out because it would end a C string, ';' because it separates the entries of
    // the field, and the two line breaks because the field holds a single line. The other 252
    // values stay. From 128 up they do not form valid UTF-8 in this order, so a conversion through
    // UTF-8 would lose them.
    for (int byte = 1; byte < 256; ++byte) {
        if (byte != ';' && byte != '\n' && byte != '\r')
            bytes += static_cast<char>(byte);
    }
    // Takes the place of "extra.ovo" and leaves the first entry alone, so the bytes also have to
    // survive being joined to a neighbour and split off again.
    config->defaultLibraries[1] = VLUtil::String(bytes.data(), static_cast<int32_t>(bytes.size()));
    // Taken from the changed Config, as kConfigFile no longer describes it.
    std::string before = xml();
    ConfigDialog dialog(config.get());
    EXPECT_EQ(execWith(dialog, clickOk), QDialog::Accepted);
    ASSERT_EQ(config->defaultLibraries.size(), 2);
    EXPECT_EQ(
        std::string(config->defaultLibraries[1].c_str(), config->defaultLibraries[1].length()),
        bytes);
    EXPECT_EQ(xml(), before);
}

TEST_F(ConfigDialogTest, OkStoresTheEditedFields) {
    ConfigDialog dialog(config.get());
    int result = execWith(dialog, [&](QDialog& shown) {
        // The command holds two blanks in a row and quotes; both must be stored as typed, since
        // the tab alone divides a line.
        fileTypes(dialog)->setPlainText("cpp\tmy editor  --line %line \"%file\"\nlst\tless %file");
        // The file sets autoUpdates to true, so one click turns it off.
        child<QCheckBox>(dialog, "checkUpdates")->click();
        child<QLineEdit>(dialog, "lineInclude")->clear();
        // Empty parts count as entries: "a;;b;" becomes "a", "", "b" and "", four in all, and
        // joins back to the same text.
        child<QLineEdit>(dialog, "lineLibDirs")->setText("a;;b;");
        child<QLineEdit>(dialog, "lineDefLibs")->setText("one.ovo");
        clickOk(shown);
    });
    ASSERT_EQ(result, QDialog::Accepted);
    EXPECT_FALSE(config->autoUpdates);
    ASSERT_EQ(config->fileTypes.size(), 2);
    EXPECT_STREQ(config->fileTypes[0].extension.c_str(), "cpp");
    EXPECT_STREQ(config->fileTypes[0].cmdLine.c_str(), "my editor  --line %line \"%file\"");
    EXPECT_STREQ(config->fileTypes[1].extension.c_str(), "lst");
    EXPECT_STREQ(config->fileTypes[1].cmdLine.c_str(), "less %file");
    EXPECT_STREQ(config->defaultLibraries[0].c_str(), "one.ovo");
    // By the same rule a cleared field is stored as one empty entry, not as an empty list.
    ASSERT_EQ(config->includeDirectories.size(), 1);
    EXPECT_STREQ(config->includeDirectories[0].c_str(), "");
    ASSERT_EQ(config->libraryDirectories.size(), 4);
    EXPECT_STREQ(config->libraryDirectories[1].c_str(), "");
    EXPECT_STREQ(config->libraryDirectories[3].c_str(), "");
    std::string text = xml();
    EXPECT_NE(text.find("<Property name=\"autoUpdates\" value=\"false\"/>"), std::string::npos);
    EXPECT_NE(text.find("<Property name=\"IncludeDirectories\" value=\"\"/>"), std::string::npos);
    EXPECT_NE(text.find("<Property name=\"LibraryDirectories\" value=\"a;;b;\"/>"),
              std::string::npos);
    // The phone fields are not the dialog's.
    EXPECT_STREQ(config->phoneAddress.c_str(), "00a0c6123456");
    EXPECT_EQ(config->phonePort, 9);
}

TEST_F(ConfigDialogTest, MalformedFileTypesWarnAndChangeNothing) {
    struct Case {
        const char* name;
        const char* text;
    };
    // Each line needs exactly one tab. An empty box counts as one line without a tab, and a line
    // break at the end adds an empty last line that fails in the same way. In the last row the
    // first line is good, yet it must not be stored either.
    const Case cases[] = {
        {"empty box", ""},
        {"trailing empty line", "cpp\tedit %file\n"},
        {"two tabs", "cpp\tedit\t%file"},
        {"no tab", "cpp edit %file"},
        {"bad second line", "cpp\tedit %file\nh edit %file"},
    };
    for (const Case& c : cases) {
        GuiTest::ScriptedBoxes boxes;
        ConfigDialog dialog(config.get());
        dialog.setMessageBoxes(&boxes);
        int result = execWith(dialog, [&](QDialog& shown) {
            fileTypes(dialog)->setPlainText(c.text);
            // This and the include path are valid edits, there to show that a bad file type holds
            // back the whole dialog and not just its own field.
            child<QCheckBox>(dialog, "checkUpdates")->click();
            child<QLineEdit>(dialog, "lineInclude")->setText("/elsewhere");
            clickOk(shown);
            EXPECT_TRUE(shown.isVisible()) << c.name;
            clickCancel(shown);
        });
        EXPECT_EQ(result, QDialog::Rejected) << c.name;
        ASSERT_EQ(boxes.shown.size(), 1u) << c.name;
        EXPECT_EQ(boxes.shown[0].kind, "warning") << c.name;
        EXPECT_EQ(boxes.shown[0].title, "Error") << c.name;
        EXPECT_EQ(boxes.shown[0].text, kMalformed) << c.name;
        EXPECT_EQ(xml(), kConfigFile) << c.name;
    }
}

// After a warning the user mends the line and OK goes through.
TEST_F(ConfigDialogTest, OkAfterMendingTheLine) {
    GuiTest::ScriptedBoxes boxes;
    ConfigDialog dialog(config.get());
    dialog.setMessageBoxes(&boxes);
    // Both clicks happen in one run of the dialog: the first is refused and leaves it open, the
    // second closes it.
    int result = execWith(dialog, [&](QDialog& shown) {
        fileTypes(dialog)->setPlainText("c edit");
        clickOk(shown);
        fileTypes(dialog)->setPlainText("c\tedit");
        clickOk(shown);
    });
    EXPECT_EQ(result, QDialog::Accepted);
    // Still one box, so the second OK raised no warning.
    EXPECT_EQ(boxes.shown.size(), 1u);
    // The stored list is replaced, not added to: the six file types of the original give way to
    // the single line in the box.
    ASSERT_EQ(config->fileTypes.size(), 1);
    EXPECT_STREQ(config->fileTypes[0].cmdLine.c_str(), "edit");
}

TEST_F(ConfigDialogTest, RealErrorBoxThenCancel) {
    ConfigDialog dialog(config.get());
    QString title, text;
    // No ScriptedBoxes is set here, so the dialog brings up its real message box. The first
    // function picks the window to answer: qobject_cast gives null for other modal windows, the
    // configuration dialog among them. The second reads the box and closes it. It has to be in
    // place before the dialog runs, because the box opens during clickOk.
    GuiTest::ModalAnswer box([](QWidget* modal) { return qobject_cast<QMessageBox*>(modal); },
                             [&](QWidget* modal) {
                                 // The first function has already established the type, so a
                                 // static_cast is enough.
                                 auto* message = static_cast<QMessageBox*>(modal);
                                 title = message->windowTitle();
                                 text = message->text();
                                 message->button(QMessageBox::Ok)->click();
                             });
    int result = execWith(dialog, [&](QDialog& shown) {
        fileTypes(dialog)->clear();
        clickOk(shown);
        clickCancel(shown);
    });
    // Shows that the box really appeared; title and text are filled in nowhere else.
    EXPECT_TRUE(box.answered());
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_EQ(title, "Error");
    EXPECT_EQ(text, kMalformed);
    EXPECT_EQ(xml(), kConfigFile);
}

TEST_F(ConfigDialogTest, TextsFitTheirPlaces) {
    ConfigDialog dialog(config.get());
    GuiTest::expectTextsFit(dialog);
}

// A command line as long as a kit's editor path in a home folder shows whole, without scrolling
// sideways; wrapped, its tail is indented so that it does not read as a line of its own.
TEST_F(ConfigDialogTest, EachFileTypeShowsWholeAndItsWrappedTailIndented) {
    // Replaced before the dialog is built, with one command too long for the list and one that
    // fits.
    config->fileTypes.clear();
    config->fileTypes.add(
        FileAssociation{"cpp", "/home/developer/velora/kit/bin/Notepad++/Notepad++ -n%line %file"});
    config->fileTypes.add(FileAssociation{"*profile", "Notepad %file"});
    ConfigDialog dialog(config.get());
    // The checks below measure lines and scroll ranges, so the dialog is put on screen first to
    // have its text laid out at its real size.
    dialog.show();
    QTextDocument* document = fileTypes(dialog)->document();
    // A block is one line of the text as stored; wrapping adds layout lines inside a block but no
    // blocks.
    ASSERT_EQ(document->blockCount(), 2);
    // A maximum of 0 means there is nothing to scroll to sideways.
    EXPECT_EQ(fileTypes(dialog)->horizontalScrollBar()->maximum(), 0);
    EXPECT_LE(document->idealWidth(), fileTypes(dialog)->viewport()->width());
    QTextBlock first = document->begin();
    // If the command did not wrap, the loop below would run zero times and check nothing, so the
    // test stops here instead.
    ASSERT_GT(first.layout()->lineCount(), 1) << "the long command is wider than the list";
    for (int i = 1; i < first.layout()->lineCount(); ++i)
        EXPECT_GT(first.layout()->lineAt(i).x(), first.layout()->lineAt(0).x() + 10) << i;
    EXPECT_EQ(first.next().layout()->lineCount(), 1);
    // The text is what it was: one line per type, the command after a tab.
    EXPECT_EQ(fileTypes(dialog)->toPlainText().toStdString(),
              "cpp\t/home/developer/velora/kit/bin/Notepad++/Notepad++ -n%line %file\n"
              "*profile\tNotepad %file");
}

} // namespace
