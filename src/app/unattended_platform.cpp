#include "app/unattended_platform.h"

#include <cstdio>

namespace orvalin::app
{

void UnattendedPlatform::showMessage(QWidget*, const QString& text, const QString& caption, Icon,
                                     const QString& detail)
{
    std::fprintf(stderr, "orvalin: %s: %s%s%s\n", qPrintable(caption), qPrintable(text),
                 detail.isEmpty() ? "" : " — ", qPrintable(detail));
}

bool UnattendedPlatform::askOkCancel(QWidget*, const QString& text, const QString& caption)
{
    std::fprintf(stderr, "orvalin: %s: %s (answered Cancel)\n", qPrintable(caption), qPrintable(text));
    return false;
}

} // namespace orvalin::app
