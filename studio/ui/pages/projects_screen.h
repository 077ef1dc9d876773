// The projects page: every project as a card in an adaptive grid, most recently changed first, with loading the
// sample, a new project and each card's open, duplicate and move-to-Trash.
#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <optional>
#include <vector>

#include "model/voice_project.h"

class AdaptiveGrid;
class ProjectCard;
class QTimer;
class StudioStore;

class ProjectsScreen : public QWidget {
    Q_OBJECT

public:
    explicit ProjectsScreen(StudioStore& store, QWidget* parent = nullptr);

    // The projects in the grid's order: later modified first, equal times in the workspace's order.
    static std::vector<const VoiceProject*> sorted(const std::vector<VoiceProject>& projects);

    std::vector<ProjectCard*> cards() const;
    QWidget* emptyState() const { return empty_; }
    QMessageBox* deleteConfirmation() const { return confirmation_; }

private:
    QWidget* topRow();
    void refresh();
    void askToDelete(const VoiceProject& project);

    StudioStore& store_;
    AdaptiveGrid* grid_;
    QWidget* empty_;
    QTimer* clock_;
    // A copy taken when the menu item was chosen, so the question names the project as it was then.
    std::optional<VoiceProject> deletion_;
    QPointer<QMessageBox> confirmation_;
};
