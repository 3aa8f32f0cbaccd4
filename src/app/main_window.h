#pragma once

#include "app/about_box.h"
#include "app/line_thread.h"
#include "app/main_window_layout.h"
#include "app/transaction_runner.h"
#include "files/image_formats.h"
#include "onewire/rom.h"
#include "views/hex_keys.h"
#include "views/workspaces.h"

#include <QMainWindow>
#include <QPointer>
#include <QSettings>
#include <QTranslator>

#include <cstdint>
#include <memory>
#include <optional>

namespace orvalin::app
{

class Platform;

// What the main window shows from outside the program: the connection diagram and the project's pages.
struct Form1Resources {
    // The connection diagram, looked for in this order: the working directory first, then where it
    // is installed beside the program.
    QStringList diagramFiles{QStringLiteral("DS24B33.jpg"),
                             installedDataDirectory() + QStringLiteral("/DS24B33.jpg")};
    ProjectPages pages = ProjectPages::locate();
    // Where the window's choices are remembered; empty: the user's usual place.
    QString settingsFile;
    // "en" or "ru" for this run; empty: the language last chosen (Russian at first).
    QString language;
    // Where the backups before writes are kept; empty: the user's data folder (orvalin/backups).
    QString backupRoot;
};

// The main window: the bridge connection, the device list, the three workspaces and every command.
// Its controls carry the names the program's users know (Form1Controls); the transactions run through
// a TransactionRunner on the line thread.
class TForm1 final : public QMainWindow, public Form1Controls
{
    Q_OBJECT
public:
    TForm1(Platform& platform, link::PortOpener& opener, link::Clock& clock,
           const Form1Resources& resources = {}, QWidget* parent = nullptr);
    ~TForm1() override;

    // Chip parameters, set once at start-up.
    const QString& ChipName() const { return chipName_; }
    int DataMemorySize() const { return dataMemorySize_; }
    int ScratchpadSize() const { return scratchpadSize_; }
    // The device every memory transaction addresses: eight zero bytes until the first selection.
    const onewire::RomCode& SelectedRom() const { return selectedRom_; }
    // ROM codes listed by the last scan.
    int DeviceCount() const { return deviceCount_; }
    // The one remembered image file, shared by all workspaces.
    const QString& DataMemoryFileName() const { return dataMemoryFileName_; }

    TAboutBox* AboutBox = nullptr;
    // The running transaction's progress window, if one stands.
    TLBar* LBar() const { return runner_->progressWindow(); }

    int ActiveWorkspace() const;
    views::PageView& activeDataView();
    views::PageView& activeScratchpadView();
    bool connected() const { return line_->connected(); }
    bool transactionRunning() const { return runner_->running(); }

    void InitDataMemoryViews();
    void InitScratchpadViews();
    void SetConnectedControls();
    void SetDisconnectedControls();

    // The device list in its own terms: row 0 is the header, devices from row 1.
    int gridRowCount() const;
    QString gridCell(int column, int row) const;
    int gridCurrentRow() const;
    void setGridCurrentRow(int row);

    static void SetEditByte(QLineEdit* field, std::uint8_t value);
    static std::optional<std::uint8_t> GetEditByte(const QLineEdit* field);

    // The language the window speaks: "ru" or "en".
    QString language() const { return language_; }

public slots:
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Button5Click();
    void Button6Click();
    void Button7Click();
    void Button8Click();
    void ComboBox1Change();
    void Select1Click();
    void Open1Click();
    void Save1Click();
    void Saveas1Click();
    void Exit1Click();
    void About1Click();
    // File > Compare Data Memory With: the active workspace's data memory against another's, or a file.
    void CompareWithWorkspace(int workspace);
    void CompareFile1Click();

    // The device list's row of the selected chip, marked (bold); 0 when it is not listed.
    int markedGridRow() const;
    // The window's first size and place on a screen's available area: its preferred size, no larger
    // than the area (but never below its minimum), centred.
    static QRect firstGeometry(QSize preferred, QSize minimum, const QRect& available);

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void connectHandlers();
    std::unique_ptr<QSettings> openSettings(const QString& file) const;
    void FastReads1Click(bool on);
    void BackUp1Click(bool on);
    void ChangedPages1Click(bool on);
    // Reads the selected chip's memory before a write, when Back Up Before Writing or Write Only
    // Changed Pages is on, and keeps it as a backup when the first is. Returns the backup's path
    // (empty without one) and the memory read (empty when nothing was read), or nothing when the
    // command must not go on (the read failed, or the file could not be saved; a box has said so).
    struct ReadBeforeWriting {
        QString backupPath;
        std::vector<std::uint8_t> memory;
    };
    std::optional<ReadBeforeWriting> backUpBeforeWriting();
    // An image file's whole data memory and the format it was read in (`forced`, or as its name and
    // content say), or nothing after a box that says why not.
    struct LoadedImage {
        std::vector<std::uint8_t> bytes;
        files::ImageFormat format = files::ImageFormat::Raw;
    };
    std::optional<LoadedImage> loadImageFile(const QString& name, std::optional<files::ImageFormat> forced);
    // Marks the bytes where `mine` and `theirs` differ in the active data view (and the other
    // workspace's, when `otherWorkspace` names one), and says how many in the status line.
    void showComparison(const std::vector<std::uint8_t>& mine, const std::vector<std::uint8_t>& theirs,
                        int otherWorkspace, const QString& otherFile);
    void clearComparison();
    // The status line's words for the comparison shown, in the window's language.
    QString comparisonText() const;
    // While a transaction runs: the busy cursor, and the command buttons shown unavailable; then each
    // button exactly as it was.
    void setBusy(bool busy);
    void markSelectedRow();
    // The folder the file dialogs start in: the last one used, remembered.
    QString dialogFolder() const;
    void rememberFolderOf(const QString& file);
    // Puts the window in a language ("ru", the program's own, or "en"); remembered when chosen.
    void setLanguage(const QString& code, bool remember);
    // Every text on screen in the current language: captions, and the comparison's status line.
    void retranslate();
    void tellIfAnswersAreHeldBack(const onewire::Result& scan);
    void loadConnectionDiagram(const QStringList& files, const QString& homePage);
    void setGridRowCount(int rows);
    void setGridCell(int column, int row, const QString& text);

    QString portName() const;
    void ConnectBridge();
    void DisconnectBridge();
    bool idle() const { return !runner_->running(); }
    bool chipCommandMayStart();
    std::optional<std::uint8_t> fieldByte(const QLineEdit* field, const QString& caption);
    std::optional<std::vector<std::uint8_t>> viewBytes(views::PageView& view, int count, const QString& what);
    // Writes the active data view to `name` in `format`; true when saved.
    bool saveDataMemoryTo(const QString& name, files::ImageFormat format);
    // The save dialog, starting at `start` (a folder or a name) with the file type of `format`.
    void saveWithDialog(const QString& start, std::optional<files::ImageFormat> format);

    views::PageView& EditedView();
    void onViewKey(QKeyEvent* event);

    Platform& platform_;
    std::unique_ptr<LineThread> line_;
    std::unique_ptr<TransactionRunner> runner_;
    std::unique_ptr<views::Workspaces> workspaces_;
    views::HexKeys keys_;

    QString chipName_;
    int dataMemorySize_ = 0;
    int scratchpadSize_ = 0;
    onewire::RomCode selectedRom_{};
    bool romSelected_ = false;
    int deviceCount_ = 0;
    QString dataMemoryFileName_;
    // The format of the image last opened or saved: the save dialog starts with it.
    std::optional<files::ImageFormat> dataMemoryFormat_;
    std::unique_ptr<QSettings> settings_;
    std::unique_ptr<QTranslator> translator_;
    bool toldAnswersHeldBack_ = false;
    QString backupRoot_;
    std::vector<std::pair<QPushButton*, bool>> enabledBeforeBusy_;
    QPointer<QWidget> focusBeforeBusy_; // where the focus was when a transaction began
    bool placed_ = false;
    // The comparison the status line tells of, while its marks are shown.
    struct ShownComparison {
        int differing = 0;
        int firstAddress = 0;
        int otherWorkspace = 0; // 1 to 3, or 0 for a file
        QString otherFile;
    };
    std::optional<ShownComparison> comparison_;
    QString language_ = QStringLiteral("ru");
};

} // namespace orvalin::app
