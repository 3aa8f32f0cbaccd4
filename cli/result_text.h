#pragma once

#include "link/link_error.h"
#include "onewire/result.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace orvalin::cli
{

// orvalin-cli's English for the core's typed results, and the same results as JSON fields.

// A failed step of the line. For a port that would not open: why, and what to do about it
// (`portsPresent` are named when there is no such port).
QString describe(const link::LinkError& error, const QStringList& portsPresent = {});
// A transaction that did not succeed (empty for success).
QString describeFailure(const onewire::Result& result);

QJsonObject toJson(const link::LinkError& error);
QJsonObject toJson(const onewire::Refusal& refusal);
// {"outcome": ..., and "link" or "refusal" where they apply}.
QJsonObject failureJson(const onewire::Result& result);

} // namespace orvalin::cli
