#pragma once

#include <optional>
#include <string>

namespace orvalin::link
{

// Who may open a device file, as the system tells it: its owner, its group and its permission bits.
struct DeviceAccess {
    std::string owner;
    std::string group;
    unsigned mode = 0; // the permission bits (0660 ...)

    friend bool operator==(const DeviceAccess&, const DeviceAccess&) = default;
};

// The group a user can join to open the device: only one whose members may read and write it, and
// never root's (joining root's group would hand out far more than the port). None otherwise.
std::optional<std::string> groupGrantingAccess(const DeviceAccess& device);

// The permission bits as ls shows them for a character device ("crw-rw----").
std::string modeText(unsigned mode);

// A udev rule that gives the group dialout read and write access to the device, as a line to put in
// /etc/udev/rules.d/.
std::string udevRuleFor(const std::string& devicePath);
// The file that rule goes in, and the commands that make it take effect.
constexpr const char* kUdevRuleFile = "/etc/udev/rules.d/99-orvalin-serial.rules";
constexpr const char* kUdevReload = "sudo udevadm control --reload && sudo udevadm trigger";

} // namespace orvalin::link
