// Saves the workspace of the library at its argument until it is killed. Each round gives the workspace the round's
// number as its language and asks for an immediate save; every third round it waits for the writes and prints the
// number of the last round written. It runs in the environment the test prepared for itself.
#include <QCoreApplication>
#include <cstdio>

#include "store/studio_store.h"
#include "store_fakes.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    QCoreApplication application(argc, argv);
    const FakePlatform fakes;
    StudioStore store(LocalLibrary(QString::fromLocal8Bit(argv[1])), EngineAssets(QString()), fakes.platform());
    if (store.readOnly()) return 1;
    for (qint64 round = 1;; ++round) {
        store.editWorkspace([&](Workspace& w) { w.language = QString::number(round); });
        store.save(true);
        if (round % 3 != 0) continue;
        store.waitForSaves();
        if (store.alert()) return 1;
        std::printf("%lld\n", static_cast<long long>(round));
        std::fflush(stdout);
    }
}
