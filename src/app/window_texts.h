#pragma once

#include "files/image_formats.h"
#include "link/link_error.h"
#include "link/serial_port.h"
#include "onewire/result.h"

#include <QString>
#include <QStringList>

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
// Why the port would not open and what to do about it, with what the system said, for the box's
// details; `portsPresent` are named when there is no such port.
QString linkErrorDetail(const link::LinkError& error, const QStringList& portsPresent = {});
// A port the system knows, as the port box lists it: its path, then what is known of the device.
QString portLabel(const link::PortInfo& port);
// COM1, COM10 ...: how Windows names serial ports.
bool windowsPortName(const QString& name);
// A transaction that did not succeed.
QString failure(const onewire::Result& result);

QString noRowSelected();
// The bridge's answers come late: a USB adapter holds them. How to set its latency timer to 1 ms.
QString answersHeldBack(int delayMs, const QString& portName);
// A memory or scratchpad command before any chip was selected.
QString noDeviceSelected();
// A chip command for a chip of a family the program does not program.
QString chipNotProgrammed(const QString& romText, int family);
QString fieldNotHex(const QString& caption, const QString& text);
QString viewByteNotHex(const QString& view, int offset);
QString dataMemory();
QString scratchpad();
QString fileNotOpened(const QString& name);
QString fileNotSaved(const QString& name);
QString overwriteCurrentFile();
// The file types the image dialogs offer: every image format (the name, and for a text format's
// name the content, decide), then each format on its own (chosen, it decides), then every file
// (as the first).
struct ImageFileType {
    QString filter;
    std::optional<files::ImageFormat> format;
};
std::vector<ImageFileType> imageFileTypes();
// The file types as one dialog filter.
QString imageFilter();
// The file type that stands for a format.
QString imageFileTypeOf(files::ImageFormat format);
// The format a file type chosen in a dialog asks for; none for the first and the last.
std::optional<files::ImageFormat> formatOfImageFileType(const QString& filter);
// Why an image file was refused, and on which line, for the box's details.
QString imageError(const files::ImageError& error);

// The backup kept before a write or copy: where it went (the success box's details), or that it
// could not be saved and nothing was written.
QString backupSaved(const QString& path);
QString backupNotSaved(const QString& path);

// A comparison of the data memory with another workspace or a file, for the status line.
QString comparisonDiffers(int count, int firstAddress, const QString& other);
QString comparisonEqual(const QString& other);
QString workspaceName(int workspace);

QString missingPicture(const QString& homePage);
QString pictureNotLoaded(const QString& file);

} // namespace orvalin::app::texts
