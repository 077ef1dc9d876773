// The localized title of a page, shown in the sidebar's rows and at the start of the top bar.
#pragma once

#include <QString>

#include "store/app_page.h"

class StudioStore;

QString pageTitle(const StudioStore& store, AppPage page);
