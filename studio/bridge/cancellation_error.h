// The error a cancelled job ends with. It is not a failure: the job runner tells the two apart by its type
// (or by JobControl::isCancelled) and shows no alert for it.
#pragma once

#include <exception>

class CancellationError : public std::exception {
public:
    const char* what() const noexcept override { return "The operation was cancelled."; }
};
