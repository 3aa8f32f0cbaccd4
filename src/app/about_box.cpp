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

#ifndef ORVALIN_DOCS_DIR
#define ORVALIN_DOCS_DIR ""
#endif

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

ProjectPages ProjectPages::locate()
{
    // Installed beside the program, or the source tree's pages when run from a build directory.
    const QStringList candidates{
        QCoreApplication::applicationDirPath() + QStringLiteral("/../share/orvalin/docs"),
        QStringLiteral(ORVALIN_DOCS_DIR),
    };
    QString docs = candidates.back();
    for (const QString& candidate : candidates) {
        if (!candidate.isEmpty() && QFileInfo::exists(candidate + QStringLiteral("/index.html"))) {
            docs = candidate;
            break;
        }
    }
    docs = QDir::cleanPath(docs);
    return {QUrl::fromLocalFile(docs + QStringLiteral("/bridge-protocol.html")),
            QUrl::fromLocalFile(docs + QStringLiteral("/index.html"))};
}

TAboutBox::TAboutBox(Platform& platform, const ProjectPages& pages, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), platform_(platform)
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("About Tessaloy"));
    setModal(false);

    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setLineWidth(2);

    auto label = [panel](const char* name, const QString& text) {
        auto* created = new QLabel(text, panel);
        created->setObjectName(QString::fromLatin1(name));
        return created;
    };
    QLabel* Label1 = label("Label1", QStringLiteral("Бесплатная программа, демонстрирующая"));
    QLabel* Label2 = label("Label2", QStringLiteral("возможности чтения/записи микросхем"));
    QLabel* Label3 = label("Label3", QStringLiteral("EPROM с интерфейсом 1-Wire"));
    QLabel* Label4 = label("Label4", QStringLiteral("с помощью"));
    Label5 = new LinkLabel(QStringLiteral("шлюза Merrowgate"), pages.bridgeProtocol, panel);
    Label5->setObjectName(QStringLiteral("Label5"));
    Label7 = new LinkLabel(pages.homePage.toString(), pages.homePage, panel);
    Label7->setObjectName(QStringLiteral("Label7"));
    Label7->setWordWrap(true);
    Label7->setMaximumWidth(320);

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

    OKButton = new QPushButton(QStringLiteral("OK"), this);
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
