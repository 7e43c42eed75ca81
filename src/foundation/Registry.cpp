/*
 * Looks up one registry value per call and, on top of that, finds the agent's installation
 * directory. A query turns the root's name into a predefined key, opens the subkey, reads the
 * value and closes the key again, so key_ is non-zero only while a query runs. The outcome travels
 * in an OperationResult rather than as an exception, with the exit's line and the store's code
 * beside the status. GetInstallDirectory makes a short-lived CRegistry over the given store, then
 * checks the value's type and text before it hands out a path.
 */
#include "foundation/Registry.h"

#include <exception>
#include <vector>

#include "foundation/FoundationLogTexts.h"
#include "foundation/LogWrapper.h"
#include "foundation/TextEncoding.h"

namespace Tessaly {
namespace {

using namespace Tessaly::LogTexts;

constexpr std::uint32_t kComponentNormal = 6;
constexpr std::uint32_t kComponentException = 17;
constexpr std::uint32_t kInstallDirUnits = 260;

}  // namespace

CRegistry::CRegistry() : store_(Platform::DefaultRegistryStore()) {}

// The store is held by reference, so it must outlive this object: the destructor may still call it
// to close a key.
CRegistry::CRegistry(Platform::RegistryStore& store) : store_(store) {}

CRegistry::~CRegistry() { CloseOpenKey(); }

// Setting key_ back to 0 makes a second call do nothing, so the exception path and the destructor
// can both call this without closing a handle twice.
void CRegistry::CloseOpenKey() {
    if (key_ != 0) {
        store_.CloseKey(key_);
        key_ = 0;
    }
}

Platform::RegistryRoot CRegistry::ConvertParentKey(const std::wstring& rootName) {
    using Platform::RegistryRoot;
    try {
        struct Entry {
            const wchar_t* name;
            RegistryRoot root;
        };
        static const Entry kRoots[] = {
            {L"HKEY_CLASSES_ROOT", RegistryRoot::ClassesRoot},     {L"HKCR", RegistryRoot::ClassesRoot},
            {L"HKEY_CURRENT_CONFIG", RegistryRoot::CurrentConfig}, {L"HKCC", RegistryRoot::CurrentConfig},
            {L"HKEY_CURRENT_USER", RegistryRoot::CurrentUser},     {L"HKCU", RegistryRoot::CurrentUser},
            {L"HKEY_LOCAL_MACHINE", RegistryRoot::LocalMachine},   {L"HKEY_USERS", RegistryRoot::Users},
        };
        // The comparison is exact: HKCR and HKEY_CLASSES_ROOT both give ClassesRoot, while hkcr
        // falls through to None.
        for (const auto& entry : kRoots)
            if (rootName == entry.name) return entry.root;
        return RegistryRoot::None;
    } catch (const std::exception& e) {
        PrintLog(kConvertParentKeyStdException, kRegistryUnitName, __LINE__, kConvertParentKeyName, e.what());
    } catch (...) {
        PrintLog(kConvertParentKeyException, kRegistryUnitName, __LINE__, kConvertParentKeyName);
    }
    // After an exception the caller sees the same None as for an unknown name, and
    // RegistryQueryValue turns it into status 2.
    return RegistryRoot::None;
}

// An unknown root and a failed open both end with status 2. systemError tells them apart: it stays
// 0 for the root and carries the store's code for the open.
OperationResult CRegistry::RegistryQueryValue(const std::wstring& rootName, const std::wstring& subKey,
                                              const std::wstring& valueName, std::uint32_t* type, std::uint8_t* data,
                                              std::uint32_t* byteCount) {
    OperationResult result;
    try {
        const Platform::RegistryRoot root = ConvertParentKey(rootName);
        if (root == Platform::RegistryRoot::None) {
            result.status = 2;
            result.component = kComponentNormal;
            result.line = __LINE__;
            return result;
        }
        // Full access in the 64-bit view, as the agent's key is always read there.
        const std::uint32_t access = Platform::kKeyAllAccess | Platform::kKeyWow64_64Key;
        const std::int32_t openCode = store_.OpenKey(root, subKey, 0, access, key_);
        if (openCode != Platform::kErrorSuccess) {
            // After a failed open nothing is ours to close, so whatever the call left in key_ is
            // dropped before CloseOpenKey or the destructor can pass it to the store.
            key_ = 0;
            result.status = 2;
            result.component = kComponentNormal;
            result.line = __LINE__;
            result.systemError = openCode;
            return result;
        }
        viewBits_ = access & (Platform::kKeyWow64_32Key | Platform::kKeyWow64_64Key);
        const std::int32_t queryCode = store_.QueryValue(key_, valueName, type, data, byteCount);
        // Closed before the query's code is looked at, so that success and failure release the key
        // alike.
        CloseOpenKey();
        if (queryCode != Platform::kErrorSuccess) {
            result.status = 200;
            result.component = kComponentNormal;
            result.line = __LINE__;
            result.systemError = queryCode;
            result.secondaryStatus = 3;
            result.secondaryLine = __LINE__;
            return result;
        }
        result.status = 0;
        result.component = kComponentNormal;
        result.line = __LINE__;
        return result;
    } catch (const std::exception& e) {
        PrintLog(kQueryValueStdException, kRegistryQueryValueName, __LINE__, e.what());
    } catch (...) {
        PrintLog(kQueryValueException, kRegistryQueryValueName, __LINE__);
    }
    // An exception may have come between open and close. If the key was already closed, or never
    // opened, key_ is 0 and this does nothing.
    CloseOpenKey();
    result.status = 9;
    result.component = kComponentException;
    result.line = __LINE__;
    return result;
}

std::uint32_t GetInstallDirectory(std::wstring& directory) {
    return GetInstallDirectory(directory, Platform::DefaultRegistryStore());
}

std::uint32_t GetInstallDirectory(std::wstring& directory, Platform::RegistryStore& store) {
    try {
        directory.clear();
        std::vector<std::uint8_t> buffer(kInstallDirUnits * 2, 0);
        // Capacity in bytes, not units: 260 units of two bytes give 520. The query replaces it
        // with the size of the value.
        std::uint32_t byteCount = static_cast<std::uint32_t>(buffer.size());
        std::uint32_t type = Platform::kRegSz;
        CRegistry registry(store);
        const OperationResult result = registry.RegistryQueryValue(
            L"HKEY_LOCAL_MACHINE", L"SOFTWARE\\Quillon\\imv\\agent", L"InstallDir", &type, buffer.data(), &byteCount);
        // Statuses 2, 200 and 9 go to the caller unchanged, and directory stays empty from the
        // clear above.
        if (result.status != 0) {
            PrintLog(kRegistryValueUnreadable, result.status);
            return result.status;
        }
        // Only a text names a directory: a number or binary data read as text would name
        // a directory of control characters, and an empty text would put the logs at the
        // filesystem root. Either way the product counts as not installed.
        if (type != Platform::kRegSz && type != Platform::kRegExpandSz) {
            PrintLog(kRegistryValueUnreadable, Platform::kErrorInvalidData);
            return static_cast<std::uint32_t>(Platform::kErrorInvalidData);
        }
        // The count is capped at the buffer's 520 bytes, so a larger reported size cannot make the
        // conversion read past its end.
        std::wstring text = FromUtf16LeBytes(buffer.data(), std::min<std::size_t>(byteCount, buffer.size()));
        if (text.empty()) {
            PrintLog(kRegistryValueUnreadable, Platform::kErrorFileNotFound);
            return static_cast<std::uint32_t>(Platform::kErrorFileNotFound);
        }
        directory = std::move(text);
        return 0;
    } catch (...) {
        // Exceptions inside the query already came back as status 9; this catches those raised
        // around it, such as a failed allocation of the buffer or the text.
        directory.clear();
        return static_cast<std::uint32_t>(Platform::kErrorInvalidData);
    }
}

}  // namespace Tessaly
