// Draws the map view's three button icons. Run it from this folder after
// changing the artwork and commit the PNGs it writes:
//   cmake --build <build> --target geopane_make_icons && (cd geopane/icons && <build>/geopane/geopane_make_icons)

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace {

const QColor Ink(60, 64, 72);
const QColor Accent(40, 120, 200);

QImage canvas(int side)
{
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

// A cog wheel of eight teeth with a hole.
QImage gear()
{
    QImage image = canvas(50);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(25, 25);
    QPainterPath wheel;
    const int teeth = 8;
    for (int i = 0; i < teeth * 2; ++i) {
        const double angle = i * M_PI / teeth;
        const double radius = (i % 2 == 0) ? 22 : 16;
        const double half = M_PI / teeth / 2;
        const QPointF from(radius * qCos(angle - half), radius * qSin(angle - half));
        const QPointF to(radius * qCos(angle + half), radius * qSin(angle + half));
        if (i == 0)
            wheel.moveTo(from);
        else
            wheel.lineTo(from);
        wheel.lineTo(to);
    }
    wheel.closeSubpath();
    QPainterPath hole;
    hole.addEllipse(QPointF(0, 0), 7, 7);
    painter.fillPath(wheel.subtracted(hole), Ink);
    return image;
}

// Three stacked sheets, the top one in the accent colour.
QImage layers()
{
    QImage image = canvas(48);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, 1.5));
    for (int i = 2; i >= 0; --i) {
        QPolygonF sheet;
        const double y = 14 + i * 8;
        sheet << QPointF(24, y - 10) << QPointF(44, y) << QPointF(24, y + 10) << QPointF(4, y);
        painter.setBrush(i == 0 ? Accent : Ink);
        painter.drawPolygon(sheet);
    }
    return image;
}

// A disc fading from solid to clear: the map's opacity.
QImage transparency()
{
    QImage image = canvas(48);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fade(4, 0, 44, 0);
    fade.setColorAt(0, Ink);
    fade.setColorAt(1, QColor(Ink.red(), Ink.green(), Ink.blue(), 30));
    painter.setPen(QPen(Ink, 2));
    painter.setBrush(fade);
    painter.drawEllipse(QRectF(4, 4, 40, 40));
    return image;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const bool written = gear().save(QStringLiteral("gear.png")) && layers().save(QStringLiteral("layers.png"))
        && transparency().save(QStringLiteral("transparency.png"));
    return written ? 0 : 1;
}
