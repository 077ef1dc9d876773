// The settings page's last group: the version and build, the update check, automatic checks, what the studio is,
// how this build is distributed and the open-source notices of the installed tree.
#pragma once

#include <QWidget>

class StudioStore;

class AboutGroup : public QWidget {
    Q_OBJECT

public:
    explicit AboutGroup(StudioStore& store, QWidget* parent = nullptr);

    // From the tree's Info.json; a missing or non-text value gives the development-build text, an empty one stays.
    static QString distributionNotice(const QString& resources);

private:
    QLayout* versionRow();
    void openLicenses();

    StudioStore& store_;
};
