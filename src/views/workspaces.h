#pragma once

#include "views/page_view.h"

#include <array>

namespace orvalin::views
{

constexpr int kWorkspaceCount = 3;

// The three independent workspaces, each a data memory view and a scratchpad view, and the rebuilds
// that renew them in the erased state.
class Workspaces
{
public:
    Workspaces(std::array<PageView*, kWorkspaceCount> dataViews,
               std::array<PageView*, kWorkspaceCount> scratchpadViews, int dataMemorySize,
               int scratchpadSize);

    // Which workspace the next rebuild renews: 1 to 3 that one alone, anything else all three. Each
    // rebuild sets it back to 0.
    int TargetWorkspace = 0;

    void InitDataMemoryViews();
    void InitScratchpadViews();

    PageView& dataView(int workspace) const { return *data_[index(workspace)]; }
    PageView& scratchpadView(int workspace) const { return *scratchpad_[index(workspace)]; }
    int dataMemorySize() const { return dataMemorySize_; }
    int scratchpadSize() const { return scratchpadSize_; }

private:
    static std::size_t index(int workspace) { return static_cast<std::size_t>(workspace - 1); }
    void rebuild(const std::array<PageView*, kWorkspaceCount>& views, int bytes);

    std::array<PageView*, kWorkspaceCount> data_;
    std::array<PageView*, kWorkspaceCount> scratchpad_;
    int dataMemorySize_;
    int scratchpadSize_;
};

} // namespace orvalin::views
