/*
 * Fills the menu bar with three menus, passing each entry to one helper that names it, binds its
 * keys and connects its action. Most actions call the store directly; settings, quit and about run
 * the functions the caller hands in. The actions keep a plain pointer to the store, so the store
 * must outlive the menus.
 */
#include "ui/window/studio_menus.h"

#include <QMenuBar>

#include "store/studio_store.h"

namespace {

// Adds one entry to the menu. The object name gets the prefix "menu.", so "save" is found as
// "menu.save"; an empty key list leaves the entry without a shortcut.
QAction* command(QMenu* menu, const QString& name, const QString& title, const QList<QKeySequence>& keys,
                 std::function<void()> action) {
    QAction* item = menu->addAction(title);
    item->setObjectName(QStringLiteral("menu.") + name);
    item->setShortcuts(keys);
    // Qt's default context would need the window that holds the menu to be active; this one also
    // lets the keys work from the application's other windows.
    item->setShortcutContext(Qt::ApplicationShortcut);
    // The menu is the connection's context, so the stored function lives no longer than the menu
    // does.
    QObject::connect(item, &QAction::triggered, menu, std::move(action));
    return item;
}

// Return and, for the keypad's Enter, Enter, with the same modifiers.
QList<QKeySequence> returnKeys(Qt::KeyboardModifiers modifiers) {
    return {QKeySequence(modifiers | Qt::Key_Return), QKeySequence(modifiers | Qt::Key_Enter)};
}

}  // namespace

void installStudioMenus(QMenuBar& bar, StudioStore& store, const MenuCommands& commands) {
    // The lambdas run long after this function has returned, so each copies this pointer.
    StudioStore* s = &store;

    QMenu* file = bar.addMenu(QStringLiteral("File"));
    // Showing the dialog is left to whoever watches the store; the command itself just sets the
    // state, as the export, queue and getting started entries do.
    command(file, QStringLiteral("newProject"), QStringLiteral("New project"), {QKeySequence(Qt::CTRL | Qt::Key_N)},
            [s] { s->setNewProjectVisible(true); });
    command(file, QStringLiteral("save"), QStringLiteral("Save workspace"), {QKeySequence(Qt::CTRL | Qt::Key_S)},
            [s] { s->save(true); });
    command(file, QStringLiteral("export"), QStringLiteral("Export audio…"),
            {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E)}, [s] { s->setExportVisible(true); });
    file->addSeparator();
    // Copied from commands into the connection, so the struct itself may be a temporary of the
    // caller.
    command(file, QStringLiteral("settings"), QStringLiteral("Settings…"), {QKeySequence(Qt::CTRL | Qt::Key_Comma)},
            commands.showSettings);
    file->addSeparator();
    command(file, QStringLiteral("quit"), QStringLiteral("Quit"), {QKeySequence(Qt::CTRL | Qt::Key_Q)}, commands.quit);

    QMenu* studio = bar.addMenu(QStringLiteral("Studio"));
    // The argument of generate tells the two commands apart: false for the selected segment, true
    // for the unfinished ones.
    command(studio, QStringLiteral("generate"), QStringLiteral("Generate selected segment"),
            returnKeys(Qt::ControlModifier), [s] { s->generate(false); });
    command(studio, QStringLiteral("generateAll"), QStringLiteral("Generate unfinished segments"),
            returnKeys(Qt::ControlModifier | Qt::ShiftModifier), [s] { s->generate(true); });
    command(studio, QStringLiteral("addSegment"), QStringLiteral("Add segment"),
            {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N)}, [s] { s->addSegment(); });
    command(studio, QStringLiteral("playPause"), QStringLiteral("Play / Pause active take"),
            {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Space)}, [s] { s->player().toggle(); });
    studio->addSeparator();
    command(studio, QStringLiteral("history"), QStringLiteral("History"),
            {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_H)}, [s] { s->setPage(AppPage::history); });
    command(studio, QStringLiteral("voices"), QStringLiteral("My Voices"), {}, [s] { s->setPage(AppPage::voices); });
    command(studio, QStringLiteral("queue"), QStringLiteral("Generation queue"),
            {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_K)}, [s] { s->setQueueVisible(true); });

    QMenu* help = bar.addMenu(QStringLiteral("Help"));
    command(help, QStringLiteral("gettingStarted"), QStringLiteral("Show getting started"), {},
            [s] { s->setSetupVisible(true); });
    command(help, QStringLiteral("openLibrary"), QStringLiteral("Open local library"), {},
            [s] { s->platform().services->openFile(s->library().root()); });
    help->addSeparator();
    command(help, QStringLiteral("about"), QStringLiteral("About Fennimar Voice"), {}, commands.about);
    command(help, QStringLiteral("checkForUpdates"), QStringLiteral("Check for Updates…"), {},
            [s] { s->checkForUpdates(true); });
}
