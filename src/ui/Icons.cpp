/*
 * Turns a picture key into an icon and remembers the result. A lookup goes to the cache first,
 * then to the key's table entry, whose desktop theme names are tried in order; if none gives a
 * picture, the entry's draw function paints one. The theme search is set up once, just before the
 * first theme lookup. Toolbar and tab keys have separate tables and caches, and a statement status
 * is translated to a tab key. The caches are plain statics without a lock and hold pixmaps, so the
 * calls belong on the GUI thread once the application object exists.
 */
#include "ui/Icons.h"

#include "parsing/ScriptSplitter.h"

#include <QDir>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStandardPaths>
#include <functional>

namespace cvls {

// Adds to the search paths and fills in missing theme names, leaving a real theme chosen by the
// desktop in place. Only the first call does anything, so a theme setting changed later is not
// overridden.
void EnsureIconTheme()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    QStringList paths = QIcon::themeSearchPaths();
    for (const QString &dir :
         QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"),
                                   QStandardPaths::LocateDirectory)) {
        if (!paths.contains(dir))
            paths.append(dir);
    }
    // Added even when the standard data locations did not report it, but not twice.
    if (!paths.contains(QStringLiteral("/usr/share/icons")))
        paths.append(QStringLiteral("/usr/share/icons"));
    QIcon::setThemeSearchPaths(paths);
    // "hicolor" is the base theme that others fall back on and rarely holds the standard action
    // pictures, so it is treated like no theme at all.
    if (QIcon::themeName().isEmpty() || QIcon::themeName() == QStringLiteral("hicolor"))
        QIcon::setThemeName(QStringLiteral("Adwaita"));
    // Consulted by Qt when the current theme lacks a picture; a fallback already set is kept.
    if (QIcon::fallbackThemeName().isEmpty())
        QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
}

namespace {

using Draw = std::function<void(QPainter &)>;

// Paints the picture at three sizes, so Qt need not stretch a single one. Draw functions work on a
// 16 by 16 grid whatever the real size.
QIcon drawn(const Draw &draw)
{
    QIcon icon;
    for (int size : {16, 24, 32}) {
        QPixmap pm(size, size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        // At 24 pixels the factor is 1.5, so a point at 8 lands on pixel 12; at 32 it lands on 16.
        p.scale(size / 16.0, size / 16.0);
        draw(p);
        // Painting must end before the pixmap is handed to the icon, as the painter still holds it
        // until then.
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

void drawCheck(QPainter &p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x2e, 0x9e, 0x44));
    p.drawEllipse(QRectF(1, 1, 14, 14));
    p.setPen(QPen(Qt::white, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF({QPointF(4.5, 8.2), QPointF(7, 10.8), QPointF(11.5, 5.2)}));
}

void drawError(QPainter &p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xcc, 0x22, 0x22));
    p.drawEllipse(QRectF(1, 1, 14, 14));
    p.setPen(QPen(Qt::white, 2.0, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(5.5, 5.5), QPointF(10.5, 10.5));
    p.drawLine(QPointF(10.5, 5.5), QPointF(5.5, 10.5));
}

// Half coordinates put a one-unit pen on whole pixels at size 16: the left edge at 1.5 covers 1 to
// 2. The header band therefore starts at 2, inside the frame, and the grid lines come after it so
// that they stay visible across it.
void drawGrid(QPainter &p)
{
    p.setPen(QPen(QColor(0x3a, 0x5f, 0x9f), 1.0));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(1.5, 2.5, 13, 11));
    p.fillRect(QRectF(2, 3, 12, 3), QColor(0x9c, 0xb8, 0xe0));
    for (double y : {6.0, 9.5})
        p.drawLine(QPointF(1.5, y), QPointF(14.5, y));
    for (double x : {6.0, 10.5})
        p.drawLine(QPointF(x, 2.5), QPointF(x, 13.5));
}

// The base for the other page pictures. The border leaves 3 to 13 across and 2 to 14 down free,
// which is the space that callers fill. It leaves its own pen and a white brush set on the
// painter.
void drawPage(QPainter &p)
{
    p.setPen(QPen(QColor(0x55, 0x57, 0x53), 1.0));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(2.5, 1.5, 11, 13));
}

void drawParse(QPainter &p)
{
    // A page cut into pieces.
    // Lines on pixel centres, so they stay crisp at 16 pixels.
    drawPage(p);
    p.setPen(QPen(QColor(0x34, 0x65, 0xa4), 1.0));
    for (double y : {4.5, 6.5, 10.5, 12.5})
        p.drawLine(QPointF(4.5, y), QPointF(11.5, y));
    p.setPen(QPen(QColor(0xcc, 0x00, 0x00), 1.0, Qt::CustomDashLine));
    // The painter's pen cannot be changed in place, so a copy gets the pattern and is set again.
    // Pattern lengths count in pen widths: two on, one off.
    QPen cut = p.pen();
    cut.setDashPattern({2, 1});
    p.setPen(cut);
    p.drawLine(QPointF(0.5, 8.5), QPointF(15.5, 8.5));
}

void drawSql(QPainter &p)
{
    // A page headed "SQL" over lines of text.
    drawPage(p);
    p.fillRect(QRectF(3, 2, 10, 6), QColor(0x34, 0x65, 0xa4));
    QFont f(QStringLiteral("DejaVu Sans Condensed"));
    // Measured in grid units, so the text grows with the icon: 6 pixels at size 16, 12 at size 32.
    f.setPixelSize(6);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(3, 2, 10, 6), Qt::AlignCenter, QStringLiteral("SQL"));
    p.setPen(QPen(QColor(0x55, 0x57, 0x53), 1.0));
    for (double y : {10.5, 12.5})
        p.drawLine(QPointF(4.5, y), QPointF(11.5, y));
}

void drawMsg(QPainter &p)
{
    QPainterPath bubble;
    bubble.addRoundedRect(QRectF(1.5, 2.5, 13, 9), 2, 2);
    bubble.moveTo(4, 11.5);
    bubble.lineTo(4, 14.5);
    bubble.lineTo(7.5, 11.5);
    p.setPen(QPen(QColor(0x8f, 0x59, 0x02), 1.0));
    p.setBrush(QColor(0xfc, 0xe9, 0x4f));
    // Merges the bubble and its tail into one outline; otherwise the bubble's lower edge would be
    // drawn across the top of the tail.
    p.drawPath(bubble.simplified());
    p.setPen(QPen(QColor(0x8f, 0x59, 0x02), 1.0));
    for (double y : {5.5, 8.5})
        p.drawLine(QPointF(4, y), QPointF(12, y));
}

void drawHide(QPainter &p)
{
    // A window whose lower pane is folded away.
    p.setPen(QPen(QColor(0x55, 0x57, 0x53), 1.0));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(1.5, 1.5, 13, 13));
    p.fillRect(QRectF(2, 2, 12, 2.5), QColor(0x88, 0x8a, 0x85));
    p.setPen(QPen(QColor(0x34, 0x65, 0xa4), 1.0, Qt::DashLine));
    p.drawLine(QPointF(2, 10), QPointF(14, 10));
    p.setPen(QPen(QColor(0x34, 0x65, 0xa4), 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF({QPointF(5.5, 11.5), QPointF(8, 13.5), QPointF(10.5, 11.5)}));
}

void drawRun(QPainter &p)
{
    p.setPen(QPen(QColor(0x1d, 0x6e, 0x2c), 1.0));
    p.setBrush(QColor(0x4e, 0xb8, 0x3a));
    p.drawPolygon(QPolygonF({QPointF(4, 2), QPointF(13.5, 8), QPointF(4, 14)}));
}

void drawRunStatement(QPainter &p)
{
    // A text caret before a smaller run arrow: run what the caret is in.
    p.setPen(QPen(QColor(0x30, 0x30, 0x30), 1.4, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(3, 2.5), QPointF(3, 13.5));
    p.drawLine(QPointF(1.5, 2.5), QPointF(4.5, 2.5));
    p.drawLine(QPointF(1.5, 13.5), QPointF(4.5, 13.5));
    p.setPen(QPen(QColor(0x1d, 0x6e, 0x2c), 1.0));
    p.setBrush(QColor(0x4e, 0xb8, 0x3a));
    p.drawPolygon(QPolygonF({QPointF(7, 4), QPointF(14.5, 8), QPointF(7, 12)}));
}

// The stand-by for keys that rely on the theme: where the theme fails, they all show the same
// blank page.
void drawGeneric(QPainter &p)
{
    drawPage(p);
}

// How one key gets its picture. Theme names are in order of preference, and an empty list means
// the picture is painted here. The draw function must be set, since it is called without a check.
struct Source
{
    QStringList themeNames;
    Draw draw;
};

// Finds or makes the icon for a key. "CONNECT", for example, tries two theme names and then falls
// back to the blank page. An unknown key returns a null icon before anything is cached, so the
// cache holds table keys only.
QIcon lookUp(const QHash<QString, Source> &table, QHash<QString, QIcon> &cache, const QString &key)
{
    const auto cached = cache.constFind(key);
    if (cached != cache.constEnd())
        return *cached;
    const auto it = table.constFind(key);
    if (it == table.constEnd())
        return {};
    EnsureIconTheme();
    QIcon icon;
    for (const QString &name : it->themeNames) {
        icon = QIcon::fromTheme(name);
        // A theme icon can be non-null and still have no picture to show, so a 16 pixel one is
        // requested as proof.
        if (!icon.isNull() && !icon.pixmap(16).isNull())
            break;
        // Clears the failed candidate; after the last name, a null icon is what triggers painting
        // below.
        icon = QIcon();
    }
    if (icon.isNull())
        icon = drawn(it->draw);
    // Painted icons are cached too, so the choice between theme and painting is made once per key.
    cache.insert(key, icon);
    return icon;
}

} // namespace

QIcon ToolbarImage(const QString &key)
{
    static const QHash<QString, Source> table = {
        {QStringLiteral("NEW"), {{QStringLiteral("document-new")}, drawGeneric}},
        {QStringLiteral("OPEN"), {{QStringLiteral("document-open")}, drawGeneric}},
        {QStringLiteral("SAVE"), {{QStringLiteral("document-save")}, drawGeneric}},
        {QStringLiteral("CUT"), {{QStringLiteral("edit-cut")}, drawGeneric}},
        {QStringLiteral("COPY"), {{QStringLiteral("edit-copy")}, drawGeneric}},
        {QStringLiteral("PASTE"), {{QStringLiteral("edit-paste")}, drawGeneric}},
        {QStringLiteral("FIND"), {{QStringLiteral("edit-find")}, drawGeneric}},
        {QStringLiteral("CONNECT"),
         {{QStringLiteral("network-transmit-receive"), QStringLiteral("network-wired")},
          drawGeneric}},
        {QStringLiteral("PARSE"), {{}, drawParse}},
        {QStringLiteral("RUN"), {{}, drawRun}},
        {QStringLiteral("RUNSTATEMENT"), {{}, drawRunStatement}},
        {QStringLiteral("HIDE"), {{}, drawHide}},
        {QStringLiteral("SQL"), {{}, drawSql}},
        {QStringLiteral("GRID"), {{}, drawGrid}},
        {QStringLiteral("MSG"), {{}, drawMsg}},
        {QStringLiteral("HELP"), {{QStringLiteral("help-browser")}, drawGeneric}},
    };
    // Kept apart from the tab cache because "GRID" is a key in both tables.
    static QHash<QString, QIcon> cache;
    return lookUp(table, cache, key);
}

QIcon TabImage(const QString &key)
{
    static const QHash<QString, Source> table = {
        {QStringLiteral("CHECK"), {{QStringLiteral("emblem-default")}, drawCheck}},
        {QStringLiteral("GRID"), {{}, drawGrid}},
        {QStringLiteral("ERROR"), {{QStringLiteral("dialog-error")}, drawError}},
    };
    static QHash<QString, QIcon> cache;
    return lookUp(table, cache, key);
}

// Statuses other than these three give a null icon, which leaves the tab without a picture.
QIcon StatementStatusImage(int32_t status)
{
    switch (status) {
    case ssOK: return TabImage(QStringLiteral("CHECK"));
    case ssRows: return TabImage(QStringLiteral("GRID"));
    case ssError: return TabImage(QStringLiteral("ERROR"));
    default: return {};
    }
}

} // namespace cvls
