#include "store/failure.h"

#include <exception>

std::optional<QString> failureOf(const std::function<void()>& work) {
    try {
        work();
        return std::nullopt;
    } catch (const std::exception& error) {
        // The studio's own errors carry their sentence as UTF-8; system errors name the path and the reason.
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("An unknown error occurred.");
    }
}
