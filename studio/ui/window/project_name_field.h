// The selected project's name in the top bar, renamed as the user types. While it has the focus the field keeps its
// own text: the store trims what it stores, and writing that back would swallow the space just typed. On losing
// the focus it shows the stored name again, so a field left empty shows the name that was kept. A name wider than the
// field ends in "…" while it is not being edited, with the whole name in the tooltip.
#pragma once

#include <QLineEdit>
#include <QUuid>

class StudioStore;
struct VoiceProject;

class ProjectNameField : public QLineEdit {
    Q_OBJECT

public:
    explicit ProjectNameField(StudioStore& store, QWidget* parent = nullptr);

    // The project the bar is drawn for; its name replaces the text unless the user is typing in it.
    void showProject(const VoiceProject& project);
    // The name as the field draws it while not being edited.
    QString shownText() const;

protected:
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void display(const QString& name);
    QString elided() const;
    QRect textRect() const;
    void updateToolTip();

    StudioStore& store_;
    QUuid project_;
};
