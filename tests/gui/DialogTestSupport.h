// Fixtures for the dialogs' tests: one QApplication for the test program and an answerer for
// modal dialogs and boxes.
#pragma once

#include "GuiTestSupport.h"

#include "Dialogs.h"

#include <QString>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

class QDialog;
class QWidget;

namespace Brenn {
class ProfileDatabase;
}

namespace GuiTest {

// The kit's folder in the source tree ($VL_SOURCE_DIR/kit, the configured source tree
// when that is unset).
std::string kitDir();
// The kit's profile database, loaded once for the test program.
const Brenn::ProfileDatabase& kitDatabase();

// Boxes are recorded and answered by GuiTest::ScriptedBoxes (GuiTestSupport.h).

// Watches for a modal widget that `matches` and runs `act` on it once, from the event loop.
// Polls every 10 ms for at most 5 s; when nothing matched by then it rejects whatever modal
// dialog is up, so a test that went wrong fails instead of hanging.
class ModalAnswer {
public:
    ModalAnswer(std::function<bool(QWidget*)> matches, std::function<void(QWidget*)> act);
    bool answered() const { return done; }

private:
    void poll();

    std::function<bool(QWidget*)> matches;
    std::function<void(QWidget*)> act;
    QTimer timer;
    int polls = 0;
    bool done = false;
};

// Runs dialog.exec() with `steps` acting on the dialog once it is the active modal widget;
// returns what exec() returned. `steps` must close the dialog (OK, Cancel).
int execWith(QDialog& dialog, const std::function<void(QDialog&)>& steps);

// Fails the test for every label, radio button and check box of `form` whose text does not fit
// its fixed geometry in the current font (a word-wrapped label may use its whole height).
void expectTextsFit(QWidget& form);

// Clicks the OK or Cancel button of the dialog's button box named "buttonBox".
void clickOk(QDialog& dialog);
void clickCancel(QDialog& dialog);

} // namespace GuiTest
