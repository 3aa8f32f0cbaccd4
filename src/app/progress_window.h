#pragma once

#include <QWidget>

class QProgressBar;

namespace orvalin::app
{

// The small window with one progress bar that stands while a transaction runs. Each transaction
// makes its own and frees it at its end.
class TLBar final : public QWidget
{
    Q_OBJECT
public:
    explicit TLBar(QWidget* owner = nullptr);

    QProgressBar* ProgressBar1 = nullptr;

    // Shows it, without modality, centred over its owner window (on the screen without one).
    void showCentred();
};

} // namespace orvalin::app
