#include "ui/window/page_factory.h"

#include "ui/window/page_placeholder.h"
#include "ui/window/page_title.h"

QWidget* createPage(StudioStore& store, AppPage page) {
    auto* widget = new PagePlaceholder(pageTitle(store, page));
    widget->setObjectName(QStringLiteral("page.") + AppPageInfo::rawValue(page));
    return widget;
}
