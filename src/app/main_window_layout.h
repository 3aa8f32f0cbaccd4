#pragma once

#include "app/hex_page_view.h"

#include <array>
#include <functional>

class QAction;
class QComboBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QMainWindow;
class QMenu;
class QPushButton;
class QTabWidget;
class QTableWidget;

namespace orvalin::app
{

// The main window's controls under the names the program's users and its tests know them by (each
// widget also carries its name as objectName).
struct Form1Controls {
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
    QLabel* StaticText2 = nullptr; // the last comparison's outcome, until the next edit or transaction
    QMenu* PopupMenu1 = nullptr;
    QAction* Select1 = nullptr;
    QAction* Open1 = nullptr;
    QAction* Save1 = nullptr;
    QAction* Saveas1 = nullptr;
    QMenu* Compare1 = nullptr;             // File > Compare Data Memory With
    std::array<QAction*, 3> CompareWith{}; // ... Page 1, Page 2, Page 3
    QAction* CompareFile1 = nullptr;       // ... File...
    QAction* Exit1 = nullptr;
    QAction* FastReads1 = nullptr;    // Options > Fast Reads, remembered
    QAction* BackUp1 = nullptr;       // Options > Back Up Before Writing, remembered
    QAction* ChangedPages1 = nullptr; // Options > Write Only Changed Pages, remembered
    QAction* Russian1 = nullptr;      // Options > Language; the action's data is the language's code
    QAction* English1 = nullptr;
    QAction* About1 = nullptr;
};

// Builds every control of the main window inside `window`, arranged and styled, with the device
// list's header row; the hex views hand their keys to `viewKeys`. Connects nothing to the program.
Form1Controls buildForm1Controls(QMainWindow& window, const std::function<void(QKeyEvent*)>& viewKeys);

// Sets every caption again in the language now installed.
void retranslateForm1(QMainWindow& window, Form1Controls& controls);

} // namespace orvalin::app
