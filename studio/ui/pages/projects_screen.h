// The projects page: every project as a card in an adaptive grid, most recently changed first, with loading the
// sample, a new project and each card's open, duplicate and move-to-Trash. Cards are built as the page is scrolled
// towards them and kept, keyed by project, while what they show stays; each show starts the page at the top with no
// pending confirmation.
#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <optional>
#include <vector>

#include "model/voice_project.h"
#include "ui/kit/keyed_rows.h"

class AdaptiveGrid;
class LazyRefresh;
class ProjectCard;
class RowBatches;
class QScrollArea;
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

protected:
    void showEvent(QShowEvent* event) override;

private:
    // What a card shows, besides its age.
    struct Shown {
        QUuid id;
        QString name;
        QDateTime modified;
        QString summary;
        bool operator==(const Shown&) const = default;
    };

    QWidget* topRow();
    void refresh();
    ProjectCard* makeCard(const Shown& shown);
    void askToDelete(const VoiceProject& project);

    StudioStore& store_;
    AdaptiveGrid* grid_;
    QWidget* empty_;
    QTimer* clock_;
    QScrollArea* scroll_;
    RowBatches* batches_ = nullptr;
    LazyRefresh* refresh_;
    KeyedRows<QUuid, Shown, ProjectCard> cards_;
    // A copy taken when the menu item was chosen, so the question names the project as it was then.
    std::optional<VoiceProject> deletion_;
    QPointer<QMessageBox> confirmation_;
};
