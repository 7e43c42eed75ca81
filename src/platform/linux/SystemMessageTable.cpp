/*
 * Turns a numeric status code into a fixed English message. The texts sit in one hash map that is
 * filled on first use and only read afterwards. A code without a row gives an empty string, so a
 * caller can tell a missing text from a real one.
 */
#include "platform/linux/SystemMessageTable.h"

#include <unordered_map>

namespace Platform::Linux {
namespace {

// One row per code the program can meet. Codes of the tool's own (Kea, TLS)
// are listed with the component that produces them.
const std::unordered_map<std::int64_t, const wchar_t*>& Table() {
    // As a function-local static the map is built once, on the first call, even when several
    // threads arrive together. Keep the codes unique: a repeated one still compiles, but only one
    // of its rows ends up in the map.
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
    };
    return table;
}

}  // namespace

std::wstring SystemMessageTable::MessageText(std::int64_t code) const {
    const auto it = Table().find(code);
    // Zero has a row of its own, so success yields a text and not the empty result.
    if (it == Table().end()) return {};
    std::wstring text = it->second;
    // Caps the copy, not the table row, at 255 characters; a text of 300 would lose its last 45.
    if (text.size() > 255) text.resize(255);
    return text;
}

}  // namespace Platform::Linux
