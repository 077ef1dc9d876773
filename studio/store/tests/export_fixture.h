// A library whose takes are short tones written by the test, a folder outside it for exported files, and a look
// at what the exports wrote, read back with libavformat.
#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "editing_fixture.h"
#include "media_probe.h"

QByteArray fileBytes(const QString& path);
// Every entry of the folder, hidden ones included, sorted.
QStringList entries(const QString& folder);
// The store's exporting flag at each of its changes from now on.
std::shared_ptr<std::vector<bool>> watchExporting(StudioStore& store);

class ExportFixture : public EditingFixture {
protected:
    ExportFixture();

    // A take of a 440 Hz tone lasting seconds, in a 48 kHz mono WAV at Jobs/<take id>/take.wav.
    AudioTake toneTake(double seconds, const QString& text = QStringLiteral("Take text.")) const;
    // One selected project "Story" with a segment per name; a segment gets a selected tone take of that length
    // when one is given, and the text "<name> text.".
    Workspace story(const std::vector<std::pair<QString, std::optional<double>>>& segments) const;
    // A folder for exported files, outside the library.
    QString out(const QString& name = {}) const;
    // The export folder as it is at the start: empty.
    void emptyOut() const;

    template <typename T>
    static T await(QFuture<T> future) {
        EXPECT_TRUE(waitUntil([&] { return future.isFinished(); }, 60000));
        return future.result();
    }
};
