#include "app/hex_page_view.h"

#include "views/cp1251.h"
#include "views/hex_page.h"

#include <QDragEnterEvent>
#include <QFontDatabase>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

#include <algorithm>

namespace orvalin::app
{

namespace
{

constexpr int kStride = views::layout::kLineStride; // CR LF counted as two
constexpr int kControlStride = kStride - 1;         // one line break character

QString displayString(std::string_view bytes)
{
    QString shown;
    shown.reserve(static_cast<qsizetype>(bytes.size()));
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto code = static_cast<std::uint8_t>(bytes[i]);
        if (code == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
            shown += QChar(u'\n');
            ++i;
        } else {
            shown += HexPageView::displayChar(code);
        }
    }
    return shown;
}

} // namespace

HexPageView::HexPageView(int visibleLines, QWidget* parent)
    : QPlainTextEdit(parent), visibleLines_(visibleLines)
{
    // Read-only for the text control itself: every change goes through the program, and a drag of
    // selected text out of the view can never move (delete) it.
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setUndoRedoEnabled(false);
    setAcceptDrops(false);
    setContextMenuPolicy(Qt::NoContextMenu);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setTabChangesFocus(true);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setWordWrapMode(QTextOption::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setCursorWidth(2);
}

int HexPageView::toControl(int position)
{
    return position / kStride * kControlStride + std::min(position % kStride, kControlStride - 1);
}

int HexPageView::fromControl(int position)
{
    return position / kControlStride * kStride + position % kControlStride;
}

QChar HexPageView::displayChar(std::uint8_t code)
{
    return QChar(views::displayChar(code));
}

int HexPageView::clamp(int position) const
{
    return std::clamp(position, 0, length());
}

void HexPageView::setText(std::string_view text)
{
    text_.assign(text);
    setPlainText(displayString(text));
    emit textReplaced();
}

std::string HexPageView::textAt(int position, int count) const
{
    const int from = clamp(position);
    return text_.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(clamp(from + count) - from));
}

void HexPageView::replaceAt(int position, std::string_view bytes)
{
    const int from = clamp(position);
    const int to = clamp(from + static_cast<int>(bytes.size()));
    text_.replace(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from), bytes);

    QTextCursor cursor(document());
    cursor.setPosition(toControl(from));
    cursor.setPosition(toControl(to), QTextCursor::KeepAnchor);
    cursor.insertText(displayString(bytes));
    setTextCursor(cursor);
    emit textReplaced();
}

void HexPageView::setMarkedBytes(const std::vector<int>& offsets)
{
    marked_ = offsets;
    // The marked bytes keep the text's own colour on a warm background, in light and dark themes
    // alike.
    QTextCharFormat mark;
    mark.setBackground(QColor(255, 200, 80));
    mark.setForeground(QColor(Qt::black));
    QList<QTextEdit::ExtraSelection> selections;
    const auto select = [&](int position, int count) {
        QTextEdit::ExtraSelection selection;
        selection.cursor = QTextCursor(document());
        selection.cursor.setPosition(toControl(position));
        selection.cursor.setPosition(toControl(position + count), QTextCursor::KeepAnchor);
        selection.format = mark;
        selections << selection;
    };
    for (int k : offsets) {
        if (views::charCellPos(k) >= length())
            continue;
        select(views::hexFieldPos(k), 2);
        select(views::charCellPos(k), 1);
    }
    setExtraSelections(selections);
}

int HexPageView::selStart() const
{
    return fromControl(textCursor().selectionStart());
}

void HexPageView::setCaret(int position)
{
    QTextCursor cursor = textCursor();
    cursor.setPosition(toControl(clamp(position)));
    setTextCursor(cursor);
}

void HexPageView::moveCaret(views::CaretMove move, bool extendSelection)
{
    static constexpr QTextCursor::MoveOperation operations[] = {QTextCursor::Left, QTextCursor::Right,
                                                                QTextCursor::Up, QTextCursor::Down};
    moveCursor(operations[static_cast<int>(move)],
               extendSelection ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor);
}

QSize HexPageView::sizeHint() const
{
    const QFontMetrics metrics(font());
    const int margins = 2 * (frameWidth() + static_cast<int>(document()->documentMargin())) + 2;
    const int width = metrics.horizontalAdvance(QString(views::layout::kLineChars + 1, QChar(u'0'))) +
                      margins + verticalScrollBar()->sizeHint().width();
    const int height = metrics.lineSpacing() * visibleLines_ + margins;
    return {width, height};
}

void HexPageView::keyPressEvent(QKeyEvent* event)
{
    if (keyHandler)
        keyHandler(event);
    event->accept();
}

void HexPageView::dragEnterEvent(QDragEnterEvent* event)
{
    event->ignore();
}
void HexPageView::dragMoveEvent(QDragMoveEvent* event)
{
    event->ignore();
}
void HexPageView::dropEvent(QDropEvent* event)
{
    event->ignore();
}

} // namespace orvalin::app
