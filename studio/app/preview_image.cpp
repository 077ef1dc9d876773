/*
 * Hosts one view in a temporary frame, lets its start-up events run, then draws and saves it. The
 * palette is applied before the view is shown, and the engine state is set after the wait, just
 * before drawing. The picture is encoded in memory first, so a failed encoding never touches the
 * target file.
 */
#include "app/preview_image.h"

#include <QBuffer>
#include <QEventLoop>
#include <QImageWriter>
#include <QSaveFile>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include "model/voice_error.h"
#include "store/engine_seam.h"
#include "store/studio_store.h"
#include "ui/kit/snapshot.h"
#include "ui/kit/theme.h"

namespace {

constexpr int settleMilliseconds = 80;

QByteArray png(const QImage& image, const QString& name) {
    // A null image means that no bitmap could be made; it is reported here apart from an encoding
    // failure.
    if (image.isNull()) throw VoiceError(QStringLiteral("Could not allocate bitmap for %1.").arg(name));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!QImageWriter(&buffer, "png").write(image) || bytes.isEmpty()) {
        throw VoiceError(QStringLiteral("Could not encode PNG for %1.").arg(name));
    }
    return bytes;
}

void save(const QString& path, const QByteArray& bytes) {
    // QSaveFile writes to a temporary file and commit() moves it into place, so a failed write
    // leaves an earlier image as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        throw VoiceError(QStringLiteral("Could not write %1: %2").arg(path, file.errorString()));
    }
}

}  // namespace

void PreviewImage::write(std::unique_ptr<QWidget> view, StudioStore& store, const PreviewFrame& frame,
                         const QString& folder, ColorScheme fallback) {
    Theme::apply(store.colorScheme().value_or(fallback));
    QWidget host(nullptr, Qt::FramelessWindowHint);
    host.setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(&host);
    layout->setContentsMargins(frame.padding, frame.padding, frame.padding, frame.padding);
    // The layout is already installed on host, so the released view becomes host's child and is
    // destroyed with it on return.
    layout->addWidget(view.release());
    // Off screen, never on it: shown so that the view's start-up runs during the wait.
    host.setAttribute(Qt::WA_DontShowOnScreen);
    host.resize(frame.size);
    host.show();
    settle();
    // Repeated for each image, because events run during the wait may have changed the engine
    // state.
    showEngineReady(store);
    save(folder + u'/' + frame.name + QStringLiteral(".png"), png(snapshot(host, frame.size), frame.name));
}

void PreviewImage::settle() {
    QEventLoop loop;
    QTimer::singleShot(settleMilliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

void PreviewImage::showEngineReady(StudioStore& store) {
    EngineSeam::setReady(store, true);
    EngineSeam::setChecking(store, false);
    EngineSeam::setMessage(store, QStringLiteral("Ready"));
}
