/*
 * Answers where a symbol's artwork comes from, using two fixed lists: a hash from symbol names to
 * theme icon names, and a list of names that have an SVG among the resources. A caller asks
 * drawing() and themeIcon() for the same name and uses whichever is not empty; a name in neither
 * list gives two empty strings. names() joins both lists. A new symbol therefore needs an entry in
 * one of them, and a drawn one also needs its resource file.
 */
#include "ui/kit/symbols.h"

#include <QHash>

namespace {

// Symbol names, and the icon names of the themes they map to. Where the themes have no such picture the nearest
// meaning stands in (a briefcase is a newspaper, a memory chip a flash card).
const QHash<QString, QString>& themeTable() {
    // Built on the first call and then shared by reference, so lookups do not rebuild it. Keys
    // must be unique, as a later entry would replace an earlier one, but values may repeat:
    // "film", "film.fill" and "play.rectangle.fill" all lead to the same video icon. Filled and
    // outlined names often share an icon too, so switching between such a pair does not change the
    // picture.
    static const QHash<QString, QString> table{
        {"arrow.clockwise.circle.fill", "view-refresh-symbolic"},
        {"arrow.down", "go-down-symbolic"},
        {"arrow.up", "go-up-symbolic"},
        {"arrow.right", "go-next-symbolic"},
        {"arrow.triangle.2.circlepath", "emblem-synchronizing-symbolic"},
        {"arrow.up.circle.fill", "software-update-available-symbolic"},
        {"arrow.uturn.backward", "edit-undo-symbolic"},
        {"flame.fill", "power-profile-performance-symbolic"},
        {"book.fill", "accessories-dictionary-symbolic"},
        {"character.book.closed.fill", "accessories-dictionary-symbolic"},
        {"briefcase.fill", "view-pim-news"},
        {"captions.bubble", "media-view-subtitles-symbolic"},
        {"captions.bubble.fill", "media-view-subtitles-symbolic"},
        {"checkmark", "object-select-symbolic"},
        {"checkmark.circle", "emblem-ok-symbolic"},
        {"checkmark.circle.fill", "emblem-ok-symbolic"},
        {"checkmark.shield.fill", "security-high-symbolic"},
        {"chevron.down", "pan-down-symbolic"},
        {"chevron.left", "pan-start-symbolic"},
        {"chevron.right", "pan-end-symbolic"},
        {"circle", "radio-symbolic"},
        {"circle.righthalf.filled", "contrast"},
        {"clock", "appointment-soon-symbolic"},
        {"clock.fill", "appointment-soon-symbolic"},
        {"clock.arrow.circlepath", "document-open-recent-symbolic"},
        {"cpu", "computer-symbolic"},
        {"cube.box.fill", "package-x-generic-symbolic"},
        {"doc.badge.plus", "document-new-symbolic"},
        {"doc.on.doc", "edit-copy-symbolic"},
        {"ellipsis.circle", "view-more-horizontal-symbolic"},
        {"exclamationmark.circle", "emblem-important-symbolic"},
        {"exclamationmark.circle.fill", "emblem-important-symbolic"},
        {"exclamationmark.triangle", "dialog-warning-symbolic"},
        {"exclamationmark.triangle.fill", "dialog-warning-symbolic"},
        {"externaldrive.badge.checkmark", "drive-harddisk-symbolic"},
        {"film", "video-x-generic-symbolic"},
        {"film.fill", "video-x-generic-symbolic"},
        {"play.rectangle.fill", "video-x-generic-symbolic"},
        {"folder", "folder-symbolic"},
        {"gearshape", "emblem-system-symbolic"},
        {"globe.badge.chevron.backward", "preferences-desktop-locale-symbolic"},
        {"headphones", "audio-headphones-symbolic"},
        {"info.circle", "help-about-symbolic"},
        {"info.circle.fill", "help-about-symbolic"},
        {"list.bullet", "view-list-symbolic"},
        {"lock", "changes-prevent-symbolic"},
        {"lock.shield", "channel-secure-symbolic"},
        {"magnifyingglass", "edit-find-symbolic"},
        {"memorychip", "media-flash-symbolic"},
        {"mic", "audio-input-microphone-symbolic"},
        {"mic.fill", "audio-input-microphone-symbolic"},
        {"mic.circle", "audio-input-microphone-symbolic"},
        {"mic.badge.plus", "audio-input-microphone-symbolic"},
        {"moon.fill", "weather-clear-night-symbolic"},
        {"moon.stars.fill", "weather-clear-night-symbolic"},
        {"music.note", "audio-x-generic-symbolic"},
        {"pause", "media-playback-pause-symbolic"},
        {"pause.fill", "media-playback-pause-symbolic"},
        {"person.2.wave.2", "system-users-symbolic"},
        {"person.wave.2", "avatar-default-symbolic"},
        {"person.wave.2.fill", "avatar-default-symbolic"},
        {"person.crop.circle.badge.checkmark", "avatar-default-symbolic"},
        {"play", "media-playback-start-symbolic"},
        {"play.fill", "media-playback-start-symbolic"},
        {"plus", "list-add-symbolic"},
        {"plus.circle", "list-add-symbolic"},
        {"plus.square.on.square", "edit-duplicate"},
        {"record.circle", "media-record-symbolic"},
        {"scissors", "edit-cut-symbolic"},
        {"slider.horizontal.3", "view-media-equalizer"},
        {"sparkles", "tools-wizard"},
        {"sparkles.rectangle.stack", "tools-wizard"},
        {"sparkles.rectangle.stack.fill", "tools-wizard"},
        {"sparkles.tv", "tools-wizard"},
        {"speaker.wave.3.fill", "audio-volume-high-symbolic"},
        {"square.and.arrow.up", "document-export"},
        {"square.stack", "edit-select-all-symbolic"},
        {"star", "non-starred-symbolic"},
        {"star.fill", "starred-symbolic"},
        {"stop.fill", "media-playback-stop-symbolic"},
        {"sun.max.fill", "weather-clear-symbolic"},
        {"theatermasks.fill", "face-surprise-symbolic"},
        {"trash", "user-trash-symbolic"},
        {"xmark", "window-close-symbolic"},
        {"xmark.circle.fill", "edit-clear-symbolic"},
    };
    return table;
}

// Drawn here where the themes have none, or only look-alikes: their three power-profile gauges could not tell the
// performance presets apart at a glance.
const QStringList& drawnSymbols() {
    // Each name doubles as the base name of its SVG, so renaming one here means renaming the
    // resource as well. Keep these names out of the theme table: names() would list a shared name
    // twice.
    static const QStringList drawn{"waveform", "waveform.circle.fill", "rectangle.ratio.16.to.9", "rectangle.portrait",
                                   "square", "leaf.fill", "scalemass.fill", "bolt.fill"};
    return drawn;
}

}  // namespace

namespace Symbols {

// QHash returns its keys in no particular order, so callers that need a stable list have to sort
// it. The drawn names follow at the end in the order written above.
QStringList names() { return themeTable().keys() + drawnSymbols(); }

// value() returns an empty string for a missing key and, unlike the non-const operator[], adds
// nothing to the table.
QString themeIcon(const QString& symbol) { return themeTable().value(symbol); }

// The whole name has to match, case included: "leaf.fill" gives ":/symbols/leaf.fill.svg", while
// "leaf" gives an empty string. The path is built from the name alone, without checking that the
// resource exists.
QString drawing(const QString& symbol) {
    return drawnSymbols().contains(symbol) ? QStringLiteral(":/symbols/%1.svg").arg(symbol) : QString();
}

}  // namespace Symbols
