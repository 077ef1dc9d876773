/*
 * Finds icon files by walking the installed themes' folders directly. file() tries the main theme
 * under every search path, then the fallback, and findIn() goes through the folders that the
 * theme's index.theme lists. Results are cached by icon name alone for the life of the program,
 * misses included, so install() has to run before the first file().
 */
#include "ui/kit/icon_theme.h"

#include <QFileInfo>
#include <QHash>
#include <QIcon>
#include <QSettings>
#include <QStringList>
#include <vector>

namespace {

struct IconFolder {
    QString path;
    int size = 0;
    bool scalable = false;
};

// The folders a theme's index lists, best first: scalable ones, then the larger sizes.
std::vector<IconFolder> folders(const QString& themeRoot) {
    const QSettings index(themeRoot + QStringLiteral("/index.theme"), QSettings::IniFormat);
    std::vector<IconFolder> found;
    for (const QString& dir : index.value(QStringLiteral("Icon Theme/Directories")).toStringList()) {
        // A folder without a Size entry counts as 0 and sorts behind the other bitmap folders.
        found.push_back({themeRoot + u'/' + dir, index.value(dir + QStringLiteral("/Size")).toInt(),
                         index.value(dir + QStringLiteral("/Type")).toString() == QStringLiteral("Scalable")});
    }
    // Stable, so folders that compare equal keep the order of the index.
    std::stable_sort(found.begin(), found.end(), [](const IconFolder& a, const IconFolder& b) {
        return a.scalable != b.scalable ? a.scalable : a.size > b.size;
    });
    return found;
}

QString findIn(const QString& themeRoot, const QString& iconName) {
    static QHash<QString, std::vector<IconFolder>> themes;
    if (!themes.contains(themeRoot)) themes.insert(themeRoot, folders(themeRoot));
    QString png;
    for (const IconFolder& folder : themes[themeRoot]) {
        const QString svg = folder.path + u'/' + iconName + QStringLiteral(".svg");
        // An SVG in any folder wins at once, while a PNG is only remembered: a 64-pixel PNG found
        // first still gives way to an SVG in a later folder.
        if (QFileInfo::exists(svg)) return svg;
        const QString bitmap = folder.path + u'/' + iconName + QStringLiteral(".png");
        if (png.isEmpty() && QFileInfo::exists(bitmap)) png = bitmap;
    }
    return png;
}

}  // namespace

namespace IconTheme {

void install() {
    QIcon::setThemeSearchPaths({QStringLiteral("/usr/share/icons")});
    QIcon::setThemeName(QStringLiteral("breeze"));
    QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
}

QString file(const QString& iconName) {
    static QHash<QString, QString> known;
    const auto cached = known.constFind(iconName);
    if (cached != known.constEnd()) return *cached;
    QString found;
    for (const QString& theme : {QIcon::themeName(), QIcon::fallbackThemeName()}) {
        for (const QString& base : QIcon::themeSearchPaths()) {
            // The first hit stays; the remaining rounds do nothing.
            if (found.isEmpty() && !theme.isEmpty()) found = findIn(base + u'/' + theme, iconName);
        }
    }
    known.insert(iconName, found);
    return found;
}

}  // namespace IconTheme
