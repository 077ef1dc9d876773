// Scripted stand-ins for the views' seams: they record what a view asks and answer as a test scripts them.
#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "ui/kit/view_platform.h"

// Answers from the front of the script, with the script empty with the alert's cancel button: ask() at once, open()
// once the event loop turns, as a real alert does, and not when the parent's window is gone by then.
class ScriptedDialogs : public Dialogs {
public:
    int ask(QWidget* parent, const Alert& alert) override;
    void open(QWidget* parent, const Alert& alert, std::function<void(int chosen)> done) override;

    std::deque<int> answers;
    std::vector<Alert> asked;
};

// Answers once the event loop turns, as a real panel does, from the front of the script; with the script empty,
// as cancelled. No answer reaches a parent that is gone by then.
class ScriptedFilePanels : public FilePanels {
public:
    void show(QWidget* parent, const FilePanelRequest& request,
              std::function<void(std::optional<QString>)> done) override;

    std::deque<std::optional<QString>> answers;
    std::vector<FilePanelRequest> requests;
};

struct FakeViews {
    std::shared_ptr<ScriptedDialogs> dialogs = std::make_shared<ScriptedDialogs>();
    std::shared_ptr<ScriptedFilePanels> filePanels = std::make_shared<ScriptedFilePanels>();

    ViewPlatform platform() const { return {dialogs, filePanels}; }
};
