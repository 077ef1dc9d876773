// The store catches every error of the layers below and shows its description.
#pragma once

#include <QString>
#include <functional>
#include <optional>

// Runs work; the description of what it threw, or nothing when it returned.
std::optional<QString> failureOf(const std::function<void()>& work);
