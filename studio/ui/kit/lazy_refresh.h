// A view's refresh as the store's signals ask for it, held back while the view is off screen and run as it is shown
// again. request() runs it once the event loop turns, however often it was asked for in the meantime; now() runs it
// at once for a signal that is coalesced already.
#pragma once

#include <QObject>
#include <functional>

class QWidget;

class LazyRefresh : public QObject {
    Q_OBJECT

public:
    enum class Hold {
        whileHidden,
        // For a view that hides itself in its refresh: only an ancestor hiding it holds it back.
        whileAncestorHides,
    };

    LazyRefresh(QWidget& view, Hold hold, std::function<void()> refresh);

    void request();
    void now();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool held() const;
    void run();

    QWidget& view_;
    Hold hold_;
    std::function<void()> refresh_;
    bool stale_ = false;
    bool queued_ = false;
};
