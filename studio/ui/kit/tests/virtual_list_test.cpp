/*
 * Runs a VirtualList of a thousand items in a real window and checks which widgets exist, where
 * they lie and how Tab moves through them. The fixture plays the list's owner: the list calls
 * widgets() with a range, and the fixture reuses, builds or deletes item widgets to match it. The
 * map of living widgets and the count of those built are what the tests read, along with the
 * scroll bar.
 */
#include "ui/kit/virtual_list.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <map>

#include "ui_fixture.h"

namespace {

constexpr std::size_t itemCount = 1000;

// Items alternately 40 and 100 high, each a widget holding one button, kept while within reach.
class VirtualListTest : public ::testing::Test, protected UiApplication {
protected:
    VirtualListTest() {
        auto* column = new QVBoxLayout(&window);
        column->addWidget(before);
        column->addWidget(list);
        window.resize(300, 500);
        std::vector<int> heights;
        for (std::size_t i = 0; i < itemCount; ++i) heights.push_back(height(i));
        list->setHeights(heights);
        window.show();
        // Key presses move the focus as a user's would only in an active window, and the events
        // must run for the layout to give the list its size.
        QApplication::setActiveWindow(&window);
        QApplication::processEvents();
    }

    static int height(std::size_t index) { return index % 2 ? 100 : 40; }

    // Widgets still in range move from made to kept, so whatever is left in made has gone out of
    // range and is deleted. An item that returns later is built anew.
    VirtualList::Placed widgets(std::size_t first, std::size_t last) {
        std::map<std::size_t, QWidget*> kept;
        VirtualList::Placed placed;
        for (std::size_t index = first; index < last; ++index) {
            const auto found = made.find(index);
            QWidget* widget = found != made.end() ? found->second : make(index);
            if (found != made.end()) made.erase(found);
            kept[index] = widget;
            placed.emplace_back(index, widget);
        }
        for (const auto& [index, widget] : made) delete widget;
        made = std::move(kept);
        return placed;
    }

    QWidget* make(std::size_t index) {
        ++built;
        auto* widget = new QWidget;
        auto* button = new QPushButton(QString::number(index), widget);
        button->setObjectName(QString::number(index));
        return widget;
    }

    // The item whose button has the focus.
    int focusedItem() const {
        const QWidget* focused = window.focusWidget();
        return focused && list->isAncestorOf(focused) ? focused->objectName().toInt() : -1;
    }

    // The geometry is relative to the viewport, so 0 is its upper edge. QRect::bottom() is the
    // last row inside the item, hence the strict comparison. The item must exist, or at() throws.
    bool inView(std::size_t index) const {
        const QRect shown = made.at(index)->geometry();
        return shown.top() >= 0 && shown.bottom() < list->viewport()->height();
    }

    QWidget window;
    QPushButton* before = new QPushButton(QStringLiteral("Before"));
    std::map<std::size_t, QWidget*> made;
    int built = 0;
    // Comes after made and built, which its callback uses. The layout makes the window the parent
    // of the list and the button, so both are deleted with it, and the placed items with the list.
    VirtualList* list = new VirtualList(QMargins(10, 12, 10, 14), 5,
                                        [this](std::size_t first, std::size_t last) { return widgets(first, last); });
};

TEST_F(VirtualListTest, OnlyTheItemsWithinReachExistAndTheRangeComesFromTheHeights) {
    const int viewport = list->viewport()->height();
    // 500 pairs of 40 and 100, 999 gaps of 5 and the margins 12 and 14 come to 75021.
    const int content = 12 + 500 * 140 + 5 * int(itemCount - 1) + 14;
    EXPECT_EQ(list->verticalScrollBar()->maximum(), content - viewport);
    EXPECT_LT(made.size(), 20u);
    EXPECT_EQ(made.begin()->first, 0u);
    EXPECT_EQ(made.at(0)->geometry(), QRect(10, 12, list->viewport()->width() - 20, 40));
    EXPECT_EQ(made.at(1)->geometry().top(), 12 + 40 + 5);

    const int before = built;
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    EXPECT_LT(built - before, 20);
    EXPECT_EQ(made.rbegin()->first, itemCount - 1);
    EXPECT_EQ(made.at(itemCount - 1)->geometry().bottom() + 1, viewport - 14);
    EXPECT_LT(made.size(), 20u);
    EXPECT_EQ(list->widgets().back(), made.at(itemCount - 1));

    // The bar stands at its end here. Three items need 12 + 3 * 50 + 2 * 5 + 14 = 186, less than
    // the viewport, so the position must fall back to 0.
    std::vector<int> shorter(3, 50);
    list->setHeights(shorter);
    EXPECT_EQ(list->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(made.size(), 3u);
    EXPECT_EQ(made.at(2)->geometry().top(), 12 + 2 * 55);
}

TEST_F(VirtualListTest, TabbingWalksTheItemsInOrderAndKeepsTheFocusedOneInView) {
    // An item takes 75 on average with its gap, so this lands near item 266, far from both ends of
    // the list.
    list->verticalScrollBar()->setValue(20000);
    QApplication::processEvents();
    const std::size_t start = made.begin()->first;
    made.at(start + 2)->findChild<QPushButton*>()->setFocus();
    for (std::size_t step = 1; step <= 30; ++step) {
        QTest::keyClick(window.focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(focusedItem(), int(start + 2 + step));
        EXPECT_TRUE(inView(start + 2 + step)) << step;
    }
    // Forty steps back from start + 32 end at start - 8, above the first item that existed at the
    // outset, so items must be brought in upwards too.
    for (std::size_t step = 1; step <= 40; ++step) {
        QTest::keyClick(window.focusWidget(), Qt::Key_Backtab);
        ASSERT_EQ(focusedItem(), int(start + 32 - step));
        EXPECT_TRUE(inView(start + 32 - step)) << step;
    }
}

}  // namespace
