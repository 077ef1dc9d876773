/*
 * Stacks six setting rows with dividers between them and ties their controls to the store. The
 * rows are built once; the three parts that vary, namely the selected appearance, the language
 * chip and the history count, are members that refresh() rewrites from the workspace. Changes
 * travel the other way through store calls, and the store's workspaceChanged signal brings the new
 * state back through a LazyRefresh. Saving diagnostics goes through the platform's file panel,
 * which answers by callback.
 */
#include "ui/pages/workspace_group.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

#include "l10n/language.h"
#include "store/studio_store.h"
#include "ui/kit/card_frame.h"
#include "ui/kit/divider.h"
#include "ui/kit/lazy_refresh.h"
#include "ui/kit/segmented_control.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/verbatim_text.h"
#include "ui/pages/setting_row.h"

namespace {

// The appearance tags in segment order; the workspace stores the tag itself.
const QStringList& appearanceTags() {
    // The position links three places: the segments' order in appearanceRow(), the tag stored on a
    // choice and the index looked up in refresh(). Reordering one alone would select the wrong
    // theme, and renaming a tag would orphan values already stored.
    static const QStringList tags{QStringLiteral("Light"), QStringLiteral("Dark"), QStringLiteral("System")};
    return tags;
}

// The standard path is only a name and the folder may not exist, in which case the home folder is
// offered.
QString desktopFolder() {
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    return QDir(desktop).exists() ? desktop : QDir::homePath();
}

}  // namespace

WorkspaceGroup::WorkspaceGroup(StudioStore& store, ViewPlatform platform, QWidget* parent)
    : QWidget(parent), store_(store), platform_(std::move(platform)), appearance_(new SegmentedControl),
      language_(styledLabel({}, TextStyle::callout.weighted(QFont::Medium))),
      historyCount_(wrappedLabel({}, TextStyle::caption, NamedColor::secondary)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(16);
    // A braced list is evaluated from left to right, and its order is the order on the page.
    const QList<QWidget*> rows{
        appearanceRow(), languageRow(), historyRow(),
        actionRow(QStringLiteral("Local library"), QStringLiteral("Projects, voice recordings, jobs, takes, and backups."),
                  QStringLiteral("Open folder"), QStringLiteral("openFolder"),
                  [this] { store_.platform().services->openFile(store_.library().root()); }),
        actionRow(QStringLiteral("Diagnostics report"),
                  QStringLiteral("Save engine logs and system status without personal audio or scripts."),
                  QStringLiteral("Export diagnostics…"), QStringLiteral("exportDiagnostics"),
                  [this] { saveDiagnostics(); }),
        actionRow(QStringLiteral("First launch"), QStringLiteral("Review privacy and the included voice engine."),
                  QStringLiteral("Show setup"), QStringLiteral("showSetup"), [this] { store_.setSetupVisible(true); })};
    for (QWidget* row : rows) {
        // A divider goes before each row but the first, so six rows get five dividers and none
        // sits at an edge.
        if (row != rows.front()) column->addWidget(new Divider(Qt::Horizontal));
        column->addWidget(row);
    }
    // Updates wait while the group is hidden. The direct call below fills the controls for the
    // first time, without waiting for a change.
    auto* lazy = new LazyRefresh(*this, LazyRefresh::Hold::whileHidden, [this] { refresh(); });
    connect(&store_, &StudioStore::workspaceChanged, lazy, &LazyRefresh::request);
    refresh();
}

QWidget* WorkspaceGroup::appearanceRow() {
    appearance_->setObjectName(QStringLiteral("appearance"));
    appearance_->setAccessibleName(QStringLiteral("Appearance"));
    appearance_->setItems({QStringLiteral("\u2600\uFE0F ") + store_.tr(L10n::Key::lightTheme),
                           QStringLiteral("\U0001F319 ") + store_.tr(L10n::Key::darkTheme),
                           QStringLiteral("\U0001F4BB ") + store_.tr(L10n::Key::systemTheme)});
    // At least 270 points; wider where a translation needs it.
    appearance_->setMinimumWidth(270);
    // The index picks the tag, so choosing segment 1 stores "Dark". The tag is copied into the
    // edit, and the save follows the edit so that it includes the new value.
    connect(appearance_, &SegmentedControl::activated, this, [this](int index) {
        store_.editWorkspace([tag = appearanceTags().at(index)](Workspace& w) { w.appearance = tag; });
        store_.save(false);
    });
    return settingRow(store_.tr(L10n::Key::appearance), store_.tr(L10n::Key::appearanceSubtitle), appearance_);
}

QWidget* WorkspaceGroup::languageRow() {
    auto* chip = new CardFrame({6, NamedColor::controlBackground, ThemeColor(NamedColor::secondary, 0.2)});
    auto* chipRow = new QHBoxLayout(chip);
    chipRow->setContentsMargins(10, 5, 10, 5);
    language_->setObjectName(QStringLiteral("languageChip"));
    chipRow->addWidget(language_);
    QPushButton* more = smallButton(store_.tr(L10n::Key::moreLanguages));
    more->setObjectName(QStringLiteral("moreLanguages"));
    // The button only asks for the picker. The chip changes later, when refresh() reads the
    // language from the workspace.
    connect(more, &QPushButton::clicked, this, [this] { store_.setLanguagePickerVisible(true); });
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(chip);
    row->addWidget(more);
    return settingRow(store_.tr(L10n::Key::language), store_.tr(L10n::Key::languageSubtitle), trailingFrame(box));
}

QWidget* WorkspaceGroup::historyRow() {
    historyCount_->setObjectName(QStringLiteral("historyCount"));
    // The label itself is passed as the subtitle, where other rows pass a string, so that
    // refresh() can change its text in place.
    return settingRow(store_.tr(L10n::Key::history), historyCount_,
                      actionButton(store_.tr(L10n::Key::fullHistory), QStringLiteral("fullHistory"),
                                   [this] { store_.setPage(AppPage::history); }));
}

QWidget* WorkspaceGroup::actionRow(const QString& title, const QString& subtitle, const QString& button,
                                   const QString& name, std::function<void()> action) {
    return settingRow(title, subtitle, actionButton(button, name, std::move(action)));
}

// The object name gives code a fixed handle that does not depend on the visible text. With this as
// the connection's context, the action is no longer called once the group is destroyed, which
// matters as the actions capture this.
QPushButton* WorkspaceGroup::actionButton(const QString& text, const QString& name, std::function<void()> action) {
    auto* button = new QPushButton(Verbatim::actionText(text));
    button->setObjectName(name);
    connect(button, &QPushButton::clicked, this, std::move(action));
    return button;
}

void WorkspaceGroup::saveDiagnostics() {
    FilePanelRequest request;
    request.mode = FilePanelRequest::Mode::saveFile;
    request.nameFilters = {QStringLiteral("JSON (*.json)")};
    request.defaultSuffix = QStringLiteral("json");
    request.directory = desktopFolder();
    request.selectedFile = QStringLiteral("Fennimar-Voice-Diagnostics.json");
    // The chosen path arrives in the callback. An empty optional means no file was chosen, and
    // then nothing is exported.
    platform_.filePanels->show(this, request, [this](std::optional<QString> path) {
        if (path) store_.exportDiagnostics(*path);
    });
}

void WorkspaceGroup::refresh() {
    // indexOf compares the exact text: "System" gives 2, while a stored tag outside the list gives
    // -1, which is passed on as the index.
    appearance_->setSelectedIndex(int(appearanceTags().indexOf(store_.workspace().appearance)));
    const L10n::Language& language = L10n::languageOrFirst(store_.workspace().effectiveLanguage());
    language_->setText(language.flag + u' ' + language.name);
    // The first arg() fills %1 and the second %2, so 12 takes and 3 projects read "12 take(s)
    // across 3 project(s)."
    historyCount_->setText(QStringLiteral("%1 take(s) across %2 project(s).")
                               .arg(store_.historyCount())
                               .arg(store_.workspace().projects.size()));
}
