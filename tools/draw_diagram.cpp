// Draws the connection diagram the main window shows (DS24B33.jpg): the PC's serial port, the
// Merrowgate bridge and the chip on its 1-Wire line. Run: draw_diagram OUTPUT.jpg
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

int main(int argc, char* argv[])
{
    QGuiApplication application(argc, argv);
    if (argc < 2)
        return 2;
    QImage image(145, 67, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(8);
    painter.setFont(font);

    auto box = [&](QRectF rect, const QString& text, QColor fill) {
        painter.setPen(QPen(Qt::black, 1));
        painter.setBrush(fill);
        painter.drawRoundedRect(rect, 2, 2);
        painter.drawText(rect, Qt::AlignCenter, text);
    };
    box({2, 20, 26, 26}, QStringLiteral("PC"), QColor(0xE8, 0xE8, 0xE8));
    box({44, 14, 48, 38}, QStringLiteral("Merro-\ngate"), QColor(0xFF, 0xF2, 0xC0));
    box({110, 20, 33, 26}, QStringLiteral("DS24\nB33"), QColor(0xC8, 0xE6, 0xFF));

    painter.setPen(QPen(Qt::black, 1));
    painter.drawLine(QPointF(28, 28), QPointF(44, 28)); // TX
    painter.drawLine(QPointF(28, 38), QPointF(44, 38)); // RX
    painter.setPen(QPen(QColor(0xC0, 0x00, 0x00), 1.5));
    painter.drawLine(QPointF(92, 28), QPointF(110, 28)); // IO
    painter.setPen(QPen(Qt::black, 1.5));
    painter.drawLine(QPointF(92, 38), QPointF(110, 38)); // GND

    font.setPixelSize(7);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QRectF(0, 2, 145, 10), Qt::AlignHCenter, QStringLiteral("115200 8N2        1-Wire"));
    painter.drawText(QRectF(93, 19, 17, 8), Qt::AlignCenter, QStringLiteral("IO"));
    painter.drawText(QRectF(91, 39, 20, 8), Qt::AlignCenter, QStringLiteral("GND"));
    painter.drawText(QRectF(27, 19, 18, 8), Qt::AlignCenter, QStringLiteral("TX"));
    painter.drawText(QRectF(27, 39, 18, 8), Qt::AlignCenter, QStringLiteral("RX"));
    painter.drawText(QRectF(0, 55, 145, 10), Qt::AlignHCenter,
                     QStringLiteral("serial port  \u2192  bridge  \u2192  chip"));
    painter.end();
    return image.save(QString::fromLocal8Bit(argv[1]), "JPEG", 95) ? 0 : 1;
}
