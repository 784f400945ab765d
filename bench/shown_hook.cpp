// Loaded into a Qt Widgets program with LD_PRELOAD by startup_bench: once the program's main
// window has been exposed (the platform has shown it and the window has painted itself), the
// process ends at once with exit code 0, or 3 when the window is not maximised. Both programs
// the benchmark compares end the same way, so their times differ only by their start-ups.
// When VL_SHOWN_HOOK_TREE names a tree widget of the window, that tree must hold items (for
// VeloraBuild: "projectTree", the project really was opened), else the exit code is 4. With
// VL_SHOWN_HOOK_QUIT set, the window's File > Quit ("actionQuit") is chosen instead, and the
// program ends as it does after Quit (exit code 5 when it has no such action). When
// VL_SHOWN_HOOK_REPORT names a file, a window that passed adds the line "shown" to it, so that
// the benchmark can tell a shown window from a process that ended on its own.
#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QTimer>
#include <QTreeWidget>
#include <QWindow>

#include <fcntl.h>
#include <unistd.h>

namespace {

int exitCode(const QMainWindow& window) {
    if (!window.isMaximized())
        return 3;
    QByteArray tree = qgetenv("VL_SHOWN_HOOK_TREE");
    if (tree.isEmpty())
        return 0;
    auto* items = window.findChild<QTreeWidget*>(QString::fromLatin1(tree));
    return items != nullptr && items->topLevelItemCount() > 0 ? 0 : 4;
}

void reportShown() {
    QByteArray path = qgetenv("VL_SHOWN_HOOK_REPORT");
    if (path.isEmpty())
        return;
    int file = open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (file < 0)
        return;
    ssize_t written = write(file, "shown\n", 6);
    (void)written; // a missing line is what the benchmark checks for
    close(file);
}

class ShownWatcher : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Expose || done)
            return false;
        auto* window = qobject_cast<QWindow*>(watched);
        if (window == nullptr || !window->isExposed())
            return false;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* main = qobject_cast<QMainWindow*>(widget);
            if (main == nullptr || main->windowHandle() != window)
                continue;
            done = true;
            // After the expose has been handled, so that the first paint is part of the time.
            QTimer::singleShot(0, [main] {
                int code = exitCode(*main);
                auto* quit = main->findChild<QAction*>(QStringLiteral("actionQuit"));
                if (code != 0 || qEnvironmentVariableIsEmpty("VL_SHOWN_HOOK_QUIT")) {
                    if (code == 0)
                        reportShown();
                    _exit(code);
                }
                if (quit == nullptr)
                    _exit(5);
                reportShown();
                quit->trigger();
            });
        }
        return false;
    }

private:
    bool done = false;
};

void installWatcher() { qApp->installEventFilter(new ShownWatcher); }

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installWatcher)
