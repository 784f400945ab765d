// The keyboard in the menus: every menu and entry has a mnemonic of its own within its menu, and
// Alt+letter opens a menu whose letters then choose an entry.
#include "GuiTestSupport.h"

#include "ChildProcess.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using GuiTest::child;
using GuiTest::GuiKit;

// Each entry of `actions` has a mnemonic and no two share one; separators have none.
void expectOwnMnemonics(const std::string& menu, const QList<QAction*>& actions) {
    std::map<QKeySequence, QString> taken;
    for (QAction* action : actions) {
        if (action->isSeparator())
            continue;
        const QKeySequence key = QKeySequence::mnemonic(action->text());
        EXPECT_FALSE(key.isEmpty())
            << menu << ": \"" << action->text().toStdString() << "\" has no mnemonic";
        if (key.isEmpty())
            continue;
        auto [at, added] = taken.emplace(key, action->text());
        EXPECT_TRUE(added) << menu << ": \"" << action->text().toStdString() << "\" and \""
                           << at->second.toStdString() << "\" share "
                           << key.toString().toStdString();
    }
}

TEST(Mnemonics, EveryMenuEntryHasOneOfItsOwn) {
    GuiKit kit;
    auto window = kit.quietWindow();
    expectOwnMnemonics("menu bar", window->menuBar()->actions());
    size_t menus = 0;
    for (QAction* entry : window->menuBar()->actions()) {
        ASSERT_NE(entry->menu(), nullptr);
        expectOwnMnemonics(entry->text().toStdString(), entry->menu()->actions());
        ++menus;
    }
    EXPECT_EQ(menus, 5u);
    expectOwnMnemonics("project menu", window->rootMenu().actions());
    expectOwnMnemonics("folder menu", window->folderMenu().actions());
    expectOwnMnemonics("file menu", window->fileMenu().actions());
    expectOwnMnemonics("device menu", window->deviceMenu().actions());
}

// Through the keys, as a user without a mouse: Alt+F opens File, O is Open Project.
TEST(Mnemonics, AltAndALetterOpenTheMenuAndTheNextLetterItsEntry) {
    GuiKit kit;
    auto window = kit.quietWindow();
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    auto* file = child<QMenu>(*window, "menuFile");
    QTest::keyClick(window.get(), Qt::Key_F, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return file->isVisible(); }, 5000));
    TestSupport::captureStdout([&] { QTest::keyClick(file, Qt::Key_O); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return !kit.files.asked.empty(); }, 5000));
    ASSERT_EQ(kit.files.asked.size(), 1u);
    EXPECT_EQ(kit.files.asked[0].caption, "Open Project");
    EXPECT_FALSE(file->isVisible());

    auto* help = child<QMenu>(*window, "menuHelp");
    QTest::keyClick(window.get(), Qt::Key_H, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return help->isVisible(); }, 5000));
    QTest::keyClick(help, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !help->isVisible(); }, 5000));
    EXPECT_TRUE(kit.boxes.shown.empty());
}

} // namespace
