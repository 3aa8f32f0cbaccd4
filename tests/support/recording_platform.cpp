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

Platform::FileChoice RecordingPlatform::answerDialog(std::deque<QString>& answers, const QString& filters,
                                                     const QString& start, const QString& selectedFilter)
{
    lastFilter = filters;
    lastSelectedFilter = selectedFilter;
    lastFolder = start;
    FileChoice choice;
    choice.filter = selectedFilter;
    if (!filterAnswers.empty()) {
        choice.filter = filterAnswers.front();
        filterAnswers.pop_front();
    }
    if (answers.empty())
        return {};
    choice.name = answers.front();
    answers.pop_front();
    return choice;
}

Platform::FileChoice RecordingPlatform::chooseOpenFile(QWidget*, const QString& filters, const QString& start,
                                                       const QString& selectedFilter)
{
    ++openDialogs;
    return answerDialog(openFileAnswers, filters, start, selectedFilter);
}

Platform::FileChoice RecordingPlatform::chooseSaveFile(QWidget*, const QString& filters, const QString& start,
                                                       const QString& selectedFilter)
{
    ++saveDialogs;
    return answerDialog(saveFileAnswers, filters, start, selectedFilter);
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
