#pragma once

#include "views/page_view.h"

#include <QPlainTextEdit>

#include <functional>
#include <string>
#include <vector>

namespace orvalin::app
{

// A hex page view on screen. The text it shows is a rendering of the page text it holds; nothing
// but the program's own operations changes it: no typing of its own, no paste, no drag and drop, no
// input method, no undo. Keys are handed to `keyHandler`.
//
// Qt's text control has one-character line breaks where the page text has CR LF; the two position
// schemes are mapped here and nowhere else.
class HexPageView final : public QPlainTextEdit, public views::PageView
{
    Q_OBJECT
public:
    explicit HexPageView(int visibleLines, QWidget* parent = nullptr);

    std::function<void(QKeyEvent*)> keyHandler;

    std::string text() const override { return text_; }
    int length() const override { return static_cast<int>(text_.size()); }
    void setText(std::string_view text) override;
    std::string textAt(int position, int count) const override;
    void replaceAt(int position, std::string_view bytes) override;
    int selStart() const override;
    void setCaret(int position) override;
    void moveCaret(views::CaretMove move, bool extendSelection) override;
    bool focused() const override { return hasFocus(); }

    // Bytes shown marked (their hex field and character cell), as a comparison found them differing;
    // an empty list clears the marks. The text does not change.
    void setMarkedBytes(const std::vector<int>& offsets);
    const std::vector<int>& markedBytes() const { return marked_; }

    // Page position <-> position in the text control.
    static int toControl(int position);
    static int fromControl(int position);
    // How a byte of the page text looks on screen, in a font that has every stand-in.
    static QChar displayChar(std::uint8_t code);
    // How it looks in this view: the stand-in for control bytes (the substitute 1Fh) is one this
    // view's font really has, and is drawn dimmed.
    QChar shownChar(std::uint8_t code) const;
    QChar controlStandIn() const { return controlStandIn_; }
    // The first of ␟, · and . that `fontHas`.
    static QChar controlStandInFor(const std::function<bool(char32_t)>& fontHas);
    // Whether the character shown at this page position is the dimmed stand-in.
    bool dimmedAt(int position) const;

    QSize sizeHint() const override;
    // Two lines: a window short of room shrinks the views, which scroll.
    QSize minimumSizeHint() const override;
    // The height of one line of text.
    int lineHeight() const;

    // Whether a key combination that is also a window shortcut belongs to the view instead.
    static bool viewTakesShortcutKey(const QKeyEvent& key);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override { event->accept(); }
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override { event->ignore(); }
    bool canInsertFromMimeData(const QMimeData*) const override { return false; }
    void insertFromMimeData(const QMimeData*) override {}
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

signals:
    // The text changed: rebuilt, or bytes replaced (by an edit or a transaction).
    void textReplaced();

private:
    int clamp(int position) const;
    QString shownText(std::string_view bytes) const;
    void chooseControlStandIn();

    std::string text_;
    int visibleLines_;
    std::vector<int> marked_;
    QChar controlStandIn_;
};

} // namespace orvalin::app
