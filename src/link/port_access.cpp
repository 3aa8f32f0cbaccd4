#include "link/port_access.h"

namespace orvalin::link
{

std::optional<std::string> groupGrantingAccess(const DeviceAccess& device)
{
    constexpr unsigned kGroupReadWrite = 060;
    if (device.group.empty() || device.group == "root" || (device.mode & kGroupReadWrite) != kGroupReadWrite)
        return std::nullopt;
    return device.group;
}

std::string modeText(unsigned mode)
{
    std::string text = "c";
    const char letters[] = {'r', 'w', 'x'};
    for (int bit = 8; bit >= 0; --bit)
        text += (mode >> bit) & 1U ? letters[(8 - bit) % 3] : '-';
    return text;
}

std::string udevRuleFor(const std::string& devicePath)
{
    const std::string name = devicePath.substr(devicePath.find_last_of('/') + 1);
    return "SUBSYSTEM==\"tty\", KERNEL==\"" + name + "\", GROUP=\"dialout\", MODE=\"0660\"";
}

} // namespace orvalin::link
