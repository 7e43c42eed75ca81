#pragma once
// What both front ends need to run the PXE probe and the watch on this machine: the
// interfaces they can run on, and why one could not be opened, in the same words.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/AdapterSource.h"

namespace Frontend {

/// Which of the two jobs a text is about.
enum class BootJob { Probe, Watch };

/// The names of this machine's adapters that are up, the loopback left out, in the
/// system's order; empty when they cannot be listed.
std::vector<std::wstring> UpInterfaceNames(Platform::AdapterSource& adapters);

/// Why the job could not use the interface, from the code of its report: "the probe needs
/// raw network access: run it as root (or with CAP_NET_RAW). Access is denied.", "no
/// network interface 'eth9'", ... The first letter is small: the command line puts its
/// program name before it.
std::wstring BootJobFailureText(BootJob job, std::int32_t code, const std::wstring& interfaceName);

}  // namespace Frontend
