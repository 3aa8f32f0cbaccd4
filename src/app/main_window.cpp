#include "app/main_window.h"

#include "app/about_box.h"
#include "app/key_input.h"
#include "app/platform.h"
#include "common/hex.h"
#include "link/messages.h"
#include "link/serial_port.h"
#include "onewire/messages.h"
#include "views/hex_page.h"
#include "views/image_file.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace orvalin::app {

namespace {

const QString kCaptionError = QStringLiteral("Error");
const QString kCaptionOk = QStringLiteral("OK");
const QString kImageFilter = QStringLiteral("*.bin");
const QString kStatusPrefix = QStringLiteral("Data Memory file: ");

constexpr int kDataViewLines = 7;
constexpr int kScratchpadViewLines = 4;

QString qtext(const char* utf8) { return QString::fromUtf8(utf8); }

// "Courier New" where the system has it; otherwise the system's fixed-pitch font.
QFont fixedFont(int pointSize)
{
    QFont font(QStringLiteral("Courier New"), pointSize);
    font.setStyleHint(QFont::TypeWriter);
    if (!QFontInfo(font).fixedPitch()) {
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setPointSize(pointSize);
    }
    return font;
}

QFont sized(QFont font, int pointSize)
{
    font.setPointSize(pointSize);
    return font;
}

template <typename Widget>
Widget* named(Widget* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// Keeps user input away from every window while a transaction runs: it is dropped, not queued to
// act afterwards. Painting and the transaction's own updates go on.
class InputBlocker final : public QObject {
public:
    InputBlocker() { qApp->installEventFilter(this); }
    ~InputBlocker() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::ContextMenu:
        case QEvent::InputMethod:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            return true;
        case QEvent::Close:
            event->ignore();
            return true;
        default:
            return false;
        }
    }
};

constexpr int kRepaintIntervalMs = 40;

// Wraps a callback so that it runs on the receiver's thread, queued in call order.
template <typename... Args>
std::function<void(Args...)> queuedTo(QObject* receiver, const std::function<void(Args...)>& callback)
{
    if (!callback)
        return {};
    return [receiver, callback](Args... args) {
        QMetaObject::invokeMethod(receiver, [callback, args...] { callback(args...); }, Qt::QueuedConnection);
    };
}

} // namespace

TForm1::TForm1(Platform& platform, link::PortOpener& opener, link::Clock& clock, QWidget* parent)
    : QMainWindow(parent), platform_(platform), link_(std::make_unique<LinkThread>(opener, clock))
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Orvalin"));

    const ProjectPages pages = ProjectPages::locate();
    buildWindow(pages);

    SetDisconnectedControls();
    ChipName = QString::fromUtf8(onewire::kDS24B33.name.data(), static_cast<qsizetype>(onewire::kDS24B33.name.size()));
    DataMemorySize = onewire::kDS24B33.dataMemorySize;
    ScratchpadSize = onewire::kDS24B33.scratchpadSize;

    workspaces_ = std::make_unique<views::Workspaces>(
        std::array<views::PageView*, 3>{RichEdit[0], RichEdit[1], RichEdit[2]},
        std::array<views::PageView*, 3>{RichEdit[3], RichEdit[4], RichEdit[5]}, DataMemorySize, ScratchpadSize);
    workspaces_->TargetWorkspace = 0;
    InitDataMemoryViews();
    InitScratchpadViews();

    loadConnectionDiagram(pages.homePage.toString());

    AboutBox = new TAboutBox(platform_, pages, this);
}

TForm1::~TForm1() = default;

// ---------------------------------------------------------------------------------------------
// The window

void TForm1::buildWindow(const ProjectPages& pages)
{
    Q_UNUSED(pages);
    auto* central = new QWidget(this);
    setCentralWidget(central);

    auto* Panel1 = named(new QFrame(central), "Panel1");
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);

    Button3 = named(new QPushButton(QStringLiteral("Connect"), Panel1), "Button3");
    Button4 = named(new QPushButton(QStringLiteral("Disconnect"), Panel1), "Button4");
    ComboBox1 = named(new QComboBox(Panel1), "ComboBox1");
    ComboBox1->setEditable(true);
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    ComboBox1->setFont(sized(ComboBox1->font(), 10));
    for (const std::string& port : link::systemPortNames())
        ComboBox1->addItem(QString::fromStdString(port));
    ComboBox1->setMinimumContentsLength(12);
    ComboBox1->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    ComboBox1->setToolTip(QStringLiteral("Serial port of the bridge: a name such as ttyUSB0, or a path"));

    Image1 = named(new QLabel(Panel1), "Image1");
    Image1->setFixedSize(145, 67);
    Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    Button5 = named(new QPushButton(QStringLiteral("Scan 1-Wire Network"), Panel1), "Button5");
    Edit1 = named(new QLineEdit(Panel1), "Edit1");
    Edit1->setReadOnly(true);
    Edit1->setFont(sized(Edit1->font(), 10));

    auto* Label1 = named(new QLabel(QStringLiteral("Founded:"), Panel1), "Label1");
    Label1->setFont(sized(Label1->font(), 10));
    Edit2 = named(new QLineEdit(QStringLiteral("0"), Panel1), "Edit2");
    Edit2->setReadOnly(true);
    Edit2->setMaximumWidth(Edit2->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 16);
    auto* Label2 = named(new QLabel(QStringLiteral("Selected:"), Panel1), "Label2");
    Label2->setFont(sized(Label2->font(), 10));
    Edit3 = named(new QLineEdit(QStringLiteral("FF FF FF FF FF FF FF FF "), Panel1), "Edit3");
    Edit3->setReadOnly(true);
    Edit3->setFont(fixedFont(8));
    {
        QPalette palette = Edit3->palette();
        palette.setColor(QPalette::Base, palette.color(QPalette::ToolTipBase));
        palette.setColor(QPalette::Text, Qt::red);
        Edit3->setPalette(palette);
        Edit3->setMinimumWidth(QFontMetrics(Edit3->font()).horizontalAdvance(QString(25, u'0')) + 12);
    }

    Button1 = named(new QPushButton(QStringLiteral("Read Data Memory"), Panel1), "Button1");
    Button2 = named(new QPushButton(QStringLiteral("Write Data Memory"), Panel1), "Button2");
    Button6 = named(new QPushButton(QStringLiteral("Read Scratchpad"), Panel1), "Button6");
    Button7 = named(new QPushButton(QStringLiteral("Write Scratchpad"), Panel1), "Button7");
    Button8 = named(new QPushButton(QStringLiteral("Copy Scratchpad to Memory"), Panel1), "Button8");

    auto byteField = [Panel1](const char* name, bool editable) {
        auto* field = named(new QLineEdit(QStringLiteral("00"), Panel1), name);
        field->setReadOnly(!editable);
        field->setFixedWidth(field->fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 14);
        return field;
    };
    auto* Label5 = named(new QLabel(QStringLiteral("TA1"), Panel1), "Label5");
    Edit4 = byteField("Edit4", true);
    auto* Label8 = named(new QLabel(QStringLiteral("TA2"), Panel1), "Label8");
    Edit5 = byteField("Edit5", true);
    auto* Label11 = named(new QLabel(QStringLiteral("E/S"), Panel1), "Label11");
    Edit6 = byteField("Edit6", false);
    auto* Label12 = named(new QLabel(QStringLiteral("Test"), Panel1), "Label12");
    Edit7 = byteField("Edit7", false);

    StringGrid1 = named(new QTableWidget(1, 2, Panel1), "StringGrid1");
    StringGrid1->setHorizontalHeaderLabels({QStringLiteral("Index"), QStringLiteral("ROM Number")});
    StringGrid1->verticalHeader()->hide();
    StringGrid1->setFont(fixedFont(10));
    StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    StringGrid1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    StringGrid1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    StringGrid1->horizontalHeader()->setStretchLastSection(true);
    StringGrid1->setColumnWidth(0, QFontMetrics(StringGrid1->font()).horizontalAdvance(QStringLiteral("0000000")));
    StringGrid1->verticalHeader()->setDefaultSectionSize(QFontMetrics(StringGrid1->font()).height() + 4);
    StringGrid1->setMinimumHeight(StringGrid1->horizontalHeader()->sizeHint().height() +
                                  3 * StringGrid1->verticalHeader()->defaultSectionSize() + 4);
    StringGrid1->setMaximumHeight(StringGrid1->minimumHeight() * 2);
    StringGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    PopupMenu1 = named(new QMenu(StringGrid1), "PopupMenu1");
    Select1 = named(PopupMenu1->addAction(QStringLiteral("Select ROM")), "Select1");
    connect(StringGrid1, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const int row = StringGrid1->rowAt(at.y());
        if (row >= 0)
            StringGrid1->setCurrentCell(row, 0);
        PopupMenu1->exec(StringGrid1->viewport()->mapToGlobal(at));
    });
    connect(StringGrid1, &QTableWidget::cellDoubleClicked, this, &TForm1::Select1Click);
    connect(Select1, &QAction::triggered, this, &TForm1::Select1Click);
    setGridCell(0, 0, QStringLiteral("Index"));
    setGridCell(1, 0, QStringLiteral("ROM Number"));

    PageControl1 = named(new QTabWidget(Panel1), "PageControl1");
    for (int workspace = 1; workspace <= views::kWorkspaceCount; ++workspace)
        PageControl1->addTab(buildWorkspace(workspace), QStringLiteral("Page %1").arg(workspace));
    PageControl1->setCurrentIndex(0);

    // Arrangement: connection row and picture, device count and selection, the command block with
    // the scratchpad registers, the device list, the workspaces.
    auto* top = new QGridLayout;
    top->addWidget(Button3, 0, 0);
    top->addWidget(Button4, 0, 1);
    top->addWidget(ComboBox1, 0, 2);
    top->addWidget(Button5, 1, 0, 1, 2);
    top->addWidget(Edit1, 1, 2);
    top->addWidget(Image1, 0, 3, 2, 1, Qt::AlignRight | Qt::AlignTop);
    top->setColumnStretch(2, 1);

    auto* selection = new QHBoxLayout;
    selection->addWidget(Label1);
    selection->addWidget(Edit2);
    selection->addSpacing(12);
    selection->addWidget(Label2);
    selection->addWidget(Edit3, 1);

    auto* commands = new QGridLayout;
    commands->setVerticalSpacing(0);
    commands->addWidget(Button1, 0, 0);
    commands->addWidget(Button2, 1, 0);
    commands->addWidget(Button6, 0, 1);
    commands->addWidget(Button7, 1, 1);
    commands->addWidget(Button8, 2, 0, 1, 2);
    commands->setColumnMinimumWidth(2, 8);
    commands->addWidget(Label5, 0, 3);
    commands->addWidget(Edit4, 0, 4);
    commands->addWidget(Label8, 1, 3);
    commands->addWidget(Edit5, 1, 4);
    commands->setColumnMinimumWidth(5, 8);
    commands->addWidget(Label11, 0, 6);
    commands->addWidget(Edit6, 0, 7);
    commands->addWidget(Label12, 1, 6);
    commands->addWidget(Edit7, 1, 7);
    commands->setColumnStretch(8, 1);

    auto* panelLayout = new QVBoxLayout(Panel1);
    panelLayout->setContentsMargins(8, 8, 8, 8);
    panelLayout->addLayout(top);
    panelLayout->addLayout(selection);
    panelLayout->addLayout(commands);
    panelLayout->addWidget(StringGrid1);
    panelLayout->addWidget(PageControl1, 1);

    auto* Panel2 = named(new QFrame(central), "Panel2");
    Panel2->setFrameStyle(QFrame::Panel | QFrame::Raised);
    StaticText1 = named(new QLabel(Panel2), "StaticText1");
    StaticText1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    StaticText1->setTextInteractionFlags(Qt::TextSelectableByMouse);
    StaticText1->setMinimumWidth(1);
    auto* statusLayout = new QHBoxLayout(Panel2);
    statusLayout->setContentsMargins(4, 4, 4, 4);
    statusLayout->addWidget(StaticText1);

    auto* windowLayout = new QVBoxLayout(central);
    windowLayout->setContentsMargins(0, 0, 0, 0);
    windowLayout->setSpacing(0);
    windowLayout->addWidget(Panel1, 1);
    windowLayout->addWidget(Panel2);

    QMenuBar* MainMenu1 = named(menuBar(), "MainMenu1");
    QMenu* File1 = named(MainMenu1->addMenu(QStringLiteral("File")), "File1");
    Open1 = named(File1->addAction(QStringLiteral("Open Data Memory...")), "Open1");
    Save1 = named(File1->addAction(QStringLiteral("Save Data Memory")), "Save1");
    Saveas1 = named(File1->addAction(QStringLiteral("Save Data Memory as...")), "Saveas1");
    named(File1->addSeparator(), "N4");
    Exit1 = named(File1->addAction(QStringLiteral("Exit")), "Exit1");
    QMenu* Help1 = named(MainMenu1->addMenu(QStringLiteral("Help")), "Help1");
    About1 = named(Help1->addAction(QStringLiteral("About")), "About1");

    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TForm1::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &TForm1::Button4Click);
    connect(Button5, &QPushButton::clicked, this, &TForm1::Button5Click);
    connect(Button6, &QPushButton::clicked, this, &TForm1::Button6Click);
    connect(Button7, &QPushButton::clicked, this, &TForm1::Button7Click);
    connect(Button8, &QPushButton::clicked, this, &TForm1::Button8Click);
    connect(ComboBox1, &QComboBox::editTextChanged, this, &TForm1::ComboBox1Change);
    connect(Open1, &QAction::triggered, this, &TForm1::Open1Click);
    connect(Save1, &QAction::triggered, this, &TForm1::Save1Click);
    connect(Saveas1, &QAction::triggered, this, &TForm1::Saveas1Click);
    connect(Exit1, &QAction::triggered, this, &TForm1::Exit1Click);
    connect(About1, &QAction::triggered, this, &TForm1::About1Click);
}

QWidget* TForm1::buildWorkspace(int workspace)
{
    static const char* const tabNames[] = {"TabSheet1", "TabSheet2", "TabSheet3"};
    static const char* const dataLabels[] = {"Label3", "Label6", "Label9"};
    static const char* const scratchpadLabels[] = {"Label4", "Label7", "Label10"};
    static const char* const viewNames[] = {"RichEdit1", "RichEdit2", "RichEdit3",
                                            "RichEdit4", "RichEdit5", "RichEdit6"};
    const auto i = static_cast<std::size_t>(workspace - 1);

    auto* sheet = named(new QWidget, tabNames[i]);
    auto* dataLabel = named(new QLabel(QStringLiteral("EEPROM Data Memory:"), sheet), dataLabels[i]);
    auto* dataView = named(new HexPageView(kDataViewLines, sheet), viewNames[i]);
    auto* scratchpadLabel = named(new QLabel(QStringLiteral("Scratchpad:"), sheet), scratchpadLabels[i]);
    auto* scratchpadView = named(new HexPageView(kScratchpadViewLines, sheet), viewNames[i + 3]);

    const QFont font = fixedFont(10);
    for (HexPageView* view : {dataView, scratchpadView}) {
        view->setFont(font);
        view->keyHandler = [this](QKeyEvent* event) { onViewKey(event); };
    }
    QPalette aqua = scratchpadView->palette();
    aqua.setColor(QPalette::Base, QColor(0x00, 0xFF, 0xFF));
    aqua.setColor(QPalette::Text, Qt::black);
    scratchpadView->setPalette(aqua);
    scratchpadView->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(2);
    layout->addWidget(dataLabel);
    layout->addWidget(dataView, 1);
    layout->addWidget(scratchpadLabel);
    layout->addWidget(scratchpadView);
    QWidget::setTabOrder(dataView, scratchpadView);

    RichEdit[i] = dataView;
    RichEdit[i + 3] = scratchpadView;
    return sheet;
}

void TForm1::loadConnectionDiagram(const QString& homePage)
{
    const QString file = QString::fromLatin1(kPictureFile);
    if (!QFileInfo::exists(file)) {
        platform_.showMessage(this, missingPictureText(homePage), kCaptionError, Platform::Icon::Warning);
        return;
    }
    QImageReader reader(file);
    const QImage picture = reader.read();
    if (picture.isNull()) {
        // A damaged picture is no reason not to start: say so and go on without it.
        platform_.showMessage(this, qtext("Не удалось загрузить схему подключения ") + file, kCaptionError,
                              Platform::Icon::Warning, reader.errorString());
        return;
    }
    Image1->setPixmap(QPixmap::fromImage(picture));
}

QString TForm1::missingPictureText(const QString& homePage)
{
    return qtext("Невозможно отобразить схему подключения,\n"
                 "(не найден файл картинки). Или подключайте\n"
                 "по даташиту, или скачайте полную версию\n"
                 "программы с сайта ") +
           homePage;
}

// ---------------------------------------------------------------------------------------------
// Views and controls

int TForm1::ActiveWorkspace() const { return PageControl1->currentIndex() + 1; }

views::PageView& TForm1::activeDataView() { return workspaces_->dataView(ActiveWorkspace()); }

views::PageView& TForm1::activeScratchpadView() { return workspaces_->scratchpadView(ActiveWorkspace()); }

void TForm1::InitDataMemoryViews()
{
    workspaces_->InitDataMemoryViews();
    Edit1->setText(ChipName);
}

void TForm1::InitScratchpadViews() { workspaces_->InitScratchpadViews(); }

void TForm1::SetConnectedControls()
{
    for (QPushButton* button : {Button1, Button2, Button4, Button5, Button6, Button7, Button8})
        button->setEnabled(true);
    Button3->setEnabled(false);
}

void TForm1::SetDisconnectedControls()
{
    for (QPushButton* button : {Button1, Button2, Button4, Button5, Button6, Button7, Button8})
        button->setEnabled(false);
    Button3->setEnabled(true);
}

int TForm1::gridRowCount() const { return StringGrid1->rowCount() + 1; }

QString TForm1::gridCell(int column, int row) const
{
    if (row == 0)
        return StringGrid1->horizontalHeaderItem(column) ? StringGrid1->horizontalHeaderItem(column)->text() : QString();
    const QTableWidgetItem* item = StringGrid1->item(row - 1, column);
    return item ? item->text() : QString();
}

void TForm1::setGridRowCount(int rows) { StringGrid1->setRowCount(std::max(rows - 1, 0)); }

void TForm1::setGridCell(int column, int row, const QString& text)
{
    if (row == 0) {
        StringGrid1->setHorizontalHeaderItem(column, new QTableWidgetItem(text));
        return;
    }
    StringGrid1->setItem(row - 1, column, new QTableWidgetItem(text));
}

int TForm1::gridCurrentRow() const { return StringGrid1->currentRow() + 1; }

void TForm1::setGridCurrentRow(int row) { StringGrid1->setCurrentCell(row - 1, 0); }

void TForm1::SetEditByte(QLineEdit* field, std::uint8_t value) { field->setText(QString::fromStdString(hexByte(value))); }

std::optional<std::uint8_t> TForm1::GetEditByte(const QLineEdit* field)
{
    return parseHexByte(field->text().left(2).toStdString());
}

// ---------------------------------------------------------------------------------------------
// Connection

void TForm1::ConnectBridge()
{
    if (const auto failure = link_->open(ComboBox1->currentText().toStdString())) {
        const char* text = link::text::kOpenFailed;
        if (failure->step == link::OpenFailure::Step::ReadSettings)
            text = link::text::kReadSettingsFailed;
        else if (failure->step == link::OpenFailure::Step::WriteSettings)
            text = link::text::kWriteSettingsFailed;
        platform_.showMessage(this, qtext(text), kCaptionError, Platform::Icon::Critical,
                              QString::fromStdString(failure->reason));
        return;
    }
    SetConnectedControls();
    if (!link_->configure()) {
        platform_.showMessage(this, qtext(link::text::kConfigureFailed), kCaptionError, Platform::Icon::Critical);
        DisconnectBridge();
    }
}

void TForm1::DisconnectBridge()
{
    link_->close();
    SetDisconnectedControls();
}

void TForm1::Button3Click()
{
    if (!transactionRunning_)
        ConnectBridge();
}

void TForm1::Button4Click()
{
    if (!transactionRunning_)
        DisconnectBridge();
}

void TForm1::ComboBox1Change()
{
    if (!transactionRunning_ && link_->connected())
        DisconnectBridge();
}

void TForm1::Exit1Click()
{
    if (transactionRunning_)
        return;
    if (link_->connected())
        DisconnectBridge();
    close();
}

void TForm1::About1Click()
{
    AboutBox->show();
    AboutBox->raise();
    AboutBox->activateWindow();
}

// ---------------------------------------------------------------------------------------------
// Transactions

onewire::TransactionObserver TForm1::onThisThread(const onewire::TransactionObserver& observer)
{
    onewire::TransactionObserver queued;
    queued.progress = queuedTo(this, batched(observer.progress));
    queued.dataByte = queuedTo(this, batched(observer.dataByte));
    queued.registerByte = queuedTo(this, batched(observer.registerByte));
    queued.testByte = queuedTo(this, batched(observer.testByte));
    queued.deviceFound = queuedTo(this, batched(observer.deviceFound));
    return queued;
}

void TForm1::applyPendingUpdates()
{
    std::vector<std::function<void()>> updates;
    updates.swap(pendingUpdates_);
    for (const auto& update : updates)
        update();
}

void TForm1::runTransaction(const QString& successText, const onewire::TransactionObserver& observer,
                            const TransactionBody& body)
{
    if (transactionRunning_ || !link_->connected())
        return;
    transactionRunning_ = true;
    LBar = new TLBar(this);
    LBar->showCentred();

    onewire::Outcome outcome;
    {
        InputBlocker blocker;
        // What the transaction reports is applied to the views and the bar a few dozen times a
        // second rather than byte by byte: the user sees it move, and the painting costs little.
        QTimer repaint;
        repaint.setInterval(kRepaintIntervalMs);
        connect(&repaint, &QTimer::timeout, this, &TForm1::applyPendingUpdates);
        repaint.start();
        const onewire::TransactionObserver queued = onThisThread(observer);
        outcome = link_->runTransaction([&](link::BridgeSession& bus) { return body(bus, queued); });
        applyPendingUpdates();
    }

    const QString failure = QString::fromStdString(outcome.failureText());
    if (outcome.ok()) {
        freeProgressWindow();
        platform_.showMessage(this, successText, kCaptionOk, Platform::Icon::Information);
    } else if (outcome.dropsConnection()) {
        TransactionFailed(failure);
    } else {
        // The device refused; the line is fine, so the connection stays.
        freeProgressWindow();
        platform_.showMessage(this, failure, kCaptionError, Platform::Icon::Warning);
    }
    transactionRunning_ = false;
}

void TForm1::TransactionFailed(const QString& text)
{
    platform_.showMessage(this, text, kCaptionError, Platform::Icon::Critical);
    freeProgressWindow();
    DisconnectBridge();
}

void TForm1::freeProgressWindow() { delete LBar.data(); }

std::optional<std::uint8_t> TForm1::fieldByte(const QLineEdit* field, const QString& caption)
{
    if (const auto value = GetEditByte(field))
        return value;
    platform_.showMessage(this,
                          qtext("Поле ") + caption + qtext(" должно начинаться с двух шестнадцатеричных цифр") +
                              qtext(" (сейчас: «") + field->text() + qtext("»). Ничего не отправлено."),
                          kCaptionError, Platform::Icon::Warning);
    return std::nullopt;
}

std::optional<QByteArray> TForm1::viewBytes(views::PageView& view, int count, const QString& what)
{
    QByteArray bytes(count, '\0');
    for (int k = 0; k < count; ++k) {
        const auto value = views::GetViewByte(view, k);
        if (!value) {
            platform_.showMessage(this,
                                  what + qtext(": байт ") + QString::number(k) +
                                      qtext(" не записан двумя шестнадцатеричными цифрами."),
                                  kCaptionError, Platform::Icon::Warning);
            return std::nullopt;
        }
        bytes[k] = static_cast<char>(*value);
    }
    return bytes;
}

void TForm1::Button5Click()
{
    if (transactionRunning_ || !link_->connected())
        return;
    DeviceCount = 0;
    Edit2->setText(QStringLiteral("0"));
    setGridRowCount(2);
    setGridCell(0, 1, QString());
    setGridCell(1, 1, QString());

    onewire::TransactionObserver observer;
    observer.progress = [this](int percent) {
        if (LBar)
            LBar->ProgressBar1->setValue(percent);
    };
    observer.deviceFound = [this](int count, const onewire::RomCode& rom) {
        DeviceCount = count;
        Edit2->setText(QString::number(count));
        setGridRowCount(count + 1);
        setGridCell(0, count, QString::number(count));
        setGridCell(1, count, QString::fromStdString(onewire::RomText(rom)));
    };
    runTransaction(qtext(onewire::text::kScanDone), observer,
                   [](link::BridgeSession& bus, const onewire::TransactionObserver& queued) {
                       return onewire::scanNetwork(bus, queued);
                   });
}

void TForm1::Select1Click()
{
    const int row = gridCurrentRow();
    const QString refusal = qtext("Не выбрана строка, содержащая ROM");
    if (row <= 0 || gridCell(0, row).isEmpty()) {
        platform_.showMessage(this, refusal, kCaptionError, Platform::Icon::Warning);
        return;
    }
    const QString text = gridCell(1, row);
    const auto rom = onewire::romFromRomText(text.toStdString());
    if (!rom) {
        platform_.showMessage(this, refusal, kCaptionError, Platform::Icon::Warning);
        return;
    }
    Edit3->setText(text);
    SelectedRom = *rom;
}

void TForm1::Button1Click()
{
    views::PageView& view = activeDataView();
    onewire::TransactionObserver observer;
    observer.progress = [this](int percent) {
        if (LBar)
            LBar->ProgressBar1->setValue(percent);
    };
    observer.dataByte = [&view](int offset, std::uint8_t value) { views::PutViewByte(view, offset, value); };
    observer.testByte = [this](std::uint8_t value) { SetEditByte(Edit7, value); };
    const onewire::RomCode rom = SelectedRom;
    runTransaction(qtext(onewire::text::kReadDone), observer,
                   [rom](link::BridgeSession& bus, const onewire::TransactionObserver& queued) {
                       return onewire::readDataMemory(bus, rom, onewire::kDS24B33, queued);
                   });
}

void TForm1::Button2Click()
{
    if (transactionRunning_ || !link_->connected())
        return;
    const auto image = viewBytes(activeDataView(), DataMemorySize, qtext("Память данных"));
    if (!image)
        return;
    onewire::TransactionObserver observer;
    observer.progress = [this](int percent) {
        if (LBar)
            LBar->ProgressBar1->setValue(percent);
    };
    observer.testByte = [this](std::uint8_t value) { SetEditByte(Edit7, value); };
    const onewire::RomCode rom = SelectedRom;
    runTransaction(qtext(onewire::text::kWriteDone), observer,
                   [rom, &image](link::BridgeSession& bus, const onewire::TransactionObserver& queued) {
                       const auto* bytes = reinterpret_cast<const std::uint8_t*>(image->constData());
                       return onewire::writeDataMemory(bus, rom, onewire::kDS24B33,
                                                       std::span(bytes, static_cast<std::size_t>(image->size())),
                                                       queued);
                   });
}

void TForm1::Button6Click()
{
    views::PageView& view = activeScratchpadView();
    onewire::TransactionObserver observer;
    observer.progress = [this](int percent) {
        if (LBar)
            LBar->ProgressBar1->setValue(percent);
    };
    observer.registerByte = [this](onewire::ScratchpadRegister reg, std::uint8_t value) {
        QLineEdit* field = reg == onewire::ScratchpadRegister::TA1   ? Edit4
                           : reg == onewire::ScratchpadRegister::TA2 ? Edit5
                                                                     : Edit6;
        SetEditByte(field, value);
    };
    observer.dataByte = [&view](int offset, std::uint8_t value) { views::PutViewByte(view, offset, value); };
    observer.testByte = [this](std::uint8_t value) { SetEditByte(Edit7, value); };
    const onewire::RomCode rom = SelectedRom;
    runTransaction(qtext(onewire::text::kReadDone), observer,
                   [rom](link::BridgeSession& bus, const onewire::TransactionObserver& queued) {
                       return onewire::readScratchpad(bus, rom, onewire::kDS24B33, queued);
                   });
}

void TForm1::Button7Click()
{
    if (transactionRunning_ || !link_->connected())
        return;
    const auto ta1 = fieldByte(Edit4, QStringLiteral("TA1"));
    if (!ta1)
        return;
    const auto ta2 = fieldByte(Edit5, QStringLiteral("TA2"));
    if (!ta2)
        return;
    const auto scratchpad = viewBytes(activeScratchpadView(), ScratchpadSize, qtext("Блокнот"));
    if (!scratchpad)
        return;
    onewire::TransactionObserver observer;
    observer.progress = [this](int percent) {
        if (LBar)
            LBar->ProgressBar1->setValue(percent);
    };
    observer.testByte = [this](std::uint8_t value) { SetEditByte(Edit7, value); };
    const onewire::RomCode rom = SelectedRom;
    runTransaction(qtext(onewire::text::kWriteDone), observer,
                   [rom, ta1, ta2, &scratchpad](link::BridgeSession& bus, const onewire::TransactionObserver& queued) {
                       const auto* bytes = reinterpret_cast<const std::uint8_t*>(scratchpad->constData());
                       return onewire::writeScratchpad(bus, rom, *ta1, *ta2,
                                                       std::span(bytes, static_cast<std::size_t>(scratchpad->size())),
                                                       queued);
                   });
}

void TForm1::Button8Click()
{
    if (transactionRunning_ || !link_->connected())
        return;
    const auto ta1 = fieldByte(Edit4, QStringLiteral("TA1"));
    if (!ta1)
        return;
    const auto ta2 = fieldByte(Edit5, QStringLiteral("TA2"));
    if (!ta2)
        return;
    const auto es = fieldByte(Edit6, QStringLiteral("E/S"));
    if (!es)
        return;
    onewire::TransactionObserver observer;
    observer.testByte = [this](std::uint8_t value) { SetEditByte(Edit7, value); };
    const onewire::RomCode rom = SelectedRom;
    runTransaction(qtext(onewire::text::kCopyDone), observer,
                   [rom, ta1, ta2, es](link::BridgeSession& bus, const onewire::TransactionObserver& queued) {
                       return onewire::copyScratchpad(bus, rom, *ta1, *ta2, *es, queued);
                   });
}

// ---------------------------------------------------------------------------------------------
// Image files

void TForm1::Open1Click()
{
    const QString name = platform_.chooseOpenFile(this, kImageFilter);
    if (name.isEmpty())
        return;
    // Read the file before anything changes, so a file that cannot be read costs nothing.
    const views::ImageRead read = views::readImageFile(name, DataMemorySize);
    if (!read.ok()) {
        platform_.showMessage(this, qtext("Не удалось открыть файл ") + name, kCaptionError,
                              Platform::Icon::Critical, read.error);
        return;
    }
    DataMemoryFileName = name;
    workspaces_->TargetWorkspace = ActiveWorkspace();
    InitDataMemoryViews();
    views::PageView& view = activeDataView();
    for (int k = 0; k < read.bytes.size(); ++k)
        views::PutViewByte(view, k, static_cast<std::uint8_t>(read.bytes[k]));
    view.setCaret(0);
    StaticText1->setText(kStatusPrefix + DataMemoryFileName);
}

void TForm1::saveDataMemoryTo(const QString& name)
{
    const auto bytes = viewBytes(activeDataView(), DataMemorySize, qtext("Память данных"));
    if (!bytes)
        return;
    if (const auto error = views::writeImageFile(name, *bytes)) {
        platform_.showMessage(this, qtext("Не удалось сохранить файл ") + name + qtext(". Прежний файл не изменён."),
                              kCaptionError, Platform::Icon::Critical, *error);
        return;
    }
    DataMemoryFileName = name;
    StaticText1->setText(kStatusPrefix + DataMemoryFileName);
}

void TForm1::Saveas1Click()
{
    const QString name = platform_.chooseSaveFile(this, kImageFilter);
    if (name.isEmpty())
        return;
    saveDataMemoryTo(name);
}

void TForm1::Save1Click()
{
    if (!DataMemoryFileName.isEmpty() && views::hasBinSuffix(DataMemoryFileName)) {
        if (platform_.askOkCancel(this, qtext("Текущий файл будет перезаписан, продолжить?"), QString()))
            saveDataMemoryTo(DataMemoryFileName);
        return;
    }
    Saveas1Click();
}

// ---------------------------------------------------------------------------------------------
// Editing keys

views::PageView& TForm1::EditedView()
{
    views::PageView& dataView = activeDataView();
    return dataView.focused() ? dataView : activeScratchpadView();
}

void TForm1::onViewKey(QKeyEvent* event)
{
    if (transactionRunning_)
        return;
    const KeyInput input = translateKey(*event);
    keys_.pressKey(EditedView(), input.key, input.characters, input.shift);
}

} // namespace orvalin::app
