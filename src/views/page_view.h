#pragma once

#include <string>
#include <string_view>

namespace orvalin::views
{

enum class CaretMove { Left, Right, Up, Down };

// What the program needs of a hex page view. Positions count a line break as two characters (CR LF),
// so line n always starts at 46 * n; text is Windows-1251 bytes. The widget maps this onto its own
// text control; PageText is the same thing in memory.
class PageView
{
public:
    virtual ~PageView() = default;

    virtual std::string text() const = 0;
    virtual int length() const = 0;
    // Replaces the whole text (a rebuild); the caret goes to the start.
    virtual void setText(std::string_view text) = 0;
    virtual std::string textAt(int position, int count) const = 0;
    // Overwrites bytes.size() characters from `position`; the caret ends after them, nothing selected.
    virtual void replaceAt(int position, std::string_view bytes) = 0;

    // The selection start: the caret when nothing is selected.
    virtual int selStart() const = 0;
    // Puts the caret at `position` with nothing selected.
    virtual void setCaret(int position) = 0;
    // The view's own arrow-key movement; a line break is one step.
    virtual void moveCaret(CaretMove move, bool extendSelection) = 0;
    virtual bool focused() const = 0;
};

// A page view held in memory: the model the widget mirrors, and what tests drive.
class PageText final : public PageView
{
public:
    PageText() = default;
    explicit PageText(std::string text) : text_(std::move(text)) {}

    std::string text() const override { return text_; }
    int length() const override { return static_cast<int>(text_.size()); }
    void setText(std::string_view text) override;
    std::string textAt(int position, int count) const override;
    void replaceAt(int position, std::string_view bytes) override;
    int selStart() const override { return caret_ < anchor_ ? caret_ : anchor_; }
    int selectionLength() const { return caret_ < anchor_ ? anchor_ - caret_ : caret_ - anchor_; }
    void setCaret(int position) override;
    void moveCaret(CaretMove move, bool extendSelection) override;
    bool focused() const override { return focused_; }
    void setFocused(bool focused) { focused_ = focused; }

private:
    int clamp(int position) const;

    std::string text_;
    int caret_ = 0;
    int anchor_ = 0;
    bool focused_ = false;
};

} // namespace orvalin::views
