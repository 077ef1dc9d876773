// The page shown for each AppPage, built from the store and the views' seams whenever it is switched to.
#pragma once

#include "store/app_page.h"
#include "ui/kit/view_platform.h"

class QWidget;
class StudioStore;

QWidget* createPage(StudioStore& store, const ViewPlatform& platform, AppPage page);
