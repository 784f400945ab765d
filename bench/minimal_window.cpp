// The start-up benchmark's reference: the least a Qt Widgets program does to show a window,
// one empty QMainWindow, maximised like VeloraBuild's. With the argument "--text" the window
// holds one line of text, so that the program pays what every window with text pays at start
// (the font configuration, a font loaded, glyphs drawn).
#include <QApplication>
#include <QLabel>
#include <QMainWindow>

#include <cstring>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QMainWindow window;
    if (argc > 1 && std::strcmp(argv[1], "--text") == 0)
        window.setCentralWidget(new QLabel("Selected Devices"));
    window.showMaximized();
    return application.exec();
}
