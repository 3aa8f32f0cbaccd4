#pragma once

#include <QStringList>

namespace orvalin::cli {

enum ExitCode {
    kSuccess = 0,
    kMismatchOrRefusal = 1, // verify found differences, or a chip refused
    kUsage = 2,
    kLinkFailure = 3, // open, configuration, send or receive
    kFileError = 4,
};

// Runs one command line (without the program name) and returns its exit code. Results go to
// standard output, diagnostics and progress to standard error.
int run(const QStringList& arguments);

} // namespace orvalin::cli
