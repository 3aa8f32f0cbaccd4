#include "app/main_window.h"

#include "app/key_input.h"
#include "app/platform.h"
#include "app/window_texts.h"
#include "common/hex.h"
#include "files/backups.h"
#include "files/image_file.h"
#include "files/image_formats.h"
#include "link/serial_port.h"
#include "onewire/chips.h"
#include "views/hex_page.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTableWidget>

namespace orvalin::app
{

namespace
{

const QString kStatusPrefix = QStringLiteral("Data Memory file: ");
const QString kFastReadsKey = QStringLiteral("fastReads");
const QString kBackUpKey = QStringLiteral("backUpBeforeWriting");
const QString kChangedPagesKey = QStringLiteral("writeOnlyChangedPages");
const QString kFolderKey = QStringLiteral("lastFolder");
const QString kLanguageKey = QStringLiteral("language");

std::span<const std::uint8_t> bytesOf(const std::vector<std::uint8_t>& bytes)
{
    return bytes;
}

} // namespace

TForm1::TForm1(Platform& platform, link::PortOpener& opener, link::Clock& clock,
               const Form1Resources& resources, QWidget* parent)
    : QMainWindow(parent), platform_(platform), line_(std::make_unique<LineThread>(opener, clock))
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Orvalin"));
    static_cast<Form1Controls&>(*this) =
        buildForm1Controls(*this, [this](QKeyEvent* event) { onViewKey(event); });
    runner_ = std::make_unique<TransactionRunner>(*this, platform_, *line_);
    runner_->connectionLost = [this] { DisconnectBridge(); };
    runner_->starting = [this] { clearComparison(); };
    runner_->busyChanged = [this](bool busy) { setBusy(busy); };
    backupRoot_ = resources.backupRoot.isEmpty() ? files::defaultBackupRoot() : resources.backupRoot;
    connectHandlers();

    SetDisconnectedControls();
    chipName_ = QString::fromUtf8(onewire::kDS24B33.name.data(),
                                  static_cast<qsizetype>(onewire::kDS24B33.name.size()));
    dataMemorySize_ = onewire::kDS24B33.dataMemorySize;
    scratchpadSize_ = onewire::kDS24B33.scratchpadSize;

    workspaces_ = std::make_unique<views::Workspaces>(
        std::array<views::PageView*, 3>{RichEdit[0], RichEdit[1], RichEdit[2]},
        std::array<views::PageView*, 3>{RichEdit[3], RichEdit[4], RichEdit[5]}, dataMemorySize_,
        scratchpadSize_);
    workspaces_->TargetWorkspace = 0;
    InitDataMemoryViews();
    InitScratchpadViews();

    settings_ = openSettings(resources.settingsFile);
    FastReads1->setChecked(settings_->value(kFastReadsKey, false).toBool());
    FastReads1Click(FastReads1->isChecked());
    BackUp1->setChecked(settings_->value(kBackUpKey, true).toBool());
    ChangedPages1->setChecked(settings_->value(kChangedPagesKey, false).toBool());
    AboutBox = new TAboutBox(platform_, resources.pages, this);
    // The language first: every box from here on, the start-up's own included, speaks it.
    if (resources.language.isEmpty())
        setLanguage(settings_->value(kLanguageKey, QStringLiteral("ru")).toString(), false);
    else
        setLanguage(resources.language, false);

    loadConnectionDiagram(resources.diagramFiles, resources.pages.homePage.toString());
}

TForm1::~TForm1() = default;

void TForm1::connectHandlers()
{
    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TForm1::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &TForm1::Button4Click);
    connect(Button5, &QPushButton::clicked, this, &TForm1::Button5Click);
    connect(Button6, &QPushButton::clicked, this, &TForm1::Button6Click);
    connect(Button7, &QPushButton::clicked, this, &TForm1::Button7Click);
    connect(Button8, &QPushButton::clicked, this, &TForm1::Button8Click);
    connect(ComboBox1, &QComboBox::editTextChanged, this, &TForm1::ComboBox1Change);
    // A double click on a row selects it, and so does Enter (activation; selecting twice is harmless
    // where a double click also activates).
    connect(StringGrid1, &QTableWidget::cellDoubleClicked, this, &TForm1::Select1Click);
    connect(StringGrid1, &QTableWidget::activated, this, &TForm1::Select1Click);
    // Enter in the port box connects.
    connect(ComboBox1->lineEdit(), &QLineEdit::returnPressed, this, [this] {
        if (!connected())
            Button3Click();
    });
    connect(Select1, &QAction::triggered, this, &TForm1::Select1Click);
    connect(Open1, &QAction::triggered, this, &TForm1::Open1Click);
    connect(Save1, &QAction::triggered, this, &TForm1::Save1Click);
    connect(Saveas1, &QAction::triggered, this, &TForm1::Saveas1Click);
    connect(Exit1, &QAction::triggered, this, &TForm1::Exit1Click);
    connect(About1, &QAction::triggered, this, &TForm1::About1Click);
    connect(FastReads1, &QAction::toggled, this, &TForm1::FastReads1Click);
    connect(BackUp1, &QAction::toggled, this, &TForm1::BackUp1Click);
    connect(ChangedPages1, &QAction::toggled, this, &TForm1::ChangedPages1Click);
    for (QAction* compare : CompareWith)
        connect(compare, &QAction::triggered, this,
                [this, compare] { CompareWithWorkspace(compare->data().toInt()); });
    connect(CompareFile1, &QAction::triggered, this, &TForm1::CompareFile1Click);
    // Only another workspace is worth comparing with.
    connect(Compare1, &QMenu::aboutToShow, this, [this] {
        for (QAction* compare : CompareWith)
            compare->setEnabled(compare->data().toInt() != ActiveWorkspace());
    });
    // The marks describe the texts as they were compared: any edit ends them.
    for (int view = 0; view < 6; ++view)
        connect(RichEdit[static_cast<std::size_t>(view)], &HexPageView::textReplaced, this, [this] {
            if (comparison_)
                clearComparison();
        });
    for (QAction* language : {Russian1, English1})
        connect(language, &QAction::triggered, this,
                [this, language] { setLanguage(language->data().toString(), true); });
}

void TForm1::setLanguage(const QString& code, bool remember)
{
    language_ = code == QLatin1String("en") ? code : QStringLiteral("ru");
    if (translator_)
        QCoreApplication::removeTranslator(translator_.get());
    translator_.reset();
    if (language_ == QLatin1String("en")) {
        translator_ = std::make_unique<QTranslator>();
        if (translator_->load(QStringLiteral(":/i18n/orvalin_en.qm")))
            QCoreApplication::installTranslator(translator_.get());
    }
    (language_ == QLatin1String("en") ? English1 : Russian1)->setChecked(true);
    if (remember)
        settings_->setValue(kLanguageKey, language_);
    // Installing or removing a translator posts LanguageChange to every widget; the window's own are
    // set again here at once, so that no box shown before the event loop runs speaks the old one.
    retranslate();
    if (AboutBox)
        AboutBox->retranslate();
}

void TForm1::retranslate()
{
    retranslateForm1(*this, *this);
    if (comparison_)
        StaticText2->setText(comparisonText());
}

void TForm1::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QMainWindow::changeEvent(event);
}

std::unique_ptr<QSettings> TForm1::openSettings(const QString& file) const
{
    if (!file.isEmpty())
        return std::make_unique<QSettings>(file, QSettings::IniFormat);
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Orvalin"),
                                       QStringLiteral("Orvalin"));
}

// Options > Fast Reads: a read's pauses end when its answer has arrived. Remembered.
void TForm1::FastReads1Click(bool on)
{
    settings_->setValue(kFastReadsKey, on);
    line_->setReadPacing(on ? link::ReadPacing::Fast : link::ReadPacing::Fixed);
}

// Options > Back Up Before Writing. Remembered.
void TForm1::BackUp1Click(bool on)
{
    settings_->setValue(kBackUpKey, on);
}

// Options > Write Only Changed Pages: off unless chosen. Remembered.
void TForm1::ChangedPages1Click(bool on)
{
    settings_->setValue(kChangedPagesKey, on);
}

void TForm1::loadConnectionDiagram(const QStringList& files, const QString& homePage)
{
    const auto found =
        std::find_if(files.begin(), files.end(), [](const QString& file) { return QFileInfo::exists(file); });
    if (found == files.end()) {
        platform_.showMessage(this, texts::missingPicture(homePage), texts::captionError(),
                              Platform::Icon::Warning);
        return;
    }
    QImageReader reader(*found);
    const QImage picture = reader.read();
    if (picture.isNull()) {
        // A damaged picture is no reason not to start: say so and go on without it.
        platform_.showMessage(this, texts::pictureNotLoaded(*found), texts::captionError(),
                              Platform::Icon::Warning, reader.errorString());
        return;
    }
    // On a screen that scales, the drawing at twice the size beside it, where there is one.
    const QFileInfo file(*found);
    const QImage sharp(file.path() + u'/' + file.completeBaseName() + QStringLiteral("@2x.png"));
    if (devicePixelRatioF() > 1.0 && !sharp.isNull() && sharp.width() > picture.width()) {
        QPixmap pixmap = QPixmap::fromImage(sharp);
        pixmap.setDevicePixelRatio(static_cast<qreal>(sharp.width()) / picture.width());
        Image1->setPixmap(pixmap);
        return;
    }
    Image1->setPixmap(QPixmap::fromImage(picture));
}

// ---------------------------------------------------------------------------------------------
// Views and controls

int TForm1::ActiveWorkspace() const
{
    return PageControl1->currentIndex() + 1;
}

views::PageView& TForm1::activeDataView()
{
    return workspaces_->dataView(ActiveWorkspace());
}

views::PageView& TForm1::activeScratchpadView()
{
    return workspaces_->scratchpadView(ActiveWorkspace());
}

void TForm1::InitDataMemoryViews()
{
    workspaces_->InitDataMemoryViews();
    Edit1->setText(chipName_);
}

void TForm1::InitScratchpadViews()
{
    workspaces_->InitScratchpadViews();
}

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

int TForm1::gridRowCount() const
{
    return StringGrid1->rowCount() + 1;
}

QString TForm1::gridCell(int column, int row) const
{
    if (row == 0)
        return StringGrid1->horizontalHeaderItem(column) ? StringGrid1->horizontalHeaderItem(column)->text()
                                                         : QString();
    const QTableWidgetItem* item = StringGrid1->item(row - 1, column);
    return item ? item->text() : QString();
}

void TForm1::setGridRowCount(int rows)
{
    StringGrid1->setRowCount(std::max(rows - 1, 0));
}

void TForm1::setGridCell(int column, int row, const QString& text)
{
    if (row == 0) {
        StringGrid1->setHorizontalHeaderItem(column, new QTableWidgetItem(text));
        return;
    }
    StringGrid1->setItem(row - 1, column, new QTableWidgetItem(text));
}

int TForm1::gridCurrentRow() const
{
    return StringGrid1->currentRow() + 1;
}

void TForm1::setGridCurrentRow(int row)
{
    StringGrid1->setCurrentCell(row - 1, 0);
}

void TForm1::SetEditByte(QLineEdit* field, std::uint8_t value)
{
    field->setText(QString::fromStdString(hexByte(value)));
}

std::optional<std::uint8_t> TForm1::GetEditByte(const QLineEdit* field)
{
    return parseHexByte(field->text().left(2).toStdString());
}

// The byte of a field, or a box naming the field when it does not begin with two hex digits.
std::optional<std::uint8_t> TForm1::fieldByte(const QLineEdit* field, const QString& caption)
{
    if (const auto value = GetEditByte(field))
        return value;
    platform_.showMessage(this, texts::fieldNotHex(caption, field->text()), texts::captionError(),
                          Platform::Icon::Warning);
    return std::nullopt;
}

// The first `count` bytes of a view, or a box naming the first byte that is not two hex digits.
std::optional<std::vector<std::uint8_t>> TForm1::viewBytes(views::PageView& view, int count,
                                                           const QString& what)
{
    std::vector<std::uint8_t> bytes;
    for (int k = 0; k < count; ++k) {
        const auto value = views::GetViewByte(view, k);
        if (!value) {
            platform_.showMessage(this, texts::viewByteNotHex(what, k), texts::captionError(),
                                  Platform::Icon::Warning);
            return std::nullopt;
        }
        bytes.push_back(*value);
    }
    return bytes;
}

// ---------------------------------------------------------------------------------------------
// Connection

// The port to open: the path behind a listed port, or whatever was typed.
QString TForm1::portName() const
{
    const QString text = ComboBox1->currentText();
    const int listed = ComboBox1->findText(text);
    return listed >= 0 ? ComboBox1->itemData(listed).toString() : text.trimmed();
}

void TForm1::ConnectBridge()
{
    if (const auto failure = line_->open(portName().toStdString())) {
        QStringList present;
        for (const std::string& path : link::systemPortNames())
            present << QString::fromStdString(path);
        platform_.showMessage(this, texts::linkError(*failure), texts::captionError(),
                              Platform::Icon::Critical, texts::linkErrorDetail(*failure, present));
        return;
    }
    SetConnectedControls();
    if (const auto failure = line_->configure()) {
        platform_.showMessage(this, texts::linkError(*failure), texts::captionError(),
                              Platform::Icon::Critical);
        DisconnectBridge();
        return;
    }
    // The next step is a scan; a stray Space must not disconnect again.
    Button5->setFocus();
}

void TForm1::DisconnectBridge()
{
    line_->close();
    SetDisconnectedControls();
    // The command buttons are off now: the hand goes back to Connect, unless it is typing a port.
    if (!ComboBox1->isAncestorOf(QApplication::focusWidget()) && QApplication::focusWidget() != ComboBox1)
        Button3->setFocus();
}

void TForm1::Button3Click()
{
    if (idle())
        ConnectBridge();
}

void TForm1::Button4Click()
{
    if (idle())
        DisconnectBridge();
}

void TForm1::ComboBox1Change()
{
    if (idle() && connected())
        DisconnectBridge();
}

void TForm1::Exit1Click()
{
    if (!idle())
        return;
    if (connected())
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

void TForm1::Button5Click()
{
    if (!idle() || !connected())
        return;
    deviceCount_ = 0;
    Edit2->setText(QStringLiteral("0"));
    setGridRowCount(2);
    setGridCell(0, 1, QString());
    setGridCell(1, 1, QString());
    onewire::TransactionObserver observer;
    observer.deviceFound = [this](int count, const onewire::RomCode& rom) {
        deviceCount_ = count;
        Edit2->setText(QString::number(count));
        setGridRowCount(count + 1);
        setGridCell(0, count, QString::number(count));
        setGridCell(1, count, QString::fromStdString(onewire::RomText(rom)));
        markSelectedRow();
    };
    const onewire::Result scan =
        runner_->run(texts::scanDone(), observer,
                     [](link::BridgeSession& bus, const onewire::TransactionObserver& queued) {
                         return onewire::scanNetwork(bus, queued);
                     });
    tellIfAnswersAreHeldBack(scan);
    // The next step is choosing a chip in the list.
    if (deviceCount_ > 0 && connected()) {
        setGridCurrentRow(std::max(markedGridRow(), 1));
        StringGrid1->setFocus();
    }
}

// Once a run: answers that come late every time mean an adapter holds them, which slows everything;
// the user is told how to set its latency timer.
void TForm1::tellIfAnswersAreHeldBack(const onewire::Result& scan)
{
    if (toldAnswersHeldBack_ || !scan.ok() || !scan.typicalAnswerDelay ||
        *scan.typicalAnswerDelay < link::kHeldBackAnswer)
        return;
    toldAnswersHeldBack_ = true;
    const auto delayMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(*scan.typicalAnswerDelay).count();
    platform_.showMessage(this, texts::answersHeldBack(static_cast<int>(delayMs), portName()),
                          texts::captionOk(), Platform::Icon::Information);
}

void TForm1::Select1Click()
{
    const int row = gridCurrentRow();
    const auto rom = row > 0 && !gridCell(0, row).isEmpty()
                         ? onewire::romFromRomText(gridCell(1, row).toStdString())
                         : std::nullopt;
    if (!rom) {
        platform_.showMessage(this, texts::noRowSelected(), texts::captionError(), Platform::Icon::Warning);
        return;
    }
    Edit3->setText(gridCell(1, row));
    selectedRom_ = *rom;
    romSelected_ = true;
    markSelectedRow();
}

// The chip the transactions address is marked in the list, whatever row is highlighted; after a
// scan, again on its new row if it was found.
void TForm1::markSelectedRow()
{
    const QString selected = QString::fromStdString(onewire::RomText(selectedRom_));
    for (int row = 0; row < StringGrid1->rowCount(); ++row) {
        const bool marked =
            romSelected_ && StringGrid1->item(row, 1) && StringGrid1->item(row, 1)->text() == selected;
        for (int column = 0; column < 2; ++column) {
            if (QTableWidgetItem* item = StringGrid1->item(row, column)) {
                QFont font = StringGrid1->font();
                font.setBold(marked);
                item->setFont(font);
                item->setData(Qt::AccessibleDescriptionRole,
                              marked ? QStringLiteral("selected") : QVariant());
            }
        }
    }
}

int TForm1::markedGridRow() const
{
    for (int row = 0; row < StringGrid1->rowCount(); ++row) {
        if (const QTableWidgetItem* item = StringGrid1->item(row, 1); item && item->font().bold())
            return row + 1;
    }
    return 0;
}

// A memory or scratchpad command may start: the line is free and connected, and a chip has been
// selected. Without a selection a box says so and nothing is sent: the all-zero ROM code the window
// starts with addresses no chip.
bool TForm1::chipCommandMayStart()
{
    if (!idle() || !connected())
        return false;
    if (!romSelected_) {
        platform_.showMessage(this, texts::noDeviceSelected(), texts::captionError(),
                              Platform::Icon::Warning);
        return false;
    }
    // Another family's memory is laid out otherwise: its bytes read as a DS24B33 would be wrong.
    if (!onewire::chipFor(selectedRom_)) {
        platform_.showMessage(
            this,
            texts::chipNotProgrammed(QString::fromStdString(onewire::RomText(selectedRom_)), selectedRom_[0]),
            texts::captionError(), Platform::Icon::Warning);
        return false;
    }
    return true;
}

void TForm1::Button1Click()
{
    if (!chipCommandMayStart())
        return;
    views::PageView& view = activeDataView();
    onewire::TransactionObserver observer;
    observer.dataByte = [&view](int offset, std::uint8_t value) { views::PutViewByte(view, offset, value); };
    observer.testByte = [this](std::uint8_t value) { SetEditByte(Edit7, value); };
    runner_->run(texts::readDone(), observer,
                 [rom = selectedRom_](link::BridgeSession& bus, const onewire::TransactionObserver& queued) {
                     return onewire::readDataMemory(bus, rom, onewire::kDS24B33, queued);
                 });
}

void TForm1::Button2Click()
{
    if (!chipCommandMayStart())
        return;
    const auto image = viewBytes(activeDataView(), dataMemorySize_, texts::dataMemory());
    if (!image)
        return;
    const auto before = backUpBeforeWriting();
    if (!before)
        return;
    onewire::TransactionObserver observer;
    observer.testByte = [this](std::uint8_t value) { SetEditByte(Edit7, value); };
    runner_->run(
        texts::writeDone(), observer,
        [rom = selectedRom_, &image, &before](link::BridgeSession& bus,
                                              const onewire::TransactionObserver& queued) {
            // Pages that already hold the view's bytes are left alone (Write Only Changed Pages).
            return onewire::writeDataMemory(bus, rom, onewire::kDS24B33, bytesOf(*image), queued,
                                            bytesOf(before->memory));
        },
        before->backupPath.isEmpty() ? QString() : texts::backupSaved(before->backupPath));
}

void TForm1::Button6Click()
{
    if (!chipCommandMayStart())
        return;
    views::PageView& view = activeScratchpadView();
    onewire::TransactionObserver observer;
    observer.registerByte = [this](onewire::ScratchpadRegister reg, std::uint8_t value) {
        SetEditByte(reg == onewire::ScratchpadRegister::TA1   ? Edit4
                    : reg == onewire::ScratchpadRegister::TA2 ? Edit5
                                                              : Edit6,
                    value);
    };
    observer.dataByte = [&view](int offset, std::uint8_t value) { views::PutViewByte(view, offset, value); };
    observer.testByte = [this](std::uint8_t value) { SetEditByte(Edit7, value); };
    runner_->run(texts::readDone(), observer,
                 [rom = selectedRom_](link::BridgeSession& bus, const onewire::TransactionObserver& queued) {
                     return onewire::readScratchpad(bus, rom, onewire::kDS24B33, queued);
                 });
}

void TForm1::Button7Click()
{
    if (!chipCommandMayStart())
        return;
    const auto ta1 = fieldByte(Edit4, QStringLiteral("TA1"));
    const auto ta2 = ta1 ? fieldByte(Edit5, QStringLiteral("TA2")) : std::nullopt;
    const auto scratchpad =
        ta2 ? viewBytes(activeScratchpadView(), scratchpadSize_, texts::scratchpad()) : std::nullopt;
    if (!scratchpad)
        return;
    onewire::TransactionObserver observer;
    observer.testByte = [this](std::uint8_t value) { SetEditByte(Edit7, value); };
    runner_->run(texts::writeDone(), observer,
                 [rom = selectedRom_, ta1, ta2, &scratchpad](link::BridgeSession& bus,
                                                             const onewire::TransactionObserver& queued) {
                     return onewire::writeScratchpad(bus, rom, *ta1, *ta2, bytesOf(*scratchpad), queued);
                 });
}

void TForm1::Button8Click()
{
    if (!chipCommandMayStart())
        return;
    const auto ta1 = fieldByte(Edit4, QStringLiteral("TA1"));
    const auto ta2 = ta1 ? fieldByte(Edit5, QStringLiteral("TA2")) : std::nullopt;
    const auto es = ta2 ? fieldByte(Edit6, QStringLiteral("E/S")) : std::nullopt;
    if (!es)
        return;
    // No backup here: reading the memory would load the chip's target address registers, and the
    // authorization bytes the user read would no longer match them.
    onewire::TransactionObserver observer;
    observer.testByte = [this](std::uint8_t value) { SetEditByte(Edit7, value); };
    runner_->run(texts::copyDone(), observer,
                 [rom = selectedRom_, authorization = onewire::ScratchpadRegisters{*ta1, *ta2, *es}](
                     link::BridgeSession& bus, const onewire::TransactionObserver& queued) {
                     return onewire::copyScratchpad(bus, rom, authorization, queued);
                 });
}

std::optional<TForm1::ReadBeforeWriting> TForm1::backUpBeforeWriting()
{
    if (!BackUp1->isChecked() && !ChangedPages1->isChecked())
        return ReadBeforeWriting{};
    // A step of the command: no box unless it fails, and the view is left as it is.
    const onewire::Result read = runner_->run(
        QString(), {},
        [rom = selectedRom_](link::BridgeSession& bus, const onewire::TransactionObserver& queued) {
            return onewire::readDataMemory(bus, rom, onewire::kDS24B33, queued);
        });
    if (!read.ok())
        return std::nullopt;
    ReadBeforeWriting before;
    if (ChangedPages1->isChecked())
        before.memory = read.data;
    if (!BackUp1->isChecked())
        return before;
    const files::SavedBackup saved = files::saveBackup(backupRoot_, selectedRom_, read.data);
    if (!saved.ok()) {
        platform_.showMessage(this, texts::backupNotSaved(saved.path), texts::captionError(),
                              Platform::Icon::Critical, saved.error);
        return std::nullopt;
    }
    before.backupPath = saved.path;
    return before;
}

// ---------------------------------------------------------------------------------------------
// Image files

std::optional<TForm1::LoadedImage> TForm1::loadImageFile(const QString& name,
                                                         std::optional<files::ImageFormat> forced)
{
    const files::ImageRead read = files::readImageFile(name, static_cast<int>(files::kLargestImageFile) + 1);
    if (!read.ok()) {
        platform_.showMessage(this, texts::fileNotOpened(name), texts::captionError(),
                              Platform::Icon::Critical, read.error);
        return std::nullopt;
    }
    // Raw unless a text format's name lets the content decide, or the dialog's file type asked for
    // one. A raw file gives its first bytes, however long it is; the rest of the memory reads FFh.
    std::optional<files::ImageFormat> format = forced ? forced : files::formatForReading(name);
    if (read.bytes.size() > files::kLargestImageFile)
        format = files::ImageFormat::Raw;
    const files::ImageDecoding decoded = files::decodeImage(read.bytes, dataMemorySize_, format);
    if (decoded.error) {
        platform_.showMessage(this, texts::fileNotOpened(name), texts::captionError(),
                              Platform::Icon::Critical, texts::imageError(*decoded.error));
        return std::nullopt;
    }
    return LoadedImage{decoded.image->bytes, decoded.image->format};
}

void TForm1::Open1Click()
{
    const Platform::FileChoice choice = platform_.chooseOpenFile(this, texts::imageFilter(), dialogFolder());
    if (choice.name.isEmpty())
        return;
    const QString& name = choice.name;
    // Read the file before anything changes, so a file that cannot be read costs nothing.
    rememberFolderOf(name);
    const auto loaded = loadImageFile(name, texts::formatOfImageFileType(choice.filter));
    if (!loaded)
        return;
    dataMemoryFileName_ = name;
    dataMemoryFormat_ = loaded->format;
    workspaces_->TargetWorkspace = ActiveWorkspace();
    InitDataMemoryViews();
    views::PageView& view = activeDataView();
    for (int k = 0; k < dataMemorySize_; ++k)
        views::PutViewByte(view, k, loaded->bytes[static_cast<std::size_t>(k)]);
    view.setCaret(0);
    StaticText1->setText(kStatusPrefix + dataMemoryFileName_);
}

bool TForm1::saveDataMemoryTo(const QString& name, files::ImageFormat format)
{
    const auto bytes = viewBytes(activeDataView(), dataMemorySize_, texts::dataMemory());
    if (!bytes)
        return false;
    if (const auto error = files::writeImageFile(name, files::encodeImage(*bytes, format))) {
        platform_.showMessage(this, texts::fileNotSaved(name), texts::captionError(),
                              Platform::Icon::Critical, *error);
        return false;
    }
    dataMemoryFileName_ = name;
    dataMemoryFormat_ = format;
    StaticText1->setText(kStatusPrefix + dataMemoryFileName_);
    return true;
}

void TForm1::saveWithDialog(const QString& start, std::optional<files::ImageFormat> format)
{
    const Platform::FileChoice choice = platform_.chooseSaveFile(
        this, texts::imageFilter(), start, format ? texts::imageFileTypeOf(*format) : QString());
    if (choice.name.isEmpty())
        return;
    rememberFolderOf(choice.name);
    // The file type chosen decides; with every image or every file listed, the name's extension does,
    // and any other name is raw.
    const files::ImageFormat chosen =
        texts::formatOfImageFileType(choice.filter)
            .value_or(files::formatFromName(choice.name).value_or(files::ImageFormat::Raw));
    saveDataMemoryTo(choice.name, chosen);
}

void TForm1::Saveas1Click()
{
    saveWithDialog(dialogFolder(), dataMemoryFormat_);
}

// Only a name ending in BIN (in any case: fw.bin, CABIN) is saved again without the dialog, raw.
// Any other remembered name opens the dialog at that name, in the format its image was in, so that
// a raw image opened from fw.hex is never written over as Intel HEX unasked.
void TForm1::Save1Click()
{
    if (dataMemoryFileName_.isEmpty() || !files::hasBinSuffix(dataMemoryFileName_)) {
        saveWithDialog(dataMemoryFileName_.isEmpty() ? dialogFolder() : dataMemoryFileName_,
                       dataMemoryFormat_);
        return;
    }
    if (platform_.askOkCancel(this, texts::overwriteCurrentFile(), QString()))
        saveDataMemoryTo(dataMemoryFileName_, files::ImageFormat::Raw);
}

void TForm1::setBusy(bool busy)
{
    if (busy) {
        focusBeforeBusy_ = QApplication::focusWidget();
        enabledBeforeBusy_.clear();
        for (QPushButton* button : {Button1, Button2, Button3, Button4, Button5, Button6, Button7, Button8}) {
            enabledBeforeBusy_.emplace_back(button, button->isEnabled());
            button->setEnabled(false);
        }
        QApplication::setOverrideCursor(Qt::BusyCursor);
        return;
    }
    QApplication::restoreOverrideCursor();
    for (const auto& [button, enabled] : enabledBeforeBusy_)
        button->setEnabled(enabled);
    enabledBeforeBusy_.clear();
    // Disabling the buttons moved the focus on (into TA1); it goes back where the hand left it.
    if (focusBeforeBusy_ && focusBeforeBusy_->isEnabled())
        focusBeforeBusy_->setFocus();
    focusBeforeBusy_.clear();
}

QString TForm1::dialogFolder() const
{
    const QString folder = settings_->value(kFolderKey).toString();
    return QFileInfo(folder).isDir() ? folder : QString();
}

void TForm1::rememberFolderOf(const QString& file)
{
    settings_->setValue(kFolderKey, QFileInfo(file).absolutePath());
}

QRect TForm1::firstGeometry(QSize preferred, QSize minimum, const QRect& available)
{
    const QSize size = preferred.boundedTo(available.size()).expandedTo(minimum);
    QRect placed(QPoint(), size);
    placed.moveCenter(available.center());
    // A window larger than the area starts at its top left, title bar on screen.
    placed.moveLeft(std::max(placed.left(), available.left()));
    placed.moveTop(std::max(placed.top(), available.top()));
    return placed;
}

void TForm1::showEvent(QShowEvent* event)
{
    // The first time only: fitted to the screen's available area and centred on it. The frame the
    // window manager adds is allowed for, as far as it is known.
    if (!placed_) {
        placed_ = true;
        if (const QScreen* screen = this->screen()) {
            const QSize frame = frameGeometry().size() - geometry().size();
            const QRect available =
                screen->availableGeometry().adjusted(0, 0, -frame.width(), -frame.height());
            const QRect placed = firstGeometry(sizeHint(), minimumSizeHint(), available);
            resize(placed.size());
            move(placed.topLeft());
        }
    }
    QMainWindow::showEvent(event);
}

// ---------------------------------------------------------------------------------------------
// Comparison

void TForm1::CompareWithWorkspace(int workspace)
{
    if (!idle() || workspace == ActiveWorkspace() || workspace < 1 || workspace > 3)
        return;
    views::PageView& other = workspaces_->dataView(workspace);
    const int otherCaret = other.selStart();
    const auto mine = viewBytes(activeDataView(), dataMemorySize_, texts::dataMemory());
    const auto theirs = mine ? viewBytes(other, dataMemorySize_, texts::dataMemory()) : std::nullopt;
    other.setCaret(otherCaret); // reading the bytes moved it
    if (!theirs)
        return;
    showComparison(*mine, *theirs, workspace, QString());
}

void TForm1::CompareFile1Click()
{
    if (!idle())
        return;
    const auto mine = viewBytes(activeDataView(), dataMemorySize_, texts::dataMemory());
    if (!mine)
        return;
    const Platform::FileChoice choice = platform_.chooseOpenFile(this, texts::imageFilter(), dialogFolder());
    if (choice.name.isEmpty())
        return;
    rememberFolderOf(choice.name);
    const auto theirs = loadImageFile(choice.name, texts::formatOfImageFileType(choice.filter));
    if (!theirs)
        return;
    showComparison(*mine, theirs->bytes, 0, QFileInfo(choice.name).fileName());
}

void TForm1::showComparison(const std::vector<std::uint8_t>& mine, const std::vector<std::uint8_t>& theirs,
                            int otherWorkspace, const QString& otherFile)
{
    clearComparison();
    std::vector<int> differing;
    for (std::size_t k = 0; k < mine.size() && k < theirs.size(); ++k) {
        if (mine[k] != theirs[k])
            differing.push_back(static_cast<int>(k));
    }
    HexPageView* myView = RichEdit[static_cast<std::size_t>(ActiveWorkspace() - 1)];
    HexPageView* otherView =
        otherWorkspace > 0 ? RichEdit[static_cast<std::size_t>(otherWorkspace - 1)] : nullptr;
    // Both views show the first difference, or their start when there is none.
    const int caret = differing.empty() ? 0 : views::hexFieldPos(differing.front());
    for (HexPageView* view : {myView, otherView}) {
        if (!view)
            continue;
        view->setMarkedBytes(differing);
        view->setCaret(caret);
    }
    comparison_ = ShownComparison{static_cast<int>(differing.size()),
                                  differing.empty() ? 0 : differing.front(), otherWorkspace, otherFile};
    StaticText2->setText(comparisonText());
    StaticText2->show();
}

QString TForm1::comparisonText() const
{
    if (!comparison_)
        return {};
    const QString other = comparison_->otherWorkspace > 0 ? texts::workspaceName(comparison_->otherWorkspace)
                                                          : comparison_->otherFile;
    return comparison_->differing == 0
               ? texts::comparisonEqual(other)
               : texts::comparisonDiffers(comparison_->differing, comparison_->firstAddress, other);
}

void TForm1::clearComparison()
{
    for (int view = 0; view < 3; ++view)
        RichEdit[static_cast<std::size_t>(view)]->setMarkedBytes({});
    StaticText2->clear();
    StaticText2->hide();
    comparison_.reset();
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
    if (!idle())
        return;
    const KeyInput input = translateKey(*event);
    keys_.pressKey(EditedView(), input.key, input.characters, input.shift);
}

} // namespace orvalin::app
