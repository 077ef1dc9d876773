// The menu bar's commands. Each is always enabled and a single call on the store; where the store cannot act it
// refuses with its own alert. Their keys work from either window, and no other widget binds them.
#pragma once

#include <functional>

class QMenuBar;
class StudioStore;

struct MenuCommands {
    std::function<void()> showSettings;
    std::function<void()> quit;
    std::function<void()> about;
};

void installStudioMenus(QMenuBar& bar, StudioStore& store, const MenuCommands& commands);
