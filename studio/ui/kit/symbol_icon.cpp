/*
 * Turns a symbol name into an icon or a pixmap by finding its artwork file, drawing it at the
 * exact pixel size and flooding it with one colour. Icons go through SymbolIconEngine, which keeps
 * the file found at creation but works out the tint at each draw; symbolPixmap() takes a finished
 * colour instead. Both end in render(), which shares its results through QPixmapCache, so a
 * repaint with the same file, colour and pixel size does not draw the artwork again.
 */
#include "ui/kit/symbol_icon.h"

#include <QGuiApplication>
#include <QIconEngine>
#include <QImage>
#include <QLoggingCategory>
#include <QPainter>
#include <QPixmapCache>
#include <QSet>
#include <QSvgRenderer>
#include <variant>

#include "ui/kit/icon_theme.h"
#include "ui/kit/symbols.h"

namespace {

Q_LOGGING_CATEGORY(lcSymbols, "fennimar.symbols")

// Artwork fitted into the image with its aspect kept, centred.
void drawArtwork(QPainter& painter, const QString& file, const QRectF& box) {
    if (file.endsWith(QStringLiteral(".svg"))) {
        QSvgRenderer renderer(file);
        QSizeF size = renderer.viewBoxF().size();
        // Without a usable view box there is no aspect to keep, so the renderer's default size
        // supplies it.
        if (size.isEmpty()) size = renderer.defaultSize();
        // Scaling grows as well as shrinks: a 20 by 10 drawing in a 32 by 32 box becomes 32 by 16,
        // with 8 pixels left above and below.
        size.scale(box.size(), Qt::KeepAspectRatio);
        renderer.render(&painter, QRectF(box.center() - QPointF(size.width(), size.height()) / 2, size));
        return;
    }
    const QImage image(file);
    QSizeF size = image.size();
    size.scale(box.size(), Qt::KeepAspectRatio);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(box.center() - QPointF(size.width(), size.height()) / 2, size), image);
}

// An invalid tint keeps the artwork's own colours.
QPixmap render(const QString& file, QSize pixels, QColor tint, qreal ratio) {
    // Everything that changes the pixels must be part of the key, or one symbol's picture would be
    // returned for another. The tint counts with its alpha, so a dimmed icon has an entry of its
    // own. The ratio is left out because it changes only how large the pixels are shown.
    const QString key = QStringLiteral("symbol:%1:%2:%3x%4").arg(file).arg(tint.isValid() ? tint.rgba() : 0u)
                            .arg(pixels.width()).arg(pixels.height());
    QPixmap cached;
    if (!QPixmapCache::find(key, &cached)) {
        QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, and the tint below relies on the area around the
        // artwork having zero alpha.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        drawArtwork(painter, file, QRectF(QPointF(0, 0), QSizeF(pixels)));
        if (tint.isValid()) {
            // SourceIn takes the colour from the tint and multiplies its alpha by the artwork's,
            // so the shape and its smooth edges survive while the original colours go.
            painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
            painter.fillRect(image.rect(), tint);
        }
        painter.end();
        cached = QPixmap::fromImage(image);
        QPixmapCache::insert(key, cached);
    }
    // Set on the local copy after the lookup, so one entry serves several ratios: size 16 at ratio
    // 2 and size 32 at ratio 1 both use the 32 by 32 pixmap.
    cached.setDevicePixelRatio(ratio);
    return cached;
}

// A palette role, a named colour, or none for the artwork's own colours.
using Tint = std::variant<std::monostate, QPalette::ColorRole, ThemeColor>;

QColor tintNow(const Tint& tint, QIcon::Mode mode) {
    const QPalette palette = QGuiApplication::palette();
    if (const auto* role = std::get_if<QPalette::ColorRole>(&tint)) {
        return palette.color(mode == QIcon::Disabled ? QPalette::Disabled : QPalette::Active, *role);
    }
    if (const auto* named = std::get_if<ThemeColor>(&tint)) {
        QColor color = named->ink(schemeOf(palette));
        // A named colour has no disabled variant as a palette role does, so the disabled look
        // comes from lowering its alpha.
        if (mode == QIcon::Disabled) color.setAlphaF(color.alphaF() * 0.4f);
        return color;
    }
    // The invalid colour tells render() to skip the tinting step.
    return {};
}

class SymbolIconEngine : public QIconEngine {
public:
    SymbolIconEngine(QString file, Tint tint) : file_(std::move(file)), tint_(std::move(tint)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        // Drawing at the device's own ratio keeps the icon sharp on a high-density screen.
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        painter->drawPixmap(rect, scaledPixmap(rect.size(), mode, state, ratio));
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal scale) override {
        return render(file_, (QSizeF(size) * scale).toSize(), tintNow(tint_, mode), scale);
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    // QIcon clones its engine when a shared icon has to be detached, so the copy needs the same
    // file and tint.
    QIconEngine* clone() const override { return new SymbolIconEngine(file_, tint_); }
    QString key() const override { return QStringLiteral("fennimar.symbol"); }

private:
    QString file_;
    Tint tint_;
};

// A drawing of the project's own wins over a theme icon. An empty result means that neither source
// gave a file, and the set of warned names keeps repeated paints from filling the log.
QString artwork(const QString& symbol) {
    const QString drawn = Symbols::drawing(symbol);
    if (!drawn.isEmpty()) return drawn;
    const QString icon = Symbols::themeIcon(symbol);
    const QString file = icon.isEmpty() ? QString() : IconTheme::file(icon);
    if (file.isEmpty()) {
        static QSet<QString> warned;
        if (!warned.contains(symbol)) {
            warned.insert(symbol);
            qCWarning(lcSymbols, "No icon for the symbol \"%s\"", qUtf8Printable(symbol));
        }
    }
    return file;
}

QIcon tintedIcon(const QString& symbol, Tint tint) {
    const QString file = artwork(symbol);
    // QIcon takes ownership of the engine. A missing file gives a null icon rather than an engine
    // with nothing to draw.
    return file.isEmpty() ? QIcon() : QIcon(new SymbolIconEngine(file, std::move(tint)));
}

}  // namespace

QIcon symbolIcon(const QString& symbol, QPalette::ColorRole role) { return tintedIcon(symbol, role); }

QIcon symbolIcon(const QString& symbol, const ThemeColor& tint) { return tintedIcon(symbol, tint); }

QPixmap symbolPixmap(const QString& symbol, int size, const QColor& tint, qreal devicePixelRatio) {
    const QString file = artwork(symbol);
    if (file.isEmpty()) return {};
    return render(file, (QSizeF(size, size) * devicePixelRatio).toSize(), tint, devicePixelRatio);
}

QIcon appIcon() { return QIcon(new SymbolIconEngine(Symbols::appIconFile, std::monostate())); }
