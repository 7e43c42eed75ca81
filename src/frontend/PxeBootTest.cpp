/*
 * Lists the interfaces a PXE probe or watch can be offered and words the reason why one of them
 * could not be used. Both parts rest on the platform layer's Windows-style codes and keep no state
 * between calls.
 */
#include "frontend/PxeBootTest.h"

#include "platform/SystemMessages.h"
#include "platform/WindowsErrorCodes.h"

namespace Frontend {

std::vector<std::wstring> UpInterfaceNames(Platform::AdapterSource& adapters) {
    std::vector<Platform::NetworkAdapter> list;
    std::uint32_t bytes = 64 * 1024;
    std::uint32_t code = adapters.QueryAdapters(bytes, list);
    // Only an overflow is retried, and only once; a second overflow counts as any other error and
    // gives an empty list.
    if (code == Platform::kErrorBufferOverflow) code = adapters.QueryAdapters(bytes, list);
    std::vector<std::wstring> names;
    if (code != 0) return names;
    // An adapter without a name is left out too, since a job could not be told which interface to
    // open.
    for (const auto& adapter : list)
        if (adapter.operStatus == Platform::kOperStatusUp &&
            adapter.interfaceType != Platform::kIfTypeSoftwareLoopback && !adapter.name.empty())
            names.push_back(adapter.name);
    return names;
}

// The probe's texts mostly stand alone, while the watch's say "cannot watch" first. A code without
// a case of its own gives, for example, "cannot probe on 'eth0' (code 31)", followed by the
// system's text if there is one.
std::wstring BootJobFailureText(BootJob job, std::int32_t code, const std::wstring& interfaceName) {
    const bool probe = job == BootJob::Probe;
    const std::wstring name = L"'" + interfaceName + L"'";
    const std::wstring cause = Platform::SystemMessageText(code);
    switch (code) {
        case Platform::kErrorAccessDenied:
            return std::wstring(probe ? L"the probe" : L"the watch") +
                   L" needs raw network access: run it as root (or with CAP_NET_RAW). " + cause;
        case Platform::kErrorNotFound:
            return std::wstring(probe ? L"" : L"cannot watch: ") + L"no network interface " + name;
        case Platform::kErrorNetworkUnreachable:
            return probe ? L"interface " + name + L" is down or has no link"
                         : L"cannot watch: interface " + name + L" is down";
        case Platform::kErrorNotSupported:
            return std::wstring(probe ? L"" : L"cannot watch: ") + L"interface " + name +
                   L" is not an Ethernet interface";
        default:
            return std::wstring(probe ? L"cannot probe on " : L"cannot watch on ") + name + L" (code " +
                   std::to_wstring(code) + L")" + (cause.empty() ? L"" : L": " + cause);
    }
}

}  // namespace Frontend
