/*
 * Tells when a press has become a drag, and runs the drag with the file's local URL as its data.
 */
#include "ui/kit/file_drag.h"

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QWidget>

bool startsDrag(const QMouseEvent& move, QPoint pressedAt) {
    return (move.buttons() & Qt::LeftButton) &&
           (move.position().toPoint() - pressedAt).manhattanLength() >= QApplication::startDragDistance();
}

void dragFile(QWidget* source, const QString& path) {
    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(path)});
    auto* drag = new QDrag(source);
    drag->setMimeData(data);
    // Only copying is offered, so the target is not invited to move the file. Qt deletes the drag,
    // and its data with it, afterwards.
    drag->exec(Qt::CopyAction);
}
