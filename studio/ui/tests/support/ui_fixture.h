// The environment every view test runs in: the store tests' private HOME, XDG and runtime folders, the update feed
// on a loopback address where nothing answers, no session bus but a private one, and a QApplication with pinned
// fonts, the icon themes and the light theme, all offscreen.
#pragma once

#include "store_fixture.h"

// Once per process, before the first store or widget.
void ensureUiTestApplication();
// Its two halves, for a program that makes its own application object: the environment before it, and the fonts,
// icon themes and light theme after it.
void prepareUiTestEnvironment();
void dressUiTestApplication();

struct UiApplication {
    UiApplication() { ensureUiTestApplication(); }
};

// A base listed first is built first: the QApplication exists before the store fixture would make a plain one.
// FENNIMAR_LIBRARY names the fixture's library, for code that opens the library itself.
class UiFixture : protected UiApplication, public StoreFixture {
protected:
    UiFixture();

    // Lets queued refreshes, deferred deletions and the store's coalesced announcement run.
    static void settle();
};
