/*
 * Builds the main window's pictures. Tool-bar buttons come from the desktop icon theme:
 * loadIconNames reads a built-in list that maps bar and button index to candidate theme names, and
 * restPicture takes the first name the theme can render, centred on a square of the bar's edge, or
 * else a numbered drawn tile. hoverPicture and pressedPicture then frame that rest picture.
 * restPicture and OptionIcons each read the name list once, on first use, and call useDesktopTheme
 * before any lookup. The background strip, the program icon, the bell and the arrows are drawn by
 * code on a clear, smooth canvas.
 */
#include "shell/Pictures.h"

#include "shell/StringTable.h"

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QLinearGradient>
#include <QMap>
#include <QPainter>
#include <QStandardPaths>
#include <QPainterPath>
#include <QTextStream>

namespace tv {

namespace {

// "small"/"large" → button index → icon names, best first.
QMap<QString, QMap<int, QStringList>> loadIconNames()
{
    // The ":/" file can only be opened once the resources are registered, so this comes before the
    // open.
    InitResources();
    QMap<QString, QMap<int, QStringList>> names;
    QFile f(QStringLiteral(":/toolbar-icons.txt"));
    // A missing list gives an empty map, so every button falls back to its drawn tile.
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return names;
    QTextStream in(&f);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        // Each line holds three space-separated fields, bar, index and names, e.g. "small 3 a|b"
        // gives names["small"][3] = {"a", "b"}. Lines with any other field count are skipped, a
        // non-numeric index becomes 0, and a repeated bar and index replaces the earlier entry.
        const QStringList parts = line.split(u' ', Qt::SkipEmptyParts);
        if (parts.size() != 3)
            continue;
        names[parts.at(0)][parts.at(1).toInt()] = parts.at(2).split(u'|', Qt::SkipEmptyParts);
    }
    return names;
}

void useDesktopTheme()
{
    // Search paths and theme are set on the first call only; later calls return at once.
    static bool done = false;
    if (done)
        return;
    done = true;
    // Some platforms (the headless one among them) name no icon folders:
    // look in the desktop's shared data folders too.
    QStringList paths = QIcon::themeSearchPaths();
    // Each desktop "icons" folder not yet listed is appended, so the platform's own paths are
    // still searched first.
    for (const QString &dir : QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"),
                                                         QStandardPaths::LocateDirectory)) {
        if (!paths.contains(dir))
            paths << dir;
    }
    QIcon::setThemeSearchPaths(paths);
    const QString theme = QIcon::themeName();
    // With no theme, or only the "hicolor" fallback theme, Adwaita is named so the icon names have
    // a full theme to resolve in.
    if (theme.isEmpty() || theme == QLatin1String("hicolor"))
        QIcon::setThemeName(QStringLiteral("Adwaita"));
}

// A picture of size drawn by draw on a clear canvas, with smooth edges.
template <typename Draw>
QPixmap smoothPicture(QSize size, Draw draw)
{
    QPixmap pm(size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
    return pm;
}

// A stand-in for a button the theme has no icon for: a tile with its number.
QPixmap drawnButton(int index, int edge)
{
    return smoothPicture(QSize(edge, edge), [&](QPainter &p) {
        // The hue steps 37 degrees per button and wraps at 360: index 0 gives 0, index 10 gives
        // 370 % 360 = 10. This keeps neighbouring tiles apart in colour.
        const QColor base = QColor::fromHsv((index * 37) % 360, 120, 200);
        p.setBrush(base);
        p.setPen(base.darker(140));
        // The 2.5 px inset keeps the outline inside the canvas.
        p.drawRoundedRect(QRectF(2.5, 2.5, edge - 5, edge - 5), edge / 6.0, edge / 6.0);
        QFont font = p.font();
        // For the small edge of 26 the digits are 11 px high; the tile shows the 1-based button
        // number.
        font.setPixelSize(edge / 2 - 2);
        font.setBold(true);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(QRect(0, 0, edge, edge), Qt::AlignCenter, QString::number(index + 1));
    });
}

QPixmap restPicture(ToolBarKind bar, int index, int edge)
{
    static const auto names = loadIconNames();
    useDesktopTheme();
    const QString key = bar == ToolBarKind::Small ? QStringLiteral("small") : QStringLiteral("large");
    // The icon leaves a margin on each side: 26 becomes 22 px on the small bar, and 52 becomes 44
    // px on the large one.
    const int inner = edge - (bar == ToolBarKind::Small ? 4 : 8);
    // Names are tried in list order. A name the theme lacks, or one that renders to nothing, moves
    // on to the next. When every name fails, or the index has no entry, the drawn tile is used.
    for (const QString &name : names.value(key).value(index)) {
        const QIcon icon = QIcon::fromTheme(name);
        if (icon.isNull())
            continue;
        // At a scale factor the icon comes with more pixels than its size:
        // it is placed by its size, on a picture as sharp as the screen.
        const qreal dpr = qApp->devicePixelRatio();
        const QPixmap iconPm = icon.pixmap(QSize(inner, inner), dpr);
        if (iconPm.isNull())
            continue;
        // The canvas has edge × dpr device pixels and carries dpr, e.g. 52 × 52 pixels shown as 26
        // × 26 at a factor of 2.
        QPixmap pm(QSize(edge, edge) * dpr);
        pm.setDevicePixelRatio(dpr);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        const QSizeF shown = iconPm.deviceIndependentSize();
        // The icon is centred by its logical size, so one the theme returns smaller than asked
        // still sits in the middle: a 22 px icon on 26 is offset by 2.
        p.drawPixmap(QPointF((edge - shown.width()) / 2, (edge - shown.height()) / 2), iconPm);
        return pm;
    }
    return drawnButton(index, edge);
}

// The hover look: the rest picture on a light raised face.
// A clear picture of the size and sharpness of rest.
QPixmap canvasLike(const QPixmap &rest)
{
    // Same pixel size and ratio as rest, so logical coordinates line up when rest is drawn on it.
    QPixmap pm(rest.size());
    pm.setDevicePixelRatio(rest.devicePixelRatio());
    pm.fill(Qt::transparent);
    return pm;
}

QRect shownRect(const QPixmap &pm)
{
    // The logical area less one pixel on the right and bottom, so edge lines drawn along it stay
    // inside: 26 px gives (0,0) to (25,25).
    return QRect(QPoint(0, 0), pm.deviceIndependentSize().toSize()).adjusted(0, 0, -1, -1);
}

QPixmap hoverPicture(const QPixmap &rest)
{
    QPixmap pm = canvasLike(rest);
    QPainter p(&pm);
    const QRect r = shownRect(pm);
    // Light translucent face under the picture, white top and left edges, grey bottom and right
    // edges: a raised look.
    p.fillRect(r, QColor(255, 255, 255, 90));
    p.drawPixmap(0, 0, rest);
    p.setPen(QColor(255, 255, 255));
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(QColor(80, 80, 80));
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
    return pm;
}

// The pressed look: the picture sunk by a pixel on a darker face.
QPixmap pressedPicture(const QPixmap &rest)
{
    QPixmap pm = canvasLike(rest);
    QPainter p(&pm);
    const QRect r = shownRect(pm);
    // A dark face, the picture shifted one pixel down and right, and the edge colours swapped so
    // the button looks sunk.
    p.fillRect(r, QColor(0, 0, 0, 60));
    p.drawPixmap(1, 1, rest);
    p.setPen(QColor(80, 80, 80));
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(QColor(255, 255, 255));
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
    return pm;
}

}  // namespace

ImageList ToolBarPictures(ToolBarKind bar, ButtonLook look)
{
    // Picture i belongs to button i. Each call renders every rest picture again, so the three
    // looks of a bar render its theme icons three times.
    const int count = bar == ToolBarKind::Small ? SmallToolBarButtons : LargeToolBarButtons;
    const int edge = bar == ToolBarKind::Small ? SmallToolBarEdge : LargeToolBarEdge;
    ImageList list;
    list.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QPixmap rest = restPicture(bar, i, edge);
        switch (look) {
        case ButtonLook::Rest: list.append(rest); break;
        case ButtonLook::Hover: list.append(hoverPicture(rest)); break;
        case ButtonLook::Pressed: list.append(pressedPicture(rest)); break;
        }
    }
    return list;
}

ImageList OptionIcons()
{
    // Indexes 0 to 7 under the "option" key. The assignment inside the test keeps the first name
    // that renders; if none does, a tile numbered i + 1 stands in.
    static const auto names = loadIconNames();
    useDesktopTheme();
    constexpr int edge = 27;
    ImageList list;
    for (int i = 0; i < 8; ++i) {
        QPixmap pm;
        for (const QString &name : names.value(QStringLiteral("option")).value(i)) {
            const QIcon icon = QIcon::fromTheme(name);
            if (!icon.isNull() && !(pm = icon.pixmap(edge, edge)).isNull())
                break;
        }
        list.append(pm.isNull() ? drawnButton(i, edge) : pm);
    }
    return list;
}

QPixmap DefaultBackground()
{
    // A fixed 1920 × 109 strip, darker at the top and lighter at the bottom.
    const int w = 1920, h = 109;
    QPixmap pm(w, h);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, h);
    sky.setColorAt(0.0, QColor(0x1f, 0x4e, 0x79));
    sky.setColorAt(1.0, QColor(0x9c, 0xc3, 0xe6));
    p.fillRect(pm.rect(), sky);
    // Soft bands across the strip.
    for (int i = 0; i < 5; ++i) {
        QPainterPath wave;
        // Band i starts at 35% + 14% × i of the height: 38.15 px for i = 0 and 99.19 px for i = 4.
        const double base = h * (0.35 + 0.14 * i);
        wave.moveTo(0, base);
        for (int x = 0; x <= w; x += 60)
            wave.quadTo(x + 30, base + ((x / 60 + i) % 2 ? 10 : -10), x + 60, base);
        wave.lineTo(w, h);
        wave.lineTo(0, h);
        wave.closeSubpath();
        // Opacity rises from 18 to 42, so the lower bands are whiter.
        p.fillPath(wave, QColor(255, 255, 255, 18 + 6 * i));
    }
    return pm;
}

namespace {

// One size of the program icon: a card with a tab, ruled lines and a
// telephone-red corner mark, readable on light and dark title bars.
QPixmap programIconPicture(int edge)
{
    return smoothPicture(QSize(edge, edge), [&](QPainter &p) {
        const qreal e = edge;
        // The pen is e / 24 wide but never under 1 px: 1 at 16, 2 at 48, about 5.3 at 128.
        const QPen outline(QColor(0x1f, 0x3a, 0x5f), std::max(1.0, e / 24));
        // The card behind, then the card in front with its index tab.
        p.setPen(outline);
        p.setBrush(QColor(0xc9, 0xd8, 0xea));
        p.drawRoundedRect(QRectF(e * 0.16, e * 0.10, e * 0.76, e * 0.58), e / 16, e / 16);
        QPainterPath front;
        front.addRoundedRect(QRectF(e * 0.06, e * 0.30, e * 0.80, e * 0.62), e / 16, e / 16);
        front.addRoundedRect(QRectF(e * 0.10, e * 0.22, e * 0.30, e * 0.14), e / 24, e / 24);
        p.setBrush(QColor(0xfd, 0xf6, 0xe3));
        // simplified() merges card and tab into one outline, so no line is drawn where the tab
        // meets the card.
        p.drawPath(front.simplified());
        // Ruled lines of the card.
        p.setPen(QPen(QColor(0x4a, 0x6f, 0x9c), std::max(1.0, e / 20)));
        for (int k = 0; k < 3; ++k) {
            const qreal y = e * (0.48 + 0.13 * k);
            // The third line stops at half width, the other two at 74%.
            p.drawLine(QPointF(e * 0.16, y), QPointF(e * (k == 2 ? 0.50 : 0.74), y));
        }
        // A round mark in the corner.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xc0, 0x39, 0x2b));
        p.drawEllipse(QRectF(e * 0.62, e * 0.68, e * 0.20, e * 0.20));
    });
}

}  // namespace

QIcon ProgramIcon()
{
    // Built once, on the first call, from six sizes; QIcon picks among them for the size asked.
    static const QIcon icon = [] {
        QIcon i;
        for (int edge : {16, 24, 32, 48, 64, 128})
            i.addPixmap(programIconPicture(edge));
        return i;
    }();
    return icon;
}

QPixmap ReminderPicture(int edge)
{
    return smoothPicture(QSize(edge, edge), [&](QPainter &p) {
        const qreal e = edge;
        p.setPen(QPen(QColor(0x3b, 0x2a, 0x00), std::max(1.0, e / 16)));
        p.setBrush(QColor(0xf2, 0xc0, 0x2e));
        QPainterPath bell;
        bell.moveTo(e * 0.18, e * 0.72);
        bell.cubicTo(e * 0.28, e * 0.62, e * 0.24, e * 0.20, e * 0.50, e * 0.18);
        bell.cubicTo(e * 0.76, e * 0.20, e * 0.72, e * 0.62, e * 0.82, e * 0.72);
        bell.closeSubpath();
        p.drawPath(bell);
        p.drawEllipse(QRectF(e * 0.42, e * 0.72, e * 0.16, e * 0.14));   // clapper
        p.drawEllipse(QRectF(e * 0.45, e * 0.10, e * 0.10, e * 0.09));   // handle
    });
}

QPixmap ArrowPicture(bool up, int width, int height)
{
    return smoothPicture(QSize(width, height), [&](QPainter &p) {
        p.setPen(QColor(60, 60, 60));
        p.setBrush(QColor(240, 240, 240));
        p.drawRoundedRect(QRectF(0.5, 0.5, width - 1, height - 1), 2, 2);
        QPolygonF arrow;
        // m is 30% of the height, e.g. for 20 px the arrow spans y 6 to 14, 3.5 px in from each
        // side; up puts the point at the top, down at the bottom.
        const double cx = width / 2.0, m = height * 0.3;
        if (up)
            arrow << QPointF(cx, m) << QPointF(width - 3.5, height - m) << QPointF(3.5, height - m);
        else
            arrow << QPointF(3.5, m) << QPointF(width - 3.5, m) << QPointF(cx, height - m);
        p.setBrush(QColor(30, 30, 30));
        p.drawPolygon(arrow);
    });
}

}  // namespace tv
