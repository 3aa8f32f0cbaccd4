#include "app/platform.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>

namespace orvalin::app
{

namespace
{

QMessageBox::Icon toQt(Platform::Icon icon)
{
    switch (icon) {
    case Platform::Icon::Information:
        return QMessageBox::Information;
    case Platform::Icon::Warning:
        return QMessageBox::Warning;
    case Platform::Icon::Critical:
        return QMessageBox::Critical;
    case Platform::Icon::Question:
        return QMessageBox::Question;
    case Platform::Icon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

} // namespace

void QtPlatform::showMessage(QWidget* owner, const QString& text, const QString& caption, Icon icon,
                             const QString& detail)
{
    QMessageBox box(toQt(icon), caption, text, QMessageBox::Ok, owner);
    if (!detail.isEmpty())
        box.setInformativeText(detail);
    box.exec();
}

bool QtPlatform::askOkCancel(QWidget* owner, const QString& text, const QString& caption)
{
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Ok | QMessageBox::Cancel, owner);
    return box.exec() == QMessageBox::Ok;
}

void QtPlatform::openUrl(const QUrl& url)
{
    QDesktopServices::openUrl(url);
}

QString QtPlatform::chooseOpenFile(QWidget* owner, const QString& filter, const QString& folder)
{
    return QFileDialog::getOpenFileName(owner, {}, folder, filter);
}

QString QtPlatform::chooseSaveFile(QWidget* owner, const QString& filter, const QString& folder)
{
    // The name is used exactly as chosen: no extension added, an existing file replaced without a
    // second question.
    return QFileDialog::getSaveFileName(owner, {}, folder, filter, nullptr,
                                        QFileDialog::DontConfirmOverwrite);
}

} // namespace orvalin::app
