#pragma once
// Registry access and the installation directory of the product's agent.

#include <cstdint>
#include <string>

#include "foundation/OperationResult.h"
#include "platform/RegistryStore.h"

namespace Tessaly {

/// Reads single registry values. A key opened by an operation is closed on
/// every exit path before the operation returns.
class CRegistry {
public:
    /// Uses the process's default registry store.
    CRegistry();
    explicit CRegistry(Platform::RegistryStore& store);
    ~CRegistry();
    CRegistry(const CRegistry&) = delete;
    CRegistry& operator=(const CRegistry&) = delete;

    /// The predefined key for an exact (case-sensitive) root name, else RegistryRoot::None.
    Platform::RegistryRoot ConvertParentKey(const std::wstring& rootName);

    /// Opens rootName\subKey with full access in the 64-bit view and reads one value
    /// into data; byteCount holds the capacity on entry and the bytes stored on return.
    OperationResult RegistryQueryValue(const std::wstring& rootName, const std::wstring& subKey,
                                       const std::wstring& valueName, std::uint32_t* type, std::uint8_t* data,
                                       std::uint32_t* byteCount);

private:
    void CloseOpenKey();

    Platform::RegistryStore& store_;
    Platform::RegistryKeyHandle key_ = 0;
    std::uint32_t viewBits_ = 0;
};

/// Installation directory of the agent ("InstallDir" of HKLM\SOFTWARE\Quillon\imv\agent),
/// read into a 260-unit buffer. Returns 0 and fills directory, or the failing status
/// (2, 200, 9), 2 for an empty text, 13 for a value that is not text or after an
/// exception; directory is empty on failure.
std::uint32_t GetInstallDirectory(std::wstring& directory);
std::uint32_t GetInstallDirectory(std::wstring& directory, Platform::RegistryStore& store);

}  // namespace Tessaly
