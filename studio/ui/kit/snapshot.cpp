/*
 * Shows and resizes the widget, runs the event loop until its finite animations stop or five
 * seconds pass, then paints it into an image.
 */
#include "ui/kit/snapshot.h"

#include <QAbstractAnimation>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QLayout>
#include <QWidget>
#include <algorithm>

namespace {

// Looks only among the widget's descendants, so an animation parented elsewhere is not waited for.
// A negative loop count means endless.
bool animating(const QWidget& widget) {
    const auto animations = widget.findChildren<QAbstractAnimation*>();
    return std::any_of(animations.begin(), animations.end(), [](const QAbstractAnimation* a) {
        return a->state() == QAbstractAnimation::Running && a->loopCount() >= 0;
    });
}

}  // namespace

QImage snapshot(QWidget& widget, QSize size, const QString& name) {
    if (!widget.isVisible()) {
        // Must be set before show(), or a window would appear on screen.
        widget.setAttribute(Qt::WA_DontShowOnScreen);
        widget.show();
    }
    widget.resize(size);
    if (widget.layout()) widget.layout()->activate();
    QCoreApplication::processEvents();
    // A running animation posts its own timer events, so the wait always wakes.
    const QDeadlineTimer deadline(5000);
    while (animating(widget) && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }

    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels, which would show wherever the widget paints nothing.
    image.fill(Qt::transparent);
    widget.render(&image);
    const QString folder = qEnvironmentVariable("FENNIMAR_UI_SNAPSHOTS");
    // The image is returned whether or not it could be written.
    if (!name.isEmpty() && !folder.isEmpty() && QDir().mkpath(folder)) {
        image.save(folder + u'/' + name + QStringLiteral(".png"));
    }
    return image;
}
