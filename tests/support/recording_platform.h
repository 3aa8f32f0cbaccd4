#pragma once

#include "app/platform.h"

#include <QStringList>

#include <deque>
#include <functional>
#include <vector>

namespace orvalin::app
{

// A platform for tests: records every box, link and dialog, answers questions and dialogs from
// scripted queues, and never blocks.
class RecordingPlatform final : public Platform
{
public:
    struct Box {
        QString text;
        QString caption;
        Icon icon = Icon::None;
        QString detail;
        bool question = false;
    };

    std::vector<Box> boxes;
    std::vector<QUrl> openedUrls;
    int openDialogs = 0;
    int saveDialogs = 0;
    // The last dialog's file types, the one it showed first, and the folder or name it started at.
    QString lastFilter;
    QString lastSelectedFilter;
    QString lastFolder;

    // Scripted answers; an empty queue answers Cancel / an empty file name.
    std::deque<bool> okCancelAnswers;
    std::deque<QString> openFileAnswers;
    std::deque<QString> saveFileAnswers;
    // The file type the user picks in the next dialog; an empty queue keeps the one shown first.
    std::deque<QString> filterAnswers;

    // Called while a box is "on the screen", before it returns: lets a test look at the windows then.
    std::function<void(const Box&)> whileShown;

    void showMessage(QWidget* owner, const QString& text, const QString& caption, Icon icon,
                     const QString& detail = {}) override;
    bool askOkCancel(QWidget* owner, const QString& text, const QString& caption) override;
    void openUrl(const QUrl& url) override { openedUrls.push_back(url); }
    FileChoice chooseOpenFile(QWidget* owner, const QString& filters, const QString& start,
                              const QString& selectedFilter = {}) override;
    FileChoice chooseSaveFile(QWidget* owner, const QString& filters, const QString& start,
                              const QString& selectedFilter = {}) override;

    QStringList texts() const;
    void clear();

private:
    FileChoice answerDialog(std::deque<QString>& answers, const QString& filters, const QString& start,
                            const QString& selectedFilter);
};

} // namespace orvalin::app
