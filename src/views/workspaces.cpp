#include "views/workspaces.h"

#include "views/hex_page.h"

namespace orvalin::views
{

Workspaces::Workspaces(std::array<PageView*, kWorkspaceCount> dataViews,
                       std::array<PageView*, kWorkspaceCount> scratchpadViews, int dataMemorySize,
                       int scratchpadSize)
    : data_(dataViews), scratchpad_(scratchpadViews), dataMemorySize_(dataMemorySize),
      scratchpadSize_(scratchpadSize)
{
}

void Workspaces::rebuild(const std::array<PageView*, kWorkspaceCount>& views, int bytes)
{
    const std::string erased = erasedText(bytes);
    if (TargetWorkspace >= 1 && TargetWorkspace <= kWorkspaceCount) {
        views[index(TargetWorkspace)]->setText(erased);
    } else {
        for (PageView* view : views)
            view->setText(erased);
    }
    TargetWorkspace = 0;
}

void Workspaces::InitDataMemoryViews()
{
    rebuild(data_, dataMemorySize_);
}

void Workspaces::InitScratchpadViews()
{
    rebuild(scratchpad_, scratchpadSize_);
}

} // namespace orvalin::views
