#include "GuiTestSupport.h"

#include "StartUp.h"

#include "ChildProcess.h"

#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QSettings>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <filesystem>

// Fontconfig keeps caches that it never frees, Qt's font database hands them out for the life
// of the process; the leak checker of the sanitizer builds is told so, and nothing else.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

#if defined(__SANITIZE_THREAD__)
#include <QThreadPool>

// Under ThreadSanitizer, the jobs Qt's painting hands to its own thread pool run at once on the
// calling thread: Qt is not instrumented and orders its pool threads with bare futexes, so every
// hand-over would be reported as a race inside Qt, and none of it is the window's code. Qt's
// libraries call this through their PLT, so the test program's definition is the one they reach;
// the callers wait for their jobs, so nothing changes for them but the thread.
void QThreadPool::start(std::function<void()> functionToRun, int) { functionToRun(); }
#endif

namespace GuiTest {

namespace fs = std::filesystem;

QApplication& application() {
    static int argc = 1;
    static char name[] = "gui_test";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* app = [] {
        auto* made = new QApplication(argc, argv);
        made->setQuitOnLastWindowClosed(false);
        return made;
    }();
    return *app;
}

void ScriptedBoxes::warning(const QString& title, const QString& text) {
    shown.push_back({"warning", title, text});
}

void ScriptedBoxes::information(const QString& title, const QString& text) {
    shown.push_back({"information", title, text});
}

void ScriptedBoxes::warningOver(QWidget* parent, const QString& title, const QString& text) {
    shown.push_back({"warning", title, text, parent});
}

void ScriptedBoxes::informationOver(QWidget* parent, const QString& title, const QString& text) {
    shown.push_back({"information", title, text, parent});
}

bool ScriptedBoxes::question(const QString& title, const QString& text) {
    shown.push_back({"question", title, text});
    if (answers.empty())
        return defaultAnswer;
    bool answer = answers.front();
    answers.pop_front();
    return answer;
}

void ScriptedBoxes::richText(const QString& title, const QString& text) {
    shown.push_back({"richText", title, text});
}

std::vector<QString> ScriptedBoxes::titles() const {
    std::vector<QString> result;
    for (const ShownBox& box : shown)
        result.push_back(box.title);
    return result;
}

QString ScriptedFiles::answer(const char* kind,
                              const QString& caption,
                              const QString& folder,
                              const QString& filter) {
    asked.push_back({kind, caption, filter, folder, QDir::currentPath()});
    if (next.empty())
        return QString();
    QString name = next.front();
    next.pop_front();
    return name;
}

QString ScriptedFiles::getSaveFileName(const QString& caption,
                                       const QString& folder,
                                       const QString& filter) {
    return answer("save", caption, folder, filter);
}

QString ScriptedFiles::getOpenFileName(const QString& caption,
                                       const QString& folder,
                                       const QString& filter) {
    return answer("open", caption, folder, filter);
}

int ScriptedDialogs::exec(QDialog& dialog) {
    shown.push_back(dialog.objectName());
    return answer ? answer(dialog) : QDialog::Rejected;
}

namespace {

// The repository's kit; the build tree's kit holds only what the build makes (the icons).
std::string sourceKit() {
    const char* source = std::getenv("VL_SOURCE_DIR");
    return std::string(source ? source : VL_SOURCE_TREE) + "/kit";
}

std::string builtIcons() { return std::string(VL_BUILD_TREE) + "/kit/bin/gfx"; }

} // namespace

GuiKit::GuiKit() {
    application();
    kit_ = dir_.path() + "/kit";
    fs::copy(sourceKit(), kit_, fs::copy_options::recursive);
    if (fs::exists(builtIcons()))
        fs::copy(builtIcons(),
                 kit_ + "/bin/gfx",
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    std::error_code ignored;
    fs::remove_all(kit_ + "/projects/Demo/Output", ignored);
    dir_.write("kit/bin/config.xml",
               "<Config version=\"1\">\n\t<Property name=\"autoUpdates\" value=\"false\"/>\n"
               "</Config>");
    const char* previous = std::getenv("VELORADIR");
    hadKit_ = previous != nullptr;
    previousKit_ = previous ? previous : "";
    setenv("VELORADIR", kit_.c_str(), 1);
    // Update checks are off in the kit's configuration; should one run, it finds no server.
    setenv("VELORA_SERVICE_HOST", "127.0.0.1:9", 1);
    // The window's own settings (its splitter) start empty and stay out of the user's.
    QSettings::setPath(QSettings::NativeFormat,
                       QSettings::UserScope,
                       QString::fromStdString(dir_.path() + "/settings"));
    previousDirectory_ = fs::current_path().string();
    Gui::enterKitFolder("bin");
}

GuiKit::~GuiKit() {
    fs::current_path(previousDirectory_);
    if (hadKit_)
        setenv("VELORADIR", previousKit_.c_str(), 1);
    else
        unsetenv("VELORADIR");
}

std::unique_ptr<Buildtool> GuiKit::window(const std::string& projectPath) {
    return std::make_unique<Buildtool>(projectPath.c_str(), seams());
}

std::unique_ptr<Buildtool> GuiKit::quietWindow(const std::string& projectPath) {
    std::unique_ptr<Buildtool> made;
    TestSupport::captureStdout([&] { made = window(projectPath); });
    return made;
}

std::string GuiKit::copyDemo(const std::string& name) {
    std::string folder = dir_.path() + "/" + name;
    fs::copy(kit_ + "/projects/Demo", folder, fs::copy_options::recursive);
    return folder + "/Demo.vlp";
}

void whenModal(const std::function<void(QWidget*)>& act, int milliseconds) {
    auto* timer = new QTimer;
    auto deadline = std::make_shared<QDeadlineTimer>(milliseconds);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, act, deadline] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || !modal->isVisible()) {
            if (deadline->hasExpired()) {
                ADD_FAILURE() << "no modal widget appeared";
                timer->deleteLater();
                timer->stop();
            }
            return;
        }
        timer->stop();
        timer->deleteLater();
        act(modal);
    });
    timer->start();
}

int quitFromEventLoop(Buildtool& window) {
    QTimer::singleShot(0, &window, [&window] { window.doQuit(); });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(5000);
    return QCoreApplication::exec();
}

void typeInto(QLineEdit* line, const QString& text) {
    line->selectAll();
    QTest::keyClick(line, Qt::Key_Delete);
    QTest::keyClicks(line, text);
    QTest::keyClick(line, Qt::Key_Return);
}

QString shownText(const QString& text) {
    QString shown;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && i + 1 < text.size())
            ++i;
        shown += text[i];
    }
    return shown;
}

} // namespace GuiTest
