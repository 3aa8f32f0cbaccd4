#pragma once

#include <QDialog>
#include <QLabel>
#include <QUrl>

class QPushButton;

namespace orvalin::app
{

class Platform;

// A label that reads as a link: blue, underlined, the hand cursor over it, a click opens its target.
class LinkLabel final : public QLabel
{
    Q_OBJECT
public:
    LinkLabel(const QString& text, QUrl target, QWidget* parent = nullptr);
    QUrl target() const { return target_; }

signals:
    void clicked(const QUrl& target);

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QUrl target_;
};

// Where the program's data is installed: ../share/orvalin beside the program (also in the build
// tree, where it is staged the same way).
QString installedDataDirectory();

// Where the program's own pages are: the bridge protocol and the home page, shipped with it.
struct ProjectPages {
    QUrl bridgeProtocol;
    QUrl homePage;
    static ProjectPages locate();
};

// The About box: what the program is for and two links. One instance for the whole run, shown
// without modality.
class TAboutBox final : public QDialog
{
    Q_OBJECT
public:
    TAboutBox(Platform& platform, const ProjectPages& pages, QWidget* owner = nullptr);

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    LinkLabel* Label5 = nullptr; // the bridge
    LinkLabel* Label7 = nullptr; // the home page
    QPushButton* OKButton = nullptr;

public slots:
    void Label5Click();
    void Label7Click();
    void OKButtonClick();

    // Sets every text again in the language now installed.
    void retranslate();

protected:
    void changeEvent(QEvent* event) override;

private:
    Platform& platform_;
};

} // namespace orvalin::app
