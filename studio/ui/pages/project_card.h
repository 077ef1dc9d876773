// One project on the projects page: its name, what it holds, when it last changed, and its menu. A click on the
// card opens the project in the studio.
#pragma once

#include <QDateTime>
#include <QUuid>
#include <functional>

#include "ui/kit/card_frame.h"

class QAbstractButton;
class QLabel;
class QMenu;
class StudioStore;
struct VoiceProject;

class ProjectCard : public CardFrame {
    Q_OBJECT

public:
    // trash asks the page to confirm moving the project to the Trash.
    ProjectCard(StudioStore& store, const VoiceProject& project, std::function<void()> trash,
                QWidget* parent = nullptr);

    // "n segment(s) · m take(s) · voice".
    static QString summary(const StudioStore& store, const VoiceProject& project);

    const QUuid& project() const { return project_; }
    QAbstractButton* body() const { return body_; }
    QLabel* summaryLabel() const { return summary_; }
    QMenu* menu() const { return menu_; }
    // The relative modified time, against the store's clock now.
    void showAge();

private:
    StudioStore& store_;
    QUuid project_;
    QDateTime modified_;
    QMenu* menu_;
    QAbstractButton* body_;
    QLabel* summary_;
    QLabel* age_;
};
