// Permission checks bind nobody when the tests run as root, as CI does: such a check runs as an ordinary user.
#pragma once

#include <QString>
#include <functional>
#include <string>

// Runs the check in a child process which, when the tests run as root, first gives the folder and everything in it
// to the user nobody (making the folders above it searchable) and then becomes nobody. Answers the check's
// complaint: empty when it had none, and a description of the child's end when it crashed.
std::string asUnprivileged(const QString& folder, const std::function<std::string()>& check);
