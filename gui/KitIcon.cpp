/*
 * Makes icons that put off reading their picture until Qt first asks for something, and finds the
 * kit's pictures and the window icon. kitIcon() settles which file to use at once, by existence
 * alone, and fileIcon() wraps that path in an engine. The engine's answers go through loaded(),
 * which builds the real icon once for the engine and its clones.
 */
#include "KitIcon.h"

#include <QApplication>
#include <QFileInfo>
#include <QIconEngine>
#include <QPainter>
#include <QWidget>

#include <memory>
#include <optional>

namespace Gui {

namespace {

// Every question goes to QIcon(path), made at the first one. Copies share it.
class FileIconEngine : public QIconEngine {
public:
    // The path is made absolute now, because the current folder may be another one when the
    // picture is read.
    explicit FileIconEngine(const QString& path)
        : path(QFileInfo(path).absoluteFilePath()), icon(std::make_shared<std::optional<QIcon>>()) {
    }

    void
    paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        loaded().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return loaded().pixmap(size, mode, state);
    }
    QPixmap
    scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        return loaded().pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return loaded().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return loaded().availableSizes(mode, state);
    }
    bool isNull() override { return loaded().isNull(); }
    QString key() const override { return QStringLiteral("VLFileIconEngine"); }
    // Copying the engine copies the shared pointer, so whichever copy loads first loads for the
    // others too.
    QIconEngine* clone() const override { return new FileIconEngine(*this); }

private:
    const QIcon& loaded() {
        if (!icon->has_value())
            icon->emplace(path);
        return **icon;
    }

    QString path;
    // The pointer is set from the start; the empty optional in it means not read yet.
    std::shared_ptr<std::optional<QIcon>> icon;
};

} // namespace

QIcon fileIcon(const QString& path) { return QIcon(new FileIconEngine(path)); }

QIcon kitIcon(const QString& path) {
    if (QFileInfo::exists(path))
        return fileIcon(path);
    const QString inKit = qEnvironmentVariable("VELORADIR") + "/bin/" + path;
    return QFileInfo::exists(inKit) ? fileIcon(inKit) : QIcon();
}

QIcon applicationIcon() {
    QIcon icon = QApplication::windowIcon();
    // Asking for the sizes makes a fileIcon read its picture, so an icon whose file gave none
    // counts as unset.
    return icon.availableSizes().isEmpty() ? kitIcon("gfx/ikon16x16.png") : icon;
}

void keepWindowIcon(QWidget& widget) {
    if (widget.windowIcon().availableSizes().isEmpty())
        widget.setWindowIcon(applicationIcon());
}

} // namespace Gui
