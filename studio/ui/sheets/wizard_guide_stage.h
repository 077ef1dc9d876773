// The first stage of the voice-cloning wizard: what makes a good reference, the duration guide and three tips.
#pragma once

#include <QWidget>

class WizardGuideStage : public QWidget {
    Q_OBJECT

public:
    explicit WizardGuideStage(QWidget* parent = nullptr);

    // One tip: a brand-coloured check beside its title and, under it, the detail.
    static QWidget* bullet(const QString& title, const QString& detail);
};
