#include "app/hex_page_view.h"

#include "views/cp1251.h"
#include "views/hex_page.h"

#include <QDragEnterEvent>
#include <QFontDatabase>
#include <QScrollBar>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QTextCursor>

#include <algorithm>
#include <cmath>

namespace orvalin::app
{

namespace
{

constexpr int kStride = views::layout::kLineStride; // CR LF counted as two
constexpr int kControlStride = kStride - 1;         // one line break character

// Dims the control bytes' stand-in in the character column, so that it is not taken for a
// character of the text.
class StandInDimmer final : public QSyntaxHighlighter
{
public:
    explicit StandInDimmer(HexPageView& view) : QSyntaxHighlighter(view.document()), view_(view) {}

protected:
    void highlightBlock(const QString& text) override
    {
        QTextCharFormat dim;
        QColor color = view_.palette().color(QPalette::Text);
        color.setAlphaF(0.4F);
        dim.setForeground(color);
        const int lineStart = currentBlock().blockNumber() * kStride;
        for (int column = views::layout::kCharColumn;
             column < std::min<int>(static_cast<int>(text.size()), views::layout::kLineEndColumn); ++column) {
            if (view_.dimmedAt(lineStart + column))
                setFormat(column, 1, dim);
        }
    }

private:
    HexPageView& view_;
};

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
    chooseControlStandIn();
    new StandInDimmer(*this);
}

QChar HexPageView::controlStandInFor(const std::function<bool(char32_t)>& fontHas)
{
    for (char32_t candidate : {U'\u241F', U'\u00B7'}) {
        if (fontHas(candidate))
            return QChar(static_cast<char16_t>(candidate));
    }
    return QChar(u'.');
}

void HexPageView::chooseControlStandIn()
{
    const QFontMetrics metrics(font());
    controlStandIn_ = controlStandInFor([&metrics](char32_t c) { return metrics.inFontUcs4(c); });
}

QChar HexPageView::shownChar(std::uint8_t code) const
{
    return code == views::kSubstitute ? controlStandIn_ : displayChar(code);
}

bool HexPageView::dimmedAt(int position) const
{
    return position >= 0 && position < length() && position % kStride >= views::layout::kCharColumn &&
           static_cast<std::uint8_t>(text_[static_cast<std::size_t>(position)]) == views::kSubstitute;
}

QString HexPageView::shownText(std::string_view bytes) const
{
    QString shown;
    shown.reserve(static_cast<qsizetype>(bytes.size()));
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto code = static_cast<std::uint8_t>(bytes[i]);
        if (code == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
            shown += QChar(u'\n');
            ++i;
        } else {
            shown += shownChar(code);
        }
    }
    return shown;
}

void HexPageView::changeEvent(QEvent* event)
{
    QPlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        chooseControlStandIn();
        const int caret = selStart();
        setPlainText(shownText(text_));
        setMarkedBytes(marked_);
        setCaret(caret);
    }
}

int HexPageView::lineHeight() const
{
    // As the text control lays its lines out, which may be a pixel more than the font's line spacing.
    const QTextBlock first = document()->firstBlock();
    const qreal laidOut = document()->documentLayout()->blockBoundingRect(first).height();
    return std::max(fontMetrics().lineSpacing(), static_cast<int>(std::ceil(laidOut)));
}

// Whole lines only: what is left below the last whole line goes to the frame's margin.
void HexPageView::resizeEvent(QResizeEvent* event)
{
    // The first line starts one document margin down; nothing is kept below the last.
    const int margin = static_cast<int>(document()->documentMargin());
    const int room = contentsRect().height() - margin;
    const int spare = room > lineHeight() ? room % lineHeight() : 0;
    setViewportMargins(0, 0, 0, spare);
    QPlainTextEdit::resizeEvent(event);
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
    setPlainText(shownText(text));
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
    cursor.insertText(shownText(bytes));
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
    const int margin = static_cast<int>(document()->documentMargin());
    const int width = metrics.horizontalAdvance(QString(views::layout::kLineChars + 1, QChar(u'0'))) +
                      2 * (frameWidth() + margin) + verticalScrollBar()->sizeHint().width();
    // The first line starts one margin down; the last one ends the view.
    const int height = lineHeight() * visibleLines_ + 2 * frameWidth() + margin;
    return {width, height};
}

QSize HexPageView::minimumSizeHint() const
{
    const QSize preferred = sizeHint();
    return {preferred.width(), preferred.height() - lineHeight() * std::max(visibleLines_ - 2, 0)};
}

bool HexPageView::event(QEvent* event)
{
    // Every Ctrl combination typed here is the view's (it stores the control character), so the
    // window's shortcuts (Ctrl+S, Ctrl+O, Ctrl+Q ...) do not take it. Alt keeps opening the menus,
    // and the function keys (F1, F10) stay the window's.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (viewTakesShortcutKey(*key)) {
            key->accept();
            return true;
        }
    }
    return QPlainTextEdit::event(event);
}

bool HexPageView::viewTakesShortcutKey(const QKeyEvent& key)
{
    const Qt::KeyboardModifiers modifiers = key.modifiers();
    const bool functionKey = key.key() >= Qt::Key_F1 && key.key() <= Qt::Key_F35;
    const bool focusKey = key.key() == Qt::Key_Tab || key.key() == Qt::Key_Backtab;
    return modifiers.testFlag(Qt::ControlModifier) && !modifiers.testFlag(Qt::AltModifier) && !functionKey &&
           !focusKey;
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
