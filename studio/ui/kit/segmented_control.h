// A row of segments of which one, or none, is selected (the checked one). The user's choice is announced and shown at once; the
// program sets the selection silently, -1 showing none.
#pragma once

#include <QStringList>
#include <QWidget>
#include <vector>

class QAbstractButton;

class SegmentedControl : public QWidget {
    Q_OBJECT

public:
    explicit SegmentedControl(QWidget* parent = nullptr);

    // Titles shown verbatim; each segment's accessible name is its title. Clears the selection.
    void setItems(const QStringList& titles);
    int count() const { return int(segments_.size()); }
    QAbstractButton* segment(int index) const { return segments_.at(size_t(index)); }

    int selectedIndex() const { return selected_; }
    void setSelectedIndex(int index);

signals:
    void activated(int index);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<QAbstractButton*> segments_;
    int selected_ = -1;
};
