// Loaded into a Qt Widgets program with LD_PRELOAD by startup_bench: once the program's main
// window has been exposed (the platform has shown it and the window has painted itself), the
// process ends at once with exit code 0, or 3 when the window is not maximised. Both programs
// the benchmark compares end the same way, so their times differ only by their start-ups.
#include <QApplication>
#include <QMainWindow>
#include <QTimer>
#include <QWindow>

#include <unistd.h>

namespace {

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
            QTimer::singleShot(0, [main] { _exit(main->isMaximized() ? 0 : 3); });
        }
        return false;
    }

private:
    bool done = false;
};

void installWatcher() { qApp->installEventFilter(new ShownWatcher); }

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installWatcher)
