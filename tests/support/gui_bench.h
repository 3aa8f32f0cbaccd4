#pragma once

#include "app/main_window.h"
#include "recording_platform.h"
#include "sim/simulated_bench.h"

#include <QComboBox>
#include <QTemporaryDir>

#include <memory>

namespace orvalin::testing
{

// A settings file of its own for each window a test makes, so that no test sees another's choices
// and none touches the user's.
inline QString freshSettingsFile()
{
    static QTemporaryDir dir;
    static int made = 0;
    return dir.filePath(QStringLiteral("orvalin-%1.ini").arg(++made));
}

// The folder the tests' windows keep their backups in, not the user's own.
inline QString testBackupRoot()
{
    static QTemporaryDir dir;
    return dir.filePath(QStringLiteral("backups"));
}

// The window's resources as the tests give them: the connection diagram from the source tree.
inline app::Form1Resources testResources(const QString& settingsFile = freshSettingsFile())
{
    app::Form1Resources resources;
    resources.diagramFiles = {QStringLiteral(ORVALIN_ASSETS_DIR "/DS24B33.jpg")};
    resources.settingsFile = settingsFile;
    resources.backupRoot = testBackupRoot();
    return resources;
}

// The main window connected to a simulated bench on the virtual clock (or another clock), with the
// connection diagram in place so that start-up shows no box.
struct GuiBench {
    explicit GuiBench(const std::vector<onewire::RomCode>& roms, link::Clock* realClock = nullptr,
                      const QString& settingsFile = freshSettingsFile())
        : bench(roms), clockInUse(realClock ? *realClock : static_cast<link::Clock&>(clock)),
          opener(bench, clockInUse)
    {
        form = std::make_unique<app::TForm1>(platform, opener, clockInUse, testResources(settingsFile));
        form->show();
    }

    void connect()
    {
        form->ComboBox1->setEditText(QStringLiteral("sim"));
        form->Button3Click();
        forget();
    }

    // Scans the bus and selects the row that lists `rom`, as a user would; then forgets the boxes
    // and packets of it. False when the scan did not list it.
    bool select(const onewire::RomCode& rom)
    {
        form->Button5Click();
        const QString text = QString::fromStdString(onewire::RomText(rom));
        for (int row = 1; row < form->gridRowCount(); ++row) {
            if (form->gridCell(1, row) == text) {
                form->setGridCurrentRow(row);
                form->Select1Click();
                forget();
                return form->SelectedRom() == rom;
            }
        }
        return false;
    }

    void forget()
    {
        platform.clear();
        bench.bridge.clearTrace();
    }

    // Packets the bridge received, each as hex text, in order.
    QStringList packets() const
    {
        QStringList list;
        for (const sim::TraceEntry& entry : bench.bridge.trace()) {
            if (entry.kind != sim::TraceEntry::Kind::Received)
                continue;
            QString text;
            for (std::uint8_t byte : entry.bytes)
                text += QStringLiteral("%1 ").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
            list << text.trimmed();
        }
        return list;
    }

    link::VirtualClock clock;
    sim::SimulatedBench bench;
    link::Clock& clockInUse;
    sim::SimPortOpener opener;
    app::RecordingPlatform platform;
    std::unique_ptr<app::TForm1> form;
};

} // namespace orvalin::testing
