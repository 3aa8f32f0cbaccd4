#include "app/main_window.h"
#include "app/platform.h"
#include "app/unattended_platform.h"
#include "link/serial_port.h"

#include <QApplication>
#include <QComboBox>
#include <QCommandLineParser>
#include <QMessageBox>
#include <QTimer>

#include <exception>

using namespace orvalin;

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orvalin"));
    QApplication::setApplicationVersion(QStringLiteral(ORVALIN_VERSION));

    QCommandLineParser options;
    options.setApplicationDescription(
        QStringLiteral("Programmer for DS24B33 1-Wire EEPROMs on a Merrowgate bridge"));
    options.addHelpOption();
    options.addVersionOption();
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Put PORT in the port box."),
                                  QStringLiteral("PORT"));
    const QCommandLineOption screenshot(QStringLiteral("screenshot"),
                                        QStringLiteral("Save a picture of the main window to FILE and quit."),
                                        QStringLiteral("FILE"));
    const QCommandLineOption language(
        QStringLiteral("language"),
        QStringLiteral("Speak LANGUAGE in this run: ru (the program's own) or en."),
        QStringLiteral("LANGUAGE"));
    options.addOption(port);
    options.addOption(screenshot);
    options.addOption(language);
    options.process(application);

    try {
        // A picture is taken without anybody to answer message boxes.
        app::QtPlatform desktop;
        app::UnattendedPlatform unattended;
        app::Platform& platform =
            options.isSet(screenshot) ? static_cast<app::Platform&>(unattended) : desktop;
        link::SerialPortOpener opener;
        app::Form1Resources resources;
        resources.language = options.value(language);
        app::TForm1 Form1(platform, opener, link::systemClock(), resources);
        if (options.isSet(port))
            Form1.ComboBox1->setEditText(options.value(port));
        Form1.show();
        if (options.isSet(screenshot)) {
            const QString file = options.value(screenshot);
            QTimer::singleShot(300, &Form1, [&Form1, file] {
                const bool saved = Form1.grab().save(file);
                QApplication::exit(saved ? 0 : 1);
            });
        }
        return QApplication::exec();
    } catch (const std::exception& error) {
        QMessageBox::critical(nullptr, QStringLiteral("Error"), QString::fromLocal8Bit(error.what()));
        return 1;
    }
}
