#include "app/about_box.h"

#include "app/platform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace orvalin::app
{

LinkLabel::LinkLabel(const QString& text, QUrl target, QWidget* parent)
    : QLabel(text, parent), target_(std::move(target))
{
    QFont underlined = font();
    underlined.setUnderline(true);
    setFont(underlined);
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, Qt::blue);
    setPalette(palette);
    setMouseTracking(true);
}

void LinkLabel::mouseMoveEvent(QMouseEvent* event)
{
    // Once the pointer has been over the label it keeps the hand cursor there.
    setCursor(Qt::PointingHandCursor);
    QLabel::mouseMoveEvent(event);
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked(target_);
    QLabel::mouseReleaseEvent(event);
}

QString installedDataDirectory()
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/orvalin"));
}

ProjectPages ProjectPages::locate()
{
    // The pages installed (or staged in the build tree) beside the program; the project's home page
    // where they are missing.
    const QString docs = installedDataDirectory() + QStringLiteral("/docs");
    if (QFileInfo::exists(docs + QStringLiteral("/index.html"))) {
        return {QUrl::fromLocalFile(docs + QStringLiteral("/bridge-protocol.html")),
                QUrl::fromLocalFile(docs + QStringLiteral("/index.html"))};
    }
    const QString home = QStringLiteral(ORVALIN_HOME_PAGE);
    return {QUrl(home + QStringLiteral("/bridge-protocol.html")), QUrl(home)};
}

TAboutBox::TAboutBox(Platform& platform, const ProjectPages& pages, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), platform_(platform)
{
    setObjectName(QStringLiteral("AboutBox"));
    setModal(false);

    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setLineWidth(2);

    auto label = [panel](const char* name) {
        auto* created = new QLabel(panel);
        created->setObjectName(QString::fromLatin1(name));
        return created;
    };
    Label1 = label("Label1");
    Label2 = label("Label2");
    Label3 = label("Label3");
    Label4 = label("Label4");
    Label5 = new LinkLabel(QString(), pages.bridgeProtocol, panel);
    Label5->setObjectName(QStringLiteral("Label5"));
    Label7 = new LinkLabel(pages.homePage.toString(), pages.homePage, panel);
    Label7->setObjectName(QStringLiteral("Label7"));
    // Each link on one line, whole at any scale: the box takes the width it needs.
    Label7->setWordWrap(false);

    auto* inner = new QVBoxLayout(panel);
    inner->setContentsMargins(8, 8, 8, 8);
    inner->addWidget(Label1);
    inner->addWidget(Label2, 0, Qt::AlignHCenter);
    inner->addWidget(Label3, 0, Qt::AlignHCenter);
    auto* withBridge = new QHBoxLayout;
    withBridge->addWidget(Label4);
    withBridge->addWidget(Label5);
    withBridge->addStretch();
    inner->addLayout(withBridge);
    inner->addSpacing(24);
    inner->addWidget(Label7, 0, Qt::AlignHCenter);

    OKButton = new QPushButton(this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setDefault(true);
    OKButton->setAutoDefault(true);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(8, 8, 8, 8);
    outer->addWidget(panel);
    outer->addWidget(OKButton, 0, Qt::AlignHCenter);
    outer->setSizeConstraint(QLayout::SetFixedSize);

    connect(Label5, &LinkLabel::clicked, this, &TAboutBox::Label5Click);
    connect(Label7, &LinkLabel::clicked, this, &TAboutBox::Label7Click);
    connect(OKButton, &QPushButton::clicked, this, &TAboutBox::OKButtonClick);
    retranslate();
}

void TAboutBox::retranslate()
{
    setWindowTitle(QCoreApplication::translate("Orvalin", "About Tessaloy"));
    Label1->setText(QCoreApplication::translate("Orvalin", "Бесплатная программа, демонстрирующая"));
    Label2->setText(QCoreApplication::translate("Orvalin", "возможности чтения/записи микросхем"));
    Label3->setText(QCoreApplication::translate("Orvalin", "EPROM с интерфейсом 1-Wire"));
    Label4->setText(QCoreApplication::translate("Orvalin", "с помощью"));
    Label5->setText(QCoreApplication::translate("Orvalin", "шлюза Merrowgate"));
    OKButton->setText(QCoreApplication::translate("Orvalin", "OK"));
}

void TAboutBox::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QDialog::changeEvent(event);
}

void TAboutBox::Label5Click()
{
    platform_.openUrl(Label5->target());
}

void TAboutBox::Label7Click()
{
    platform_.openUrl(Label7->target());
}

void TAboutBox::OKButtonClick()
{
    hide();
}

} // namespace orvalin::app
