#pragma once

#include "app/platform.h"

namespace orvalin::app
{

// The platform when nobody sits at the screen (a picture of the window taken from a script): every
// box is written to standard error and answered at once, every question with Cancel, every file
// dialog with no file, and no link is opened.
class UnattendedPlatform final : public Platform
{
public:
    void showMessage(QWidget* owner, const QString& text, const QString& caption, Icon icon,
                     const QString& detail = {}) override;
    bool askOkCancel(QWidget* owner, const QString& text, const QString& caption) override;
    void openUrl(const QUrl&) override {}
    FileChoice chooseOpenFile(QWidget*, const QString&, const QString&, const QString&) override
    {
        return {};
    }
    FileChoice chooseSaveFile(QWidget*, const QString&, const QString&, const QString&) override
    {
        return {};
    }
};

} // namespace orvalin::app
