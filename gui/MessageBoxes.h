// MessageBoxes: the one way the window and its dialogs show a message box, so that tests can
// see every box (title and text) and answer it without a modal loop. The process-wide instance
// is the real one, showing QMessageBox, until a test installs its own with setInstance().
// Used on the GUI thread only.
#pragma once

#include <QString>

class QWidget;

class MessageBoxes {
public:
    MessageBoxes() = default;
    MessageBoxes(const MessageBoxes&) = delete;
    MessageBoxes& operator=(const MessageBoxes&) = delete;
    virtual ~MessageBoxes() = default;

    // Modal boxes with a single OK button; `parent` null means a box without parent.
    virtual void warning(const QString& title, const QString& text, QWidget* parent = nullptr) = 0;
    virtual void
    information(const QString& title, const QString& text, QWidget* parent = nullptr) = 0;
    // A Yes/No box; true for Yes.
    virtual bool question(const QString& title, const QString& text, QWidget* parent = nullptr) = 0;

    // The installed boxes, the real ones unless setInstance() installed others.
    static MessageBoxes& instance();
    // Installs `boxes` (not owned; it must outlive its use) and returns what was installed
    // before; nullptr goes back to the real boxes.
    static MessageBoxes* setInstance(MessageBoxes* boxes);
};

// The real boxes: QMessageBox::warning, ::information and ::question.
class QtMessageBoxes : public MessageBoxes {
public:
    void warning(const QString& title, const QString& text, QWidget* parent = nullptr) override;
    void information(const QString& title, const QString& text, QWidget* parent = nullptr) override;
    bool question(const QString& title, const QString& text, QWidget* parent = nullptr) override;
};
