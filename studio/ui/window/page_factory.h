// The page shown for each AppPage, built from the store alone whenever it is switched to.
#pragma once

#include "store/app_page.h"

class QWidget;
class StudioStore;

QWidget* createPage(StudioStore& store, AppPage page);
