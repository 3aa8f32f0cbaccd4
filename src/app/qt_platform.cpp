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

Platform::FileChoice QtPlatform::chooseOpenFile(QWidget* owner, const QString& filters, const QString& start,
                                                const QString& selectedFilter)
{
    FileChoice choice;
    choice.filter = selectedFilter;
    choice.name = QFileDialog::getOpenFileName(owner, {}, start, filters, &choice.filter);
    return choice;
}

Platform::FileChoice QtPlatform::chooseSaveFile(QWidget* owner, const QString& filters, const QString& start,
                                                const QString& selectedFilter)
{
    // The name is used exactly as chosen: no extension added, an existing file replaced without a
    // second question.
    FileChoice choice;
    choice.filter = selectedFilter;
    choice.name = QFileDialog::getSaveFileName(owner, {}, start, filters, &choice.filter,
                                               QFileDialog::DontConfirmOverwrite);
    return choice;
}

} // namespace orvalin::app
