#pragma once

#include <QString>
#include <QUrl>

class QWidget;

namespace orvalin::app
{

// What the program needs from the desktop: message boxes, opening a link, choosing files. The
// program talks to this interface only, so tests can answer every box and dialog themselves.
class Platform
{
public:
    enum class Icon { None, Information, Warning, Critical, Question };

    virtual ~Platform() = default;

    // A modal box with a single OK button; returns when it is dismissed. `detail` is shown under the
    // text when the system gave a reason.
    virtual void showMessage(QWidget* owner, const QString& text, const QString& caption, Icon icon,
                             const QString& detail = {}) = 0;
    // A modal question with OK and Cancel; true for OK.
    virtual bool askOkCancel(QWidget* owner, const QString& text, const QString& caption) = 0;
    // Opens a link in the desktop's browser (or the program that handles it).
    virtual void openUrl(const QUrl& url) = 0;
    // File dialogs, starting in `folder` (empty: the working directory); an empty name means the user
    // cancelled.
    virtual QString chooseOpenFile(QWidget* owner, const QString& filter, const QString& folder) = 0;
    virtual QString chooseSaveFile(QWidget* owner, const QString& filter, const QString& folder) = 0;
};

// The real thing: Qt's message boxes, file dialogs and desktop services.
class QtPlatform final : public Platform
{
public:
    void showMessage(QWidget* owner, const QString& text, const QString& caption, Icon icon,
                     const QString& detail = {}) override;
    bool askOkCancel(QWidget* owner, const QString& text, const QString& caption) override;
    void openUrl(const QUrl& url) override;
    QString chooseOpenFile(QWidget* owner, const QString& filter, const QString& folder) override;
    QString chooseSaveFile(QWidget* owner, const QString& filter, const QString& folder) override;
};

} // namespace orvalin::app
