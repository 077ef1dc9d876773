/*
 * Builds a scrolling page of project cards from the store's workspace and sends the user's choices
 * back to the store. refresh() is the one path from data to screen: it orders the projects, cuts
 * the list to the current batch, turns each project into a Shown value and hands these to cards_,
 * which calls makeCard() for cards it needs. Workspace changes, scrolling and a new visit all end
 * in refresh(), while the minute clock touches just the age labels. Deleting runs the other way,
 * from a card's callback through askToDelete() to the store once the user confirms.
 */
#include "ui/pages/projects_screen.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "store/studio_store.h"
#include "ui/kit/column_scroll_area.h"
#include "ui/kit/empty_state.h"
#include "ui/kit/lazy_refresh.h"
#include "ui/kit/page_heading.h"
#include "ui/kit/prominent_button.h"
#include "ui/kit/row_batches.h"
#include "ui/kit/styled_text.h"
#include "ui/pages/adaptive_grid.h"
#include "ui/pages/page_widgets.h"
#include "ui/pages/project_card.h"
#include "ui/pages/trash_confirmation.h"

namespace {

// The batch size handed to RowBatches; refresh() asks it how many cards to show instead of
// building one for each project.
constexpr std::size_t cardBatch = 24;

}  // namespace

// The grid starts without a parent and gets one when it joins the column below. The callbacks
// given to refresh_ and cards_ use batches_ and the grid, so neither may run before the body has
// set these up.
ProjectsScreen::ProjectsScreen(StudioStore& store, QWidget* parent)
    : QWidget(parent),
      store_(store),
      grid_(new AdaptiveGrid(250, 18)),
      empty_(nullptr),
      clock_(new QTimer(this)),
      scroll_(nullptr),
      refresh_(new LazyRefresh(*this, LazyRefresh::Hold::whileHidden, [this] { refresh(); })),
      cards_({.key = [](const Shown& shown) { return shown.id; },
              .make = [this](const Shown& shown) { return makeCard(shown); }}) {
    auto* state = new EmptyState(
        QStringLiteral("folder"), QStringLiteral("No projects yet"),
        QStringLiteral("Create a new project or load our pre-configured interactive studio sample."));
    auto* load = new ProminentButton(store.tr(L10n::Key::loadSampleProject),
                                                    QStringLiteral("sparkles.rectangle.stack"));
    connect(load, &QPushButton::clicked, this, [this] { store_.loadSampleProject(); });
    state->addAction(load);
    state->setContentsMargins(0, 40, 0, 40);
    empty_ = state;

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(30, 30, 30, 30);
    column->setSpacing(26);
    column->addWidget(topRow());
    column->addWidget(grid_, 0, Qt::AlignTop);
    column->addWidget(empty_);
    column->addWidget(PageWidgets::footer(QStringLiteral("clock.arrow.circlepath"),
                                          QStringLiteral("Every edit is saved locally. No cloud login required.")));
    column->addStretch();
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    scroll_ = columnScrollArea(content);
    page->addWidget(scroll_);
    // Needs scroll_, so it comes after the scroll area is made, and before the first refresh(),
    // which calls batches_->take() and would otherwise go through a null pointer.
    batches_ = new RowBatches(*scroll_, cardBatch, [this] { refresh(); });

    // Changes go through refresh_, not straight to refresh(), so that LazyRefresh can hold them
    // back while the page is hidden. The first fill at the end of the constructor calls refresh()
    // directly.
    connect(&store_, &StudioStore::workspaceChanged, refresh_, &LazyRefresh::request);
    // Qt has no relative date that keeps itself current: the cards' ages are told again every minute.
    clock_->setInterval(60 * 1000);
    // cards() reads the grid at each tick, so cards built since the last one are included. The age
    // is no part of Shown, so passing time alone does not make a card's value differ.
    connect(clock_, &QTimer::timeout, this, [this] {
        for (ProjectCard* card : cards()) card->showAge();
    });
    clock_->start();
    refresh();
}

QWidget* ProjectsScreen::topRow() {
    auto* widget = new QWidget;
    auto* row = new QHBoxLayout(widget);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new PageHeading(store_.tr(L10n::Key::projects), QStringLiteral("Pick up where you left off."),
                                   QStringLiteral("Scripts, voice choices, and takes stay together.")),
                   1);
    // The same action as the empty state's button, but within reach when there are projects too.
    QPushButton* load = textButton(store_.tr(L10n::Key::loadSampleProject), QStringLiteral("sparkles.rectangle.stack"));
    load->setObjectName(QStringLiteral("loadSample"));
    connect(load, &QPushButton::clicked, this, [this] { store_.loadSampleProject(); });
    row->addWidget(load);
    auto* create = new ProminentButton(store_.tr(L10n::Key::newProject), QStringLiteral("plus"));
    create->setObjectName(QStringLiteral("newProject"));
    // The page only sets the flag in the store; it builds no dialog itself.
    connect(create, &QPushButton::clicked, this, [this] { store_.setNewProjectVisible(true); });
    row->addWidget(create);
    return widget;
}

// Sorts pointers to avoid copying whole projects. They point into the vector passed in, so they
// hold only until it changes or goes away; never pass a temporary. With times 10:00, 12:00 and
// 10:00 the order is second, first, third: the stable sort keeps the two equal ones as they stood.
std::vector<const VoiceProject*> ProjectsScreen::sorted(const std::vector<VoiceProject>& projects) {
    std::vector<const VoiceProject*> order;
    for (const VoiceProject& project : projects) order.push_back(&project);
    std::stable_sort(order.begin(), order.end(),
                     [](const VoiceProject* a, const VoiceProject* b) { return a->modified > b->modified; });
    return order;
}

// Cards are built for the first projects only, more as the page is scrolled towards them.
void ProjectsScreen::refresh() {
    const std::vector<const VoiceProject*> order = sorted(store_.workspace().projects);
    std::vector<Shown> shown;
    // The loop indexes order up to this count, so it must not exceed the number of projects.
    const std::size_t count = batches_->take(order.size());
    for (std::size_t i = 0; i < count; ++i) {
        const VoiceProject& project = *order[i];
        // These four values decide whether a kept card is still right. Anything new that a card
        // shows must join Shown, or a change to it would leave the old card standing.
        shown.push_back({project.id, project.name, project.modified, ProjectCard::summary(store_, project)});
    }
    const std::vector<ProjectCard*> cards = cards_.show(shown);
    // Grid and empty state are never shown together: with no cards the empty state takes the
    // grid's place.
    grid_->setVisible(!cards.empty());
    empty_->setVisible(cards.empty());
    grid_->setItems({cards.begin(), cards.end()});
}

// The result of the search is used unchecked, so the id must be in the workspace. It is, because
// refresh() took it from the same list just before. The reference is good for this call only; the
// callback keeps its own copy, since the workspace's vector may change long before the menu is
// used.
ProjectCard* ProjectsScreen::makeCard(const Shown& shown) {
    const std::vector<VoiceProject>& projects = store_.workspace().projects;
    const VoiceProject& project =
        *std::find_if(projects.begin(), projects.end(), [&shown](const VoiceProject& p) { return p.id == shown.id; });
    return new ProjectCard(store_, project, [this, copy = project] { askToDelete(copy); });
}

std::vector<ProjectCard*> ProjectsScreen::cards() const {
    std::vector<ProjectCard*> found;
    // The cast holds because refresh() fills the grid from a list of ProjectCard pointers. Putting
    // another kind of widget into the grid would break it.
    for (QWidget* item : grid_->items()) found.push_back(static_cast<ProjectCard*>(item));
    return found;
}

// The page is kept between visits; each visit starts at the top with no pending confirmation.
void ProjectsScreen::showEvent(QShowEvent* event) {
    // A spontaneous show comes from the window system, as when a minimised window is restored.
    // That is no new visit, so the scroll position and an open question stay.
    if (!event->spontaneous()) {
        if (confirmation_) confirmation_->reject();
        scroll_->verticalScrollBar()->setValue(0);
        // A second build is needed only when restart() reports a change.
        if (batches_->restart()) refresh();
    }
    QWidget::showEvent(event);
}

void ProjectsScreen::askToDelete(const VoiceProject& project) {
    // The argument lives in a card's callback, and that card may be replaced while the question is
    // open. This copy outlasts it, and is set before the question is asked because the answer
    // reads it.
    deletion_ = project;
    confirmation_ = confirmTrash(this, QStringLiteral("Move project “%1” and its takes to Trash?").arg(project.name),
                                 {}, [this](bool confirmed) {
                                     // Deletes by id, so edits made to the project since do not
                                     // matter. Either answer then clears the copy.
                                     if (confirmed && deletion_) store_.deleteProject(deletion_->id);
                                     deletion_.reset();
                                 });
}
