#pragma once

#include "app/main_window.h"
#include "app/recording_platform.h"
#include "sim/simulated_bench.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace orvalin::testing {

// The main window connected to a simulated bench on the virtual clock, started in a working
// directory that holds the connection diagram (so start-up shows no box).
struct GuiBench {
    // On the virtual clock unless another clock is given.
    explicit GuiBench(const std::vector<onewire::RomCode>& roms, link::Clock* realClock = nullptr)
        : bench(roms), clockInUse(realClock ? *realClock : static_cast<link::Clock&>(clock)), opener(bench, clockInUse)
    {
        previous = QDir::currentPath();
        QDir::setCurrent(dir.path());
        QFile::copy(QStringLiteral(ORVALIN_ASSETS_DIR "/DS24B33.jpg"), QStringLiteral("DS24B33.jpg"));
        form = std::make_unique<app::TForm1>(platform, opener, clockInUse);
        form->show();
    }
    ~GuiBench()
    {
        form.reset();
        QDir::setCurrent(previous);
    }

    void connect()
    {
        form->ComboBox1->setEditText(QStringLiteral("sim"));
        form->Button3Click();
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
    QTemporaryDir dir;
    QString previous;
    std::unique_ptr<app::TForm1> form;
};

} // namespace orvalin::testing
