// The main window on the screen it is given (ctest runs this on a small screen and on a 1600x1200
// screen at scale factor 2 as well as on the default one): it fits the available area, centred,
// with the status line on screen and whole lines in the views.
#include "app/main_window.h"
#include "gui_bench.h"
#include "link/serial_port.h"
#include "recording_platform.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTabWidget>
#include <QTableWidget>
#include <QtTest>

using namespace orvalin;

class WindowFitTest : public QObject
{
    Q_OBJECT
private slots:
    void theWindowFitsTheScreen()
    {
        link::SerialPortOpener opener;
        app::RecordingPlatform platform;
        app::TForm1 form(platform, opener, link::systemClock(), testing::testResources());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const QRect available = form.screen()->availableGeometry();
        // The runs on small screens must really shrink the window, or they prove nothing.
        if (qEnvironmentVariableIsSet("ORVALIN_SCREEN_IS_SMALL"))
            QVERIFY2(form.sizeHint().height() > available.height(),
                     qPrintable(QStringLiteral("%1 fits %2 anyway")
                                    .arg(form.sizeHint().height())
                                    .arg(available.height())));
        QVERIFY2(available.contains(form.frameGeometry()), qPrintable(QStringLiteral("%1,%2 %3x%4 on %5x%6")
                                                                          .arg(form.frameGeometry().x())
                                                                          .arg(form.frameGeometry().y())
                                                                          .arg(form.frameGeometry().width())
                                                                          .arg(form.frameGeometry().height())
                                                                          .arg(available.width())
                                                                          .arg(available.height())));
        QVERIFY((form.frameGeometry().center() - available.center()).manhattanLength() <= 2);
        // The status line is on screen, whole.
        QCOMPARE(form.StaticText1->visibleRegion().boundingRect().size(), form.StaticText1->size());
        // The data view shows whole lines, at least two.
        app::HexPageView& view = *form.RichEdit[0];
        const int room = view.viewport()->height() - static_cast<int>(view.document()->documentMargin());
        QVERIFY2(room % view.lineHeight() == 0, qPrintable(QString::number(room)));
        QVERIFY(room / view.lineHeight() >= 2);
        // The connection diagram is drawn for the screen's scale.
        const QPixmap diagram = form.Image1->pixmap();
        QVERIFY(!diagram.isNull());
        QCOMPARE(diagram.devicePixelRatio(), form.devicePixelRatioF() > 1.0 ? 2.0 : 1.0);
        QCOMPARE(diagram.deviceIndependentSize().toSize(), QSize(145, 67));

        // Made wide, the window gives the room to the list and the views, not to the short fields.
        const int portBox = form.ComboBox1->width();
        const int chipType = form.Edit1->width();
        const int selected = form.Edit3->width();
        form.resize(form.width() + 600, form.height());
        QCoreApplication::processEvents();
        QCOMPARE(form.ComboBox1->width(), portBox);
        QCOMPARE(form.Edit1->width(), chipType);
        QCOMPARE(form.Edit3->width(), selected);
        QVERIFY(form.StringGrid1->width() > 600);
    }

    // The first place on a screen: the preferred size where it fits, centred; never below the minimum.
    void firstGeometry_data()
    {
        QTest::addColumn<QSize>("preferred");
        QTest::addColumn<QSize>("minimum");
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QRect>("expected");
        QTest::newRow("room to spare")
            << QSize(500, 600) << QSize(400, 500) << QRect(0, 0, 1000, 800) << QRect(250, 100, 500, 600);
        QTest::newRow("too tall") << QSize(500, 600) << QSize(400, 500) << QRect(0, 30, 1000, 540)
                                  << QRect(250, 30, 500, 540);
        QTest::newRow("below the minimum")
            << QSize(500, 600) << QSize(400, 500) << QRect(0, 0, 300, 400) << QRect(0, 0, 400, 500);
    }
    void firstGeometry()
    {
        QFETCH(QSize, preferred);
        QFETCH(QSize, minimum);
        QFETCH(QRect, available);
        QFETCH(QRect, expected);
        QCOMPARE(app::TForm1::firstGeometry(preferred, minimum, available), expected);
    }
};

QTEST_MAIN(WindowFitTest)
#include "tst_window_fit.moc"
