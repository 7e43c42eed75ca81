/*
 * Turns a numeric error code into a fixed English message by looking it up in one constant table.
 * The table mixes system codes with codes for the Kea control endpoint and the PXE probe, so all
 * of them share a single number space. It is built at the first lookup and only read afterwards.
 * MessageText returns its own copy of the text, shortened if need be, and an empty string for a
 * code that has no row.
 */
#include "adapters/system/SystemMessageTable.h"

#include <unordered_map>

namespace Platform::Linux {
namespace {

// One row per code the program can meet. Codes of the tool's own (Kea, TLS)
// are listed with the component that produces them.
const std::unordered_map<std::int64_t, const wchar_t*>& Table() {
    // A function-local static is initialised once, on first use, even if several threads arrive
    // together, and lookups in the constant map need no lock. Each code may have only one row: the
    // map keeps a single entry per key and drops a repeated one without any error. That is why 50
    // is listed once although two components answer it. The texts are string literals, so the
    // stored pointers stay valid for the whole run.
    static const std::unordered_map<std::int64_t, const wchar_t*> table = {
        {0, L"The operation completed successfully."},
        {2, L"The system cannot find the file specified."},
        {3, L"The system cannot find the path specified."},
        {5, L"Access is denied."},
        {6, L"The handle is invalid."},
        {8, L"Not enough memory resources are available to process this command."},
        {13, L"The data is invalid."},
        {31, L"A device attached to the system is not functioning."},
        {53, L"The network path was not found."},
        {87, L"The parameter is incorrect."},
        {111, L"The file name is too long."},
        {121, L"The semaphore timeout period has expired."},
        {122, L"The data area passed to a system call is too small."},
        {234, L"More data is available."},
        {259, L"No more data is available."},
        {995, L"The I/O operation has been aborted because of either a thread exit or an application request."},
        {1009, L"The configuration registry database is corrupt."},
        {1060, L"The specified service does not exist as an installed service."},
        {1062, L"The service has not been started."},
        {1326, L"The user name or password is incorrect."},
        {1722, L"The RPC server is unavailable."},
        {1745, L"The procedure number is out of range."},
        {20005, L"The specified subnet does not exist."},
        {20010, L"The specified option does not exist."},
        {20045, L"The class name being used is already in use."},
        {20105, L"The policy already exists."},
        {20111, L"The policy does not exist."},
        // Kea control endpoint: the Control Agent or the DHCPv4 server's own socket (linux/KeaErrorCodes.h)
        {50, L"The request is not supported."},
        {1214, L"The format of the specified network name is invalid."},
        {1245, L"The operation being requested was not performed because the user has not logged on to the network."},
        {2250, L"This network connection does not exist."},
        {0x20004B01, L"The DHCP server's certificate could not be verified. Check the CA file in the [kea] settings."},
        {0x20004B02,
         L"A secure (TLS) connection to the DHCP server could not be set up. Check the CA file, client certificate and "
         L"key in the [kea] settings."},
        {0x20004B03, L"The Kea Control Agent answers, but the DHCPv4 server behind it is not running."},
        {0x20004B04, L"The DHCP server rejected the configuration change; its configuration was left as it was."},
        {0x20004B05, L"The change is active on the DHCP server but could not be saved to its configuration file."},
        {0x20004B06,
         L"Plain HTTP to a DHCP server on another machine is not allowed by the [kea] settings; use HTTPS."},
        {0x20004B07,
         L"The DHCP server's control endpoint (the Kea Control Agent or the server's own control socket) sent an "
         L"answer that could not be understood."},
        {0x20004B08, L"The DHCP server refused the command."},
        {0x20004B09, L"Policies with address ranges are not supported on this DHCP server."},
        {0x20004B0A, L"The [kea] settings of /etc/opt/quillon/imv-pxe-tool.conf cannot be used."},
        {0x20004B0B,
         L"Other changes to the DHCP server's configuration kept replacing this one; it is not in place. Try again."},
        {0x20004B0C, L"The version of the DHCP server could not be read, so the change was not written."},
        {0x20004B0D,
         L"The DHCP server's configuration names a Kea setting under both its old and its new name in one object; "
         L"nothing was written."},
        {0x20004B0E,
         L"The DHCP server could not tell whether its configuration changed since it was read (config-hash-get); "
         L"nothing was written."},
        // PXE probe (platform/DhcpProbe.h), which also answers 50 from above
        {1168, L"Element not found."},
        {1223, L"The operation was canceled by the user."},
        {1231, L"The network location cannot be reached."},
        {1460, L"This operation returned because the timeout period expired."},
        {11001, L"No such host is known."},
    };
    // Returned by reference, so a lookup does not copy the map.
    return table;
}

}  // namespace

// The code is matched exactly as given, with no masking or conversion, so a caller must pass the
// same number that the table lists. Zero is an ordinary row and gives the success text.
std::wstring SystemMessageTable::MessageText(std::int64_t code) const {
    const auto it = Table().find(code);
    // An empty result is the only sign of an unknown code, so a new code needs a row in the table
    // before it has any text.
    if (it == Table().end()) return {};
    std::wstring text = it->second;
    // Caps the result at 255 characters, not counting a terminator. Each text now in the table is
    // shorter than that, so the cut matters only for a longer row added later, which would lose
    // its end without notice.
    if (text.size() > 255) text.resize(255);
    return text;
}

}  // namespace Platform::Linux
