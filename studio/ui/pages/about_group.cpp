/*
 * Builds the group's column once, in the constructor, and changes nothing in it afterwards: the
 * version, build and distribution notice shown are those read at that moment. The store is kept by
 * reference and has to outlive the group, because the licenses button reads the resource folder
 * from it at each click. The update button and the automatic-update switch are handed the same
 * store and are otherwise left to themselves.
 */
#include "ui/pages/about_group.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "store/bundle_info.h"
#include "store/studio_store.h"
#include "ui/kit/styled_text.h"
#include "ui/pages/update_check_button.h"
#include "ui/sheets/auto_update_toggle.h"

namespace {

const QString kDescription = QStringLiteral(
    "Fennimar Voice is a native app with its own offline voice synthesis built in. No programming runtime, package "
    "manager, terminal setup, API key or paid voice subscription is needed. Voice similarity and pronunciation vary "
    "by recording and language.");

}  // namespace

AboutGroup::AboutGroup(StudioStore& store, QWidget* parent) : QWidget(parent), store_(store) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(14);
    column->addLayout(versionRow());
    // Made without a parent, like the other widgets here: the column is already installed on the
    // group, so adding a widget to it also makes the group its owner.
    auto* automatic = new AutoUpdateToggle(store_, AutoUpdateToggle::Look::settingsSwitch);
    automatic->setObjectName(QStringLiteral("automaticUpdates"));
    column->addWidget(automatic);
    QLabel* description = wrappedLabel(kDescription, TextStyle::caption, NamedColor::secondary);
    description->setObjectName(QStringLiteral("description"));
    column->addWidget(description);
    QLabel* notice = wrappedLabel(distributionNotice(store_.assets().resources), TextStyle::caption, NamedColor::orange);
    notice->setObjectName(QStringLiteral("distributionNotice"));
    column->addWidget(notice);
    // The doubled ampersand shows as a single one; alone it would be taken as the mark of a
    // keyboard shortcut.
    auto* licenses = new QPushButton(QStringLiteral("Open third-party licenses && source"));
    licenses->setObjectName(QStringLiteral("licenses"));
    connect(licenses, &QPushButton::clicked, this, &AboutGroup::openLicenses);
    column->addWidget(licenses, 0, Qt::AlignLeft);
}

QString AboutGroup::distributionNotice(const QString& resources) {
    return BundleInfo::text(resources, QStringLiteral("FennimarDistributionNotice"))
        .value_or(QStringLiteral("Development build. Not an official release for public distribution."));
}

// The returned layout has no parent yet. Adding it to the column gives it an owner, and its labels
// and button become children of the group then.
QLayout* AboutGroup::versionRow() {
    const AppUpdater& updater = store_.updater();
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    QLabel* version = styledLabel(
        QStringLiteral("Fennimar Voice v%1 (%2)").arg(updater.currentVersion()).arg(updater.currentBuild()),
        TextStyle::headline);
    version->setObjectName(QStringLiteral("version"));
    texts->addWidget(version);
    texts->addWidget(styledLabel(QStringLiteral("Linux x86-64 · Debian 12 or later"), TextStyle::caption,
                                 NamedColor::secondary));
    auto* row = new QHBoxLayout;
    // The stretch gives the texts all spare width, which keeps the button at the right edge.
    row->addLayout(texts, 1);
    auto* check = new UpdateCheckButton(store_);
    check->setObjectName(QStringLiteral("checkForUpdates"));
    row->addWidget(check, 0, Qt::AlignVCenter);
    return row;
}

// Only an installed tree has the notices; a failure of the file manager to open them is not reported.
void AboutGroup::openLicenses() {
    // Looked up at each click rather than once; if the folder is not there, the click does
    // nothing.
    const QString folder = store_.assets().resources + QStringLiteral("/Licenses");
    if (QFileInfo(folder).isDir()) store_.platform().services->openFile(folder);
}
