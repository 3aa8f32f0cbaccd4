#pragma once

#include "sim/sim_process.h"

namespace orvalin::testing
{

// merrowgate-sim from this build, started as a process of its own.
struct Simulator : sim::SimProcess {
    explicit Simulator(const QStringList& arguments = {}) : sim::SimProcess(executable(), arguments) {}
    static QString executable() { return QStringLiteral(MERROWGATE_SIM_PATH); }
};

} // namespace orvalin::testing
