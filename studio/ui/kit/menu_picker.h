// A button that shows the chosen item and opens a menu of all of them, the chosen one checked. It may show no choice:
// then it shows its placeholder and no item is checked. The user's choice is announced and shown at once; the
// program sets the choice silently, -1 for none. A title too long for the button ends in "…" short of the menu's arrow,
// and its tooltip shows it whole.
#pragma once

#include <QPushButton>

class QActionGroup;
class QMenu;

class MenuPicker : public QPushButton {
    Q_OBJECT

public:
    explicit MenuPicker(QWidget* parent = nullptr);

    // Titles shown verbatim. Clears the choice.
    void setItems(const QStringList& titles);
    int count() const;
    void setPlaceholder(const QString& placeholder);

    int selectedIndex() const { return selected_; }
    void setSelectedIndex(int index);

    QMenu* itemMenu() const { return menu_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void activated(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showChoice();
    QString title() const;
    QString shownTitle() const;
    // The width the title may take: the label's room less the arrow and the gap before it.
    int titleRoom() const;

    QMenu* menu_;
    QActionGroup* group_;
    QStringList titles_;
    QString placeholder_;
    int selected_ = -1;
};
