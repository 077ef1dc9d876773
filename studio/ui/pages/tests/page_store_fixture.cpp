/*
 * Gives page tests a store over a workspace written to disk, and helpers to answer dialogs and
 * count side effects. open() has to come before anything that uses the store.
 */
#include "page_store_fixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTest>

#include "store/utility_pool.h"

PageStoreFixture::~PageStoreFixture() {
    // The store goes first, and settling then lets events still queued run while the fixture's
    // members exist.
    store.reset();
    settle();
}

AudioTake PageStoreFixture::takeWithFile(const QString& text, const QDateTime& created) const {
    AudioTake take{.created = created, .duration = 1, .text = text};
    take.path = silentTake(take.id);
    return take;
}

Workspace PageStoreFixture::workspaceWith(QList<AudioTake> takes) {
    Workspace workspace = narrationWorkspace({QStringLiteral("Script")});
    Segment& segment = workspace.projects.front().segments.front();
    segment.takes = std::move(takes);
    // Selects the last take given; an empty list leaves the selection unset.
    if (!segment.takes.empty()) segment.selectedTakeID = segment.takes.back().id;
    workspace.completedOnboarding = true;
    return workspace;
}

void PageStoreFixture::open(const Workspace& workspace) {
    writeWorkspace(workspace);
    store = makeStore();
    // The engine check the start-up began ends without an engine in the fixture's tree.
    settle();
    // Waits for work on pool threads; settling again then handles what that work posted to the
    // event loop.
    UtilityPool::waitForDone();
    settle();
}

void PageStoreFixture::answer(QMessageBox* box, const QString& button) {
    ASSERT_NE(box, nullptr);
    for (QAbstractButton* candidate : box->buttons()) {
        if (candidate->text() == button) {
            QTest::mouseClick(candidate, Qt::LeftButton);
            settle();
            return;
        }
    }
    FAIL() << "no button " << button.toStdString();
}

// Counts hidden files only if the platform lists them by default; a missing trash folder gives 0.
int PageStoreFixture::trashedFiles() {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return int(QDir(data + QStringLiteral("/Trash/files")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size());
}

// Compares the widgets alive before the action with those alive after settling, so delayed
// refreshes are included.
int PageStoreFixture::widgetsCreatedBy(const std::function<void()>& action) {
    const QWidgetList before = QApplication::allWidgets();
    const QSet<QWidget*> known(before.begin(), before.end());
    action();
    settle();
    int created = 0;
    for (QWidget* widget : QApplication::allWidgets()) created += known.contains(widget) ? 0 : 1;
    return created;
}
