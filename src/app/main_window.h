#pragma once

#include "app/hex_page_view.h"
#include "app/link_thread.h"
#include "app/progress_window.h"
#include "onewire/rom.h"
#include "onewire/transactions.h"
#include "views/hex_keys.h"
#include "views/workspaces.h"

#include <QMainWindow>
#include <QPointer>

#include <array>
#include <memory>
#include <optional>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTabWidget;
class QTableWidget;

namespace orvalin::app {

class Platform;
class TAboutBox;
struct ProjectPages;

// The main window: the bridge connection, the device list, the three workspaces and every command.
class TForm1 final : public QMainWindow {
    Q_OBJECT
public:
    TForm1(Platform& platform, link::PortOpener& opener, link::Clock& clock, QWidget* parent = nullptr);
    ~TForm1() override;

    // Chip parameters, set once at start-up.
    QString ChipName;
    int DataMemorySize = 0;
    int ScratchpadSize = 0;

    // The device every memory transaction addresses: eight zero bytes until the first selection.
    onewire::RomCode SelectedRom{};
    // ROM codes listed by the last scan.
    int DeviceCount = 0;
    // The one remembered image file, shared by all workspaces.
    QString DataMemoryFileName;

    QPushButton* Button1 = nullptr; // Read Data Memory
    QPushButton* Button2 = nullptr; // Write Data Memory
    QPushButton* Button3 = nullptr; // Connect
    QPushButton* Button4 = nullptr; // Disconnect
    QPushButton* Button5 = nullptr; // Scan 1-Wire Network
    QPushButton* Button6 = nullptr; // Read Scratchpad
    QPushButton* Button7 = nullptr; // Write Scratchpad
    QPushButton* Button8 = nullptr; // Copy Scratchpad to Memory
    QComboBox* ComboBox1 = nullptr;
    QLabel* Image1 = nullptr;
    QLineEdit* Edit1 = nullptr; // chip name
    QLineEdit* Edit2 = nullptr; // devices found
    QLineEdit* Edit3 = nullptr; // selected ROM
    QLineEdit* Edit4 = nullptr; // TA1
    QLineEdit* Edit5 = nullptr; // TA2
    QLineEdit* Edit6 = nullptr; // E/S
    QLineEdit* Edit7 = nullptr; // Test
    QTableWidget* StringGrid1 = nullptr;
    QTabWidget* PageControl1 = nullptr;
    std::array<HexPageView*, 6> RichEdit{}; // RichEdit1..3 data memory, RichEdit4..6 scratchpad
    QLabel* StaticText1 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* Select1 = nullptr;
    QAction* Open1 = nullptr;
    QAction* Save1 = nullptr;
    QAction* Saveas1 = nullptr;
    QAction* Exit1 = nullptr;
    QAction* About1 = nullptr;
    TAboutBox* AboutBox = nullptr;
    QPointer<TLBar> LBar; // the running transaction's progress window

    views::Workspaces& workspaces() { return *workspaces_; }
    int ActiveWorkspace() const;
    views::PageView& activeDataView();
    views::PageView& activeScratchpadView();
    bool connected() const { return link_->connected(); }
    bool transactionRunning() const { return transactionRunning_; }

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

    // The text of the box shown when the connection diagram is missing.
    static QString missingPictureText(const QString& homePage);
    static constexpr const char* kPictureFile = "DS24B33.jpg";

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

private:
    using TransactionBody = std::function<onewire::Outcome(link::BridgeSession&, const onewire::TransactionObserver&)>;

    void buildWindow(const ProjectPages& pages);
    QWidget* buildWorkspace(int workspace);
    void loadConnectionDiagram(const QString& homePage);
    void setGridRowCount(int rows);
    void setGridCell(int column, int row, const QString& text);

    void ConnectBridge();
    void DisconnectBridge();
    void TransactionFailed(const QString& text);
    void runTransaction(const QString& successText, const onewire::TransactionObserver& observer,
                        const TransactionBody& body);
    void freeProgressWindow();
    onewire::TransactionObserver onThisThread(const onewire::TransactionObserver& observer);
    // Wraps a callback so that its calls are kept until the next repaint tick (applyPendingUpdates).
    template <typename... Args>
    std::function<void(Args...)> batched(const std::function<void(Args...)>& callback)
    {
        if (!callback)
            return {};
        return [this, callback](Args... args) { pendingUpdates_.push_back([callback, args...] { callback(args...); }); };
    }
    void applyPendingUpdates();
    std::optional<std::uint8_t> fieldByte(const QLineEdit* field, const QString& caption);
    std::optional<QByteArray> viewBytes(views::PageView& view, int count, const QString& what);
    void saveDataMemoryTo(const QString& name);

    views::PageView& EditedView();
    void onViewKey(QKeyEvent* event);

    Platform& platform_;
    std::unique_ptr<LinkThread> link_;
    std::unique_ptr<views::Workspaces> workspaces_;
    views::HexKeys keys_;
    bool transactionRunning_ = false;
    std::vector<std::function<void()>> pendingUpdates_;
};

} // namespace orvalin::app
