#include "ui/window/page_factory.h"

#include "ui/editor/studio_editor.h"
#include "ui/window/page_placeholder.h"
#include "ui/window/page_title.h"

QWidget* createPage(StudioStore& store, const ViewPlatform& platform, AppPage page) {
    if (page == AppPage::studio) return new StudioEditor(store, platform);
    auto* widget = new PagePlaceholder(pageTitle(store, page));
    widget->setObjectName(QStringLiteral("page.") + AppPageInfo::rawValue(page));
    return widget;
}
