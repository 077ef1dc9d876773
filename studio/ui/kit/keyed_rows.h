// The rows of a list, one per item and keyed by the item's id, updated in place. Showing a new list of items keeps the
// row of every id that stays untouched while its item is unchanged, hands a changed item to its row (building the
// row anew only when it cannot take the item in place), builds rows for new ids and deletes the rows of ids gone.
// Where the rows stand is the caller's: it gets them back in the items' order.
#pragma once

#include <QHash>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <utility>
#include <vector>

template <typename Key, typename Item, typename Row>
class KeyedRows {
public:
    struct Recipe {
        std::function<Key(const Item&)> key;
        std::function<Row*(const Item&)> make;
        // Shows a changed item on its row; false when the row cannot take it and is built anew.
        std::function<bool(Row&, const Item&)> update = [](Row&, const Item&) { return false; };
    };

    explicit KeyedRows(Recipe recipe) : recipe_(std::move(recipe)) {}

    std::vector<Row*> show(const std::vector<Item>& items) {
        QHash<Slot, Shown> kept;
        QHash<Key, int> seen;
        std::vector<Row*> rows;
        rows.reserve(items.size());
        for (const Item& item : items) {
            const Key key = recipe_.key(item);
            // A damaged workspace may repeat an id: each repetition gets a row of its own.
            const Slot slot{key, seen[key]++};
            Shown shown = shown_.take(slot);
            if (!shown.row) {
                shown = {item, recipe_.make(item)};
            } else if (!(shown.item == item)) {
                if (!recipe_.update(*shown.row, item)) {
                    discard(shown.row);
                    shown.row = recipe_.make(item);
                }
                shown.item = item;
            }
            rows.push_back(shown.row);
            kept.insert(slot, std::move(shown));
        }
        for (const Shown& gone : std::as_const(shown_)) discard(gone.row);
        shown_ = std::move(kept);
        return rows;
    }

    // The row showing the first item of that id, if it has one.
    Row* row(const Key& key) const { return shown_.value(Slot{key, 0}).row; }

private:
    using Slot = std::pair<Key, int>;
    struct Shown {
        Item item;
        QPointer<Row> row;
    };

    // The row may be running the handler that brought the change: it goes once the event loop turns. Hidden, it
    // takes no room meanwhile; taking it out of the window now would walk the window's whole focus chain.
    static void discard(Row* row) {
        if (!row) return;
        row->hide();
        row->deleteLater();
    }

    Recipe recipe_;
    QHash<Slot, Shown> shown_;
};
