#include "app/main_window_layout.h"

#include "app/window_texts.h"
#include "link/serial_port.h"
#include "views/workspaces.h"

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace orvalin::app
{

namespace
{

constexpr int kDataViewLines = 7;
constexpr int kScratchpadViewLines = 4;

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

// The device list asks for the height of three rows; more rows scroll.
class DeviceList final : public QTableWidget
{
public:
    using QTableWidget::QTableWidget;
    QSize sizeHint() const override { return {QTableWidget::sizeHint().width(), minimumHeight()}; }
};

template <typename Widget> Widget* named(Widget* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QWidget* buildWorkspace(Form1Controls& c, int workspace, const std::function<void(QKeyEvent*)>& viewKeys)
{
    static const char* const tabNames[] = {"TabSheet1", "TabSheet2", "TabSheet3"};
    static const char* const dataLabels[] = {"Label3", "Label6", "Label9"};
    static const char* const scratchpadLabels[] = {"Label4", "Label7", "Label10"};
    static const char* const viewNames[] = {"RichEdit1", "RichEdit2", "RichEdit3",
                                            "RichEdit4", "RichEdit5", "RichEdit6"};
    const auto i = static_cast<std::size_t>(workspace - 1);

    auto* sheet = named(new QWidget, tabNames[i]);
    auto* dataLabel = named(new QLabel(sheet), dataLabels[i]);
    auto* dataView = named(new HexPageView(kDataViewLines, sheet), viewNames[i]);
    auto* scratchpadLabel = named(new QLabel(sheet), scratchpadLabels[i]);
    auto* scratchpadView = named(new HexPageView(kScratchpadViewLines, sheet), viewNames[i + 3]);

    const QFont font = fixedFont(10);
    for (HexPageView* view : {dataView, scratchpadView}) {
        view->setFont(font);
        view->keyHandler = viewKeys;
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

    c.RichEdit[i] = dataView;
    c.RichEdit[i + 3] = scratchpadView;
    return sheet;
}

} // namespace

Form1Controls buildForm1Controls(QMainWindow& window, const std::function<void(QKeyEvent*)>& viewKeys)
{
    Form1Controls c;
    auto* central = new QWidget(&window);
    window.setCentralWidget(central);

    auto* Panel1 = named(new QFrame(central), "Panel1");
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);

    c.Button3 = named(new QPushButton(Panel1), "Button3");
    c.Button4 = named(new QPushButton(Panel1), "Button4");
    c.ComboBox1 = named(new QComboBox(Panel1), "ComboBox1");
    c.ComboBox1->setEditable(true);
    c.ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    c.ComboBox1->setFont(sized(c.ComboBox1->font(), 10));
    // Each port the system knows, with what it tells of the device behind it; the item's data is the
    // path to open. A name or path typed into the box is used as it is.
    for (const link::PortInfo& port : link::systemPorts())
        c.ComboBox1->addItem(texts::portLabel(port), QString::fromStdString(port.path));
    c.ComboBox1->setMinimumContentsLength(12);
    c.ComboBox1->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);

    c.Image1 = named(new QLabel(Panel1), "Image1");
    c.Image1->setFixedSize(145, 67);
    c.Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    c.Button5 = named(new QPushButton(Panel1), "Button5");
    c.Edit1 = named(new QLineEdit(Panel1), "Edit1");
    c.Edit1->setReadOnly(true);
    c.Edit1->setFont(sized(c.Edit1->font(), 10));
    c.Edit1->setMaximumWidth(c.ComboBox1->sizeHint().width());

    auto* Label1 = named(new QLabel(Panel1), "Label1");
    Label1->setFont(sized(Label1->font(), 10));
    c.Edit2 = named(new QLineEdit(QStringLiteral("0"), Panel1), "Edit2");
    c.Edit2->setReadOnly(true);
    c.Edit2->setMaximumWidth(c.Edit2->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 16);
    auto* Label2 = named(new QLabel(Panel1), "Label2");
    Label2->setFont(sized(Label2->font(), 10));
    c.Edit3 = named(new QLineEdit(QStringLiteral("FF FF FF FF FF FF FF FF "), Panel1), "Edit3");
    c.Edit3->setReadOnly(true);
    c.Edit3->setFont(fixedFont(8));
    {
        QPalette palette = c.Edit3->palette();
        // The desktop's info background, or on a dark desktop the classic light one, where the red
        // stays readable.
        const QColor info = palette.color(QPalette::ToolTipBase);
        palette.setColor(QPalette::Base, info.lightness() < 128 ? QColor(0xFF, 0xFF, 0xE1) : info);
        palette.setColor(QPalette::Text, Qt::red);
        c.Edit3->setPalette(palette);
        c.Edit3->setFixedWidth(QFontMetrics(c.Edit3->font()).horizontalAdvance(QString(25, u'0')) + 12);
    }

    c.Button1 = named(new QPushButton(Panel1), "Button1");
    c.Button2 = named(new QPushButton(Panel1), "Button2");
    c.Button6 = named(new QPushButton(Panel1), "Button6");
    c.Button7 = named(new QPushButton(Panel1), "Button7");
    c.Button8 = named(new QPushButton(Panel1), "Button8");

    auto byteField = [Panel1](const char* name, bool editable) {
        auto* field = named(new QLineEdit(QStringLiteral("00"), Panel1), name);
        field->setReadOnly(!editable);
        field->setFixedWidth(field->fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 14);
        return field;
    };
    auto* Label5 = named(new QLabel(Panel1), "Label5");
    c.Edit4 = byteField("Edit4", true);
    auto* Label8 = named(new QLabel(Panel1), "Label8");
    c.Edit5 = byteField("Edit5", true);
    auto* Label11 = named(new QLabel(Panel1), "Label11");
    c.Edit6 = byteField("Edit6", false);
    auto* Label12 = named(new QLabel(Panel1), "Label12");
    c.Edit7 = byteField("Edit7", false);

    c.StringGrid1 = named(new DeviceList(1, 2, Panel1), "StringGrid1");
    c.StringGrid1->setHorizontalHeaderLabels({QString(), QString()});
    c.StringGrid1->verticalHeader()->hide();
    c.StringGrid1->setFont(fixedFont(10));
    c.StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    c.StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    c.StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    c.StringGrid1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    c.StringGrid1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    c.StringGrid1->horizontalHeader()->setStretchLastSection(true);
    c.StringGrid1->setColumnWidth(
        0, QFontMetrics(c.StringGrid1->font()).horizontalAdvance(QStringLiteral("0000000")));
    c.StringGrid1->verticalHeader()->setDefaultSectionSize(QFontMetrics(c.StringGrid1->font()).height() + 4);
    c.StringGrid1->setMinimumHeight(c.StringGrid1->horizontalHeader()->sizeHint().height() +
                                    3 * c.StringGrid1->verticalHeader()->defaultSectionSize() + 4);
    c.StringGrid1->setMaximumHeight(c.StringGrid1->minimumHeight() * 2);
    c.StringGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    c.PopupMenu1 = named(new QMenu(c.StringGrid1), "PopupMenu1");
    c.Select1 = named(c.PopupMenu1->addAction(QString()), "Select1");
    QObject::connect(c.StringGrid1, &QWidget::customContextMenuRequested, c.StringGrid1,
                     [c](const QPoint& at) {
                         const int row = c.StringGrid1->rowAt(at.y());
                         if (row >= 0)
                             c.StringGrid1->setCurrentCell(row, 0);
                         c.PopupMenu1->exec(c.StringGrid1->viewport()->mapToGlobal(at));
                     });

    c.PageControl1 = named(new QTabWidget(Panel1), "PageControl1");
    for (int workspace = 1; workspace <= views::kWorkspaceCount; ++workspace)
        c.PageControl1->addTab(buildWorkspace(c, workspace, viewKeys), QString());
    c.PageControl1->setCurrentIndex(0);

    // Arrangement: connection row and picture, device count and selection, the command block with
    // the scratchpad registers, the device list, the workspaces.
    auto* top = new QGridLayout;
    top->addWidget(c.Button3, 0, 0);
    top->addWidget(c.Button4, 0, 1);
    top->addWidget(c.ComboBox1, 0, 2);
    top->addWidget(c.Button5, 1, 0, 1, 2);
    top->addWidget(c.Edit1, 1, 2);
    top->addWidget(c.Image1, 0, 4, 2, 1, Qt::AlignRight | Qt::AlignTop);
    // The port box and the chip type keep their size; the space goes between them and the picture.
    top->setColumnStretch(3, 1);

    auto* selection = new QHBoxLayout;
    selection->addWidget(Label1);
    selection->addWidget(c.Edit2);
    selection->addSpacing(12);
    selection->addWidget(Label2);
    selection->addWidget(c.Edit3);
    selection->addStretch(1);

    auto* commands = new QGridLayout;
    commands->setVerticalSpacing(0);
    commands->addWidget(c.Button1, 0, 0);
    commands->addWidget(c.Button2, 1, 0);
    commands->addWidget(c.Button6, 0, 1);
    commands->addWidget(c.Button7, 1, 1);
    commands->addWidget(c.Button8, 2, 0, 1, 2);
    commands->setColumnMinimumWidth(2, 8);
    commands->addWidget(Label5, 0, 3);
    commands->addWidget(c.Edit4, 0, 4);
    commands->addWidget(Label8, 1, 3);
    commands->addWidget(c.Edit5, 1, 4);
    commands->setColumnMinimumWidth(5, 8);
    commands->addWidget(Label11, 0, 6);
    commands->addWidget(c.Edit6, 0, 7);
    commands->addWidget(Label12, 1, 6);
    commands->addWidget(c.Edit7, 1, 7);
    commands->setColumnStretch(8, 1);

    // Keyboard: the fields that only show something take focus by click alone (their text can still be
    // selected and copied); the device list takes Tab once and passes it on; Tab walks the window
    // from the connection down to the workspaces.
    for (QLineEdit* shown : {c.Edit1, c.Edit2, c.Edit3, c.Edit6, c.Edit7})
        shown->setFocusPolicy(Qt::ClickFocus);
    c.StringGrid1->setTabKeyNavigation(false);
    const QList<QWidget*> tabOrder{c.ComboBox1, c.Button3, c.Button4,     c.Button5, c.StringGrid1,
                                   c.Button1,   c.Button2, c.Button6,     c.Button7, c.Button8,
                                   c.Edit4,     c.Edit5,   c.PageControl1};
    for (qsizetype i = 1; i < tabOrder.size(); ++i)
        QWidget::setTabOrder(tabOrder[i - 1], tabOrder[i]);
    // From the tab bar (the workspaces' focus proxy) into the sheets.
    QWidget* previous = c.PageControl1->tabBar();
    for (std::size_t workspace = 0; workspace < 3; ++workspace) {
        for (QWidget* view : {static_cast<QWidget*>(c.RichEdit[workspace]),
                              static_cast<QWidget*>(c.RichEdit[workspace + 3])}) {
            QWidget::setTabOrder(previous, view);
            previous = view;
        }
    }

    auto* panelLayout = new QVBoxLayout(Panel1);
    panelLayout->setContentsMargins(8, 8, 8, 8);
    panelLayout->addLayout(top);
    panelLayout->addLayout(selection);
    panelLayout->addLayout(commands);
    panelLayout->addWidget(c.StringGrid1);
    panelLayout->addWidget(c.PageControl1, 1);

    auto* Panel2 = named(new QFrame(central), "Panel2");
    Panel2->setFrameStyle(QFrame::Panel | QFrame::Raised);
    c.StaticText1 = named(new QLabel(Panel2), "StaticText1");
    c.StaticText1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    c.StaticText1->setTextInteractionFlags(Qt::TextSelectableByMouse);
    c.StaticText1->setMinimumWidth(1);
    c.StaticText2 = named(new QLabel(Panel2), "StaticText2");
    c.StaticText2->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    c.StaticText2->setTextInteractionFlags(Qt::TextSelectableByMouse);
    c.StaticText2->setMinimumWidth(1);
    c.StaticText2->hide(); // shown while a comparison stands
    auto* statusLayout = new QHBoxLayout(Panel2);
    statusLayout->setContentsMargins(4, 4, 4, 4);
    // The comparison is read whole; the file name gives way when the line is short.
    statusLayout->addWidget(c.StaticText1, 1);
    statusLayout->addWidget(c.StaticText2);

    auto* windowLayout = new QVBoxLayout(central);
    windowLayout->setContentsMargins(0, 0, 0, 0);
    windowLayout->setSpacing(0);
    windowLayout->addWidget(Panel1, 1);
    windowLayout->addWidget(Panel2);

    QMenuBar* MainMenu1 = named(window.menuBar(), "MainMenu1");
    QMenu* File1 = named(MainMenu1->addMenu(QString()), "File1");
    c.Open1 = named(File1->addAction(QString()), "Open1");
    c.Save1 = named(File1->addAction(QString()), "Save1");
    c.Saveas1 = named(File1->addAction(QString()), "Saveas1");
    c.Compare1 = named(File1->addMenu(QString()), "Compare1");
    for (int i = 0; i < 3; ++i) {
        c.CompareWith[static_cast<std::size_t>(i)] =
            named(c.Compare1->addAction(QString()),
                  QStringLiteral("CompareWith%1").arg(i + 1).toLatin1().constData());
        c.CompareWith[static_cast<std::size_t>(i)]->setData(i + 1);
    }
    c.Compare1->addSeparator();
    c.CompareFile1 = named(c.Compare1->addAction(QString()), "CompareFile1");
    named(File1->addSeparator(), "N4");
    c.Exit1 = named(File1->addAction(QString()), "Exit1");
    // The desktop's own keys; where it has none, the common ones.
    const auto standard = [](QAction* action, QKeySequence::StandardKey key, const QKeySequence& common) {
        const QList<QKeySequence> keys = QKeySequence::keyBindings(key);
        action->setShortcuts(keys.isEmpty() ? QList<QKeySequence>{common} : keys);
    };
    standard(c.Open1, QKeySequence::Open, QKeySequence(Qt::CTRL | Qt::Key_O));
    standard(c.Save1, QKeySequence::Save, QKeySequence(Qt::CTRL | Qt::Key_S));
    standard(c.Saveas1, QKeySequence::SaveAs, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    standard(c.Exit1, QKeySequence::Quit, QKeySequence(Qt::CTRL | Qt::Key_Q));
    QMenu* Options1 = named(MainMenu1->addMenu(QString()), "Options1");
    c.FastReads1 = named(Options1->addAction(QString()), "FastReads1");
    c.FastReads1->setCheckable(true);
    c.BackUp1 = named(Options1->addAction(QString()), "BackUp1");
    c.BackUp1->setCheckable(true);
    c.ChangedPages1 = named(Options1->addAction(QString()), "ChangedPages1");
    c.ChangedPages1->setCheckable(true);
    QMenu* Language1 = named(Options1->addMenu(QString()), "Language1");
    auto* languages = new QActionGroup(Language1);
    // Each language under its own name, the same in every language.
    c.Russian1 = named(Language1->addAction(QStringLiteral("Русский")), "Russian1");
    c.English1 = named(Language1->addAction(QStringLiteral("English")), "English1");
    c.Russian1->setData(QStringLiteral("ru"));
    c.English1->setData(QStringLiteral("en"));
    for (QAction* language : {c.Russian1, c.English1}) {
        language->setCheckable(true);
        languages->addAction(language);
    }
    QMenu* Help1 = named(MainMenu1->addMenu(QString()), "Help1");
    c.About1 = named(Help1->addAction(QString()), "About1");
    standard(c.About1, QKeySequence::HelpContents, QKeySequence(Qt::Key_F1));
    // F10 opens the menu bar, as on most desktops.
    auto* menuKey = named(new QAction(&window), "MenuKey1");
    menuKey->setShortcut(Qt::Key_F10);
    window.addAction(menuKey);
    QObject::connect(menuKey, &QAction::triggered, MainMenu1,
                     [MainMenu1, File1] { MainMenu1->setActiveAction(File1->menuAction()); });
    retranslateForm1(window, c);
    return c;
}

void retranslateForm1(QMainWindow& window, Form1Controls& c)
{
    // Every caption by the name of its control; the source texts are the program's own.
    struct Caption {
        const char* name;
        const char* text;
    };
    static const Caption captions[] = {
        {"Button1", QT_TRANSLATE_NOOP("Orvalin", "Read Data Memory")},
        {"Button2", QT_TRANSLATE_NOOP("Orvalin", "Write Data Memory")},
        {"Button3", QT_TRANSLATE_NOOP("Orvalin", "Connect")},
        {"Button4", QT_TRANSLATE_NOOP("Orvalin", "Disconnect")},
        {"Button5", QT_TRANSLATE_NOOP("Orvalin", "Scan 1-Wire Network")},
        {"Button6", QT_TRANSLATE_NOOP("Orvalin", "Read Scratchpad")},
        {"Button7", QT_TRANSLATE_NOOP("Orvalin", "Write Scratchpad")},
        {"Button8", QT_TRANSLATE_NOOP("Orvalin", "Copy Scratchpad to Memory")},
        {"Label1", QT_TRANSLATE_NOOP("Orvalin", "Founded:")},
        {"Label2", QT_TRANSLATE_NOOP("Orvalin", "Selected:")},
        {"Label5", QT_TRANSLATE_NOOP("Orvalin", "TA1")},
        {"Label8", QT_TRANSLATE_NOOP("Orvalin", "TA2")},
        {"Label11", QT_TRANSLATE_NOOP("Orvalin", "E/S")},
        {"Label12", QT_TRANSLATE_NOOP("Orvalin", "Test")},
        {"Label3", QT_TRANSLATE_NOOP("Orvalin", "EEPROM Data Memory:")},
        {"Label6", QT_TRANSLATE_NOOP("Orvalin", "EEPROM Data Memory:")},
        {"Label9", QT_TRANSLATE_NOOP("Orvalin", "EEPROM Data Memory:")},
        {"Label4", QT_TRANSLATE_NOOP("Orvalin", "Scratchpad:")},
        {"Label7", QT_TRANSLATE_NOOP("Orvalin", "Scratchpad:")},
        {"Label10", QT_TRANSLATE_NOOP("Orvalin", "Scratchpad:")},
        {"Select1", QT_TRANSLATE_NOOP("Orvalin", "Select ROM")},
        {"File1", QT_TRANSLATE_NOOP("Orvalin", "File")},
        {"Open1", QT_TRANSLATE_NOOP("Orvalin", "Open Data Memory...")},
        {"Save1", QT_TRANSLATE_NOOP("Orvalin", "Save Data Memory")},
        {"Saveas1", QT_TRANSLATE_NOOP("Orvalin", "Save Data Memory as...")},
        {"Exit1", QT_TRANSLATE_NOOP("Orvalin", "Exit")},
        {"Options1", QT_TRANSLATE_NOOP("Orvalin", "Options")},
        {"FastReads1", QT_TRANSLATE_NOOP("Orvalin", "Fast Reads")},
        {"BackUp1", QT_TRANSLATE_NOOP("Orvalin", "Back Up Before Writing")},
        {"ChangedPages1", QT_TRANSLATE_NOOP("Orvalin", "Write Only Changed Pages")},
        {"Compare1", QT_TRANSLATE_NOOP("Orvalin", "Compare Data Memory With")},
        {"CompareFile1", QT_TRANSLATE_NOOP("Orvalin", "File...")},
        {"Language1", QT_TRANSLATE_NOOP("Orvalin", "Language")},
        {"Help1", QT_TRANSLATE_NOOP("Orvalin", "Help")},
        {"About1", QT_TRANSLATE_NOOP("Orvalin", "About")},
    };
    for (const Caption& caption : captions) {
        QObject* control = window.findChild<QObject*>(QString::fromLatin1(caption.name));
        if (!control)
            continue;
        const QString text = QCoreApplication::translate("Orvalin", caption.text);
        // Menus open with Alt and their first letter where the desktop shows mnemonics.
        if (auto* menu = qobject_cast<QMenu*>(control))
            menu->setTitle(u'&' + text);
        else
            control->setProperty("text", text);
    }
    for (int tab = 0; tab < c.PageControl1->count(); ++tab)
        c.PageControl1->setTabText(tab, QCoreApplication::translate("Orvalin", "Page %1").arg(tab + 1));
    c.StringGrid1->setHorizontalHeaderLabels({QCoreApplication::translate("Orvalin", "Index"),
                                              QCoreApplication::translate("Orvalin", "ROM Number")});
    c.ComboBox1->setToolTip(QCoreApplication::translate(
        "Orvalin", "Serial port of the bridge: a name such as ttyUSB0, or a path"));
    c.FastReads1->setToolTip(QCoreApplication::translate(
        "Orvalin",
        "End a read's pauses as soon as the bridge's answer has arrived; writes, resets and copies keep "
        "their full pauses."));
    c.FastReads1->setStatusTip(c.FastReads1->toolTip());
    for (std::size_t i = 0; i < c.CompareWith.size(); ++i)
        c.CompareWith[i]->setText(QCoreApplication::translate("Orvalin", "Page %1").arg(i + 1));
    c.BackUp1->setToolTip(QCoreApplication::translate(
        "Orvalin", "Before Write Data Memory, read the memory and keep it in a file."));
    c.BackUp1->setStatusTip(c.BackUp1->toolTip());
    c.ChangedPages1->setToolTip(QCoreApplication::translate(
        "Orvalin", "Write Data Memory reads the memory first and leaves alone the pages that already hold "
                   "the view's bytes."));
    c.ChangedPages1->setStatusTip(c.ChangedPages1->toolTip());
}

} // namespace orvalin::app
