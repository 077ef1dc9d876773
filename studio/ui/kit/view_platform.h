// The seams of the views, beside the store's StudioPlatform: blocking questions and file panels.
#pragma once

#include <memory>

#include "ui/kit/dialogs.h"
#include "ui/kit/file_panels.h"

struct ViewPlatform {
    std::shared_ptr<Dialogs> dialogs;
    std::shared_ptr<FilePanels> filePanels;

    static ViewPlatform host() { return {Dialogs::host(), FilePanels::host()}; }
};
