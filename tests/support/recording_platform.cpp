#include "recording_platform.h"

namespace orvalin::app
{

void RecordingPlatform::showMessage(QWidget*, const QString& text, const QString& caption, Icon icon,
                                    const QString& detail)
{
    boxes.push_back({text, caption, icon, detail, false});
    if (whileShown)
        whileShown(boxes.back());
}

bool RecordingPlatform::askOkCancel(QWidget*, const QString& text, const QString& caption)
{
    boxes.push_back({text, caption, Icon::Question, {}, true});
    if (whileShown)
        whileShown(boxes.back());
    if (okCancelAnswers.empty())
        return false;
    const bool answer = okCancelAnswers.front();
    okCancelAnswers.pop_front();
    return answer;
}

QString RecordingPlatform::chooseOpenFile(QWidget*, const QString& filter, const QString& folder)
{
    ++openDialogs;
    lastFilter = filter;
    lastFolder = folder;
    if (openFileAnswers.empty())
        return {};
    QString answer = openFileAnswers.front();
    openFileAnswers.pop_front();
    return answer;
}

QString RecordingPlatform::chooseSaveFile(QWidget*, const QString& filter, const QString& folder)
{
    ++saveDialogs;
    lastFilter = filter;
    lastFolder = folder;
    if (saveFileAnswers.empty())
        return {};
    QString answer = saveFileAnswers.front();
    saveFileAnswers.pop_front();
    return answer;
}

QStringList RecordingPlatform::texts() const
{
    QStringList list;
    for (const Box& box : boxes)
        list << box.text;
    return list;
}

void RecordingPlatform::clear()
{
    boxes.clear();
    openedUrls.clear();
    openDialogs = saveDialogs = 0;
}

} // namespace orvalin::app
