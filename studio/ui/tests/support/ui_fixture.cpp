#include "ui_fixture.h"

#include <QApplication>
#include <QFile>
#include <QFont>

#include "ui/kit/icon_theme.h"
#include "ui/kit/theme.h"

void ensureUiTestApplication() {
    if (QCoreApplication::instance()) return;
    prepareUiTestEnvironment();
    static int argc = 1;
    static char name[] = "ui_tests";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);  // lives until the process ends, after every test
    dressUiTestApplication();
}

void prepareUiTestEnvironment() {
    prepareStudioTestEnvironment();
    qputenv("FENNIMAR_UPDATE_URL", "http://127.0.0.1:9/update.json");
    // The user's desktop never answers a test: only a private bus started for the test is used.
    if (!qEnvironmentVariableIsSet("FENNIMAR_PRIVATE_BUS")) qunsetenv("DBUS_SESSION_BUS_ADDRESS");
}

void dressUiTestApplication() {
    // Fonts from Debian's Noto packages, whatever the machine's configuration prefers.
    QFont font;
    font.setFamilies({QStringLiteral("Noto Sans"), QStringLiteral("Noto Sans Myanmar"),
                      QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Color Emoji")});
    font.setPixelSize(13);
    QApplication::setFont(font);
    IconTheme::install();
    Theme::apply(ColorScheme::light);
}

UiFixture::UiFixture() { qputenv("FENNIMAR_LIBRARY", QFile::encodeName(libraryRoot())); }

void UiFixture::settle() {
    for (int turn = 0; turn < 3; ++turn) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}
