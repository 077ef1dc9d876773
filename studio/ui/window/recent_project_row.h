// A project among the sidebar's recent ones: a dot, in the brand colour while it is the selected project, and its
// name on one line. Pressing it selects the project and shows the studio page.
#pragma once

#include <QAbstractButton>
#include <QUuid>

class ColorDot;
class ElidedLabel;
class StudioStore;
struct VoiceProject;

class RecentProjectRow : public QAbstractButton {
    Q_OBJECT

public:
    explicit RecentProjectRow(StudioStore& store, QWidget* parent = nullptr);

    const QUuid& projectID() const { return project_; }
    QString name() const;
    bool isMarked() const { return marked_; }
    void show(const VoiceProject& project, bool selected);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QUuid project_;
    ColorDot* dot_;
    ElidedLabel* name_;
    bool marked_ = false;
};
