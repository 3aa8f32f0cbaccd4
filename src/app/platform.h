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
    // File dialogs. `filters` are Qt's ";;"-separated file types, `selectedFilter` the one shown
    // first (empty: the first); `start` a folder or a file name to begin at (empty: the working
    // directory). The choice holds the file type the dialog ended with; an empty name means the user
    // cancelled.
    struct FileChoice {
        QString name;
        QString filter;
    };
    virtual FileChoice chooseOpenFile(QWidget* owner, const QString& filters, const QString& start,
                                      const QString& selectedFilter = {}) = 0;
    virtual FileChoice chooseSaveFile(QWidget* owner, const QString& filters, const QString& start,
                                      const QString& selectedFilter = {}) = 0;
};

// The real thing: Qt's message boxes, file dialogs and desktop services.
class QtPlatform final : public Platform
{
public:
    void showMessage(QWidget* owner, const QString& text, const QString& caption, Icon icon,
                     const QString& detail = {}) override;
    bool askOkCancel(QWidget* owner, const QString& text, const QString& caption) override;
    void openUrl(const QUrl& url) override;
    FileChoice chooseOpenFile(QWidget* owner, const QString& filters, const QString& start,
                              const QString& selectedFilter = {}) override;
    FileChoice chooseSaveFile(QWidget* owner, const QString& filters, const QString& start,
                              const QString& selectedFilter = {}) override;
};

} // namespace orvalin::app
