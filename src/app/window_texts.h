#pragma once

#include "link/link_error.h"
#include "onewire/result.h"

#include <QString>

namespace orvalin::app::texts
{

// Every sentence the main window shows, in the program's own language (Russian), each through Qt's
// translation system (context "Orvalin").

QString captionError();
QString captionOk();

QString readDone();
QString writeDone();
QString copyDone();
QString scanDone();

// A connection step or a line failure during a transaction.
QString linkError(const link::LinkError& error);
// What the system said about it, for the box's details; empty when it said nothing.
QString linkErrorDetail(const link::LinkError& error);
// A transaction that did not succeed.
QString failure(const onewire::Result& result);

QString noRowSelected();
// The bridge's answers come late: a USB adapter holds them. How to set its latency timer to 1 ms.
QString answersHeldBack(int delayMs, const QString& portName);
// A memory or scratchpad command before any chip was selected.
QString noDeviceSelected();
QString fieldNotHex(const QString& caption, const QString& text);
QString viewByteNotHex(const QString& view, int offset);
QString dataMemory();
QString scratchpad();
QString fileNotOpened(const QString& name);
QString fileNotSaved(const QString& name);
QString overwriteCurrentFile();
QString missingPicture(const QString& homePage);
QString pictureNotLoaded(const QString& file);

} // namespace orvalin::app::texts
