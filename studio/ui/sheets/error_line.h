// The red line under a sheet's inputs that says why its last operation failed. It is hidden while there is no error,
// shows the text verbatim and lets it be selected and copied.
#pragma once

#include <QLabel>
#include <optional>

class StudioStore;

class ErrorLine : public QLabel {
    Q_OBJECT

public:
    explicit ErrorLine(QWidget* parent = nullptr);

    const std::optional<QString>& error() const { return error_; }
    void setError(std::optional<QString> error);

    // After an awaited store operation failed: the store's sentence moves here, so the root's alert does not show it
    // as well (no sentence clears the line), and the store's alert is cleared. The sheet's inputs stay as they were.
    void takeFailure(StudioStore& store);

private:
    std::optional<QString> error_;
};
