#pragma once
// Port: the system registry, reduced to the three calls the tool makes
// (open a key, read one value, close the key) with Windows' codes and types.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/WindowsErrorCodes.h"

namespace Platform {

/// The predefined root keys, numbered as Windows numbers them.
enum class RegistryRoot : std::uint32_t {
    None = 0,
    ClassesRoot = 0x80000000,
    CurrentUser = 0x80000001,
    LocalMachine = 0x80000002,
    Users = 0x80000003,
    CurrentConfig = 0x80000005,
};

/// Registry value types as Windows numbers them.
enum RegistryValueType : std::uint32_t {
    kRegNone = 0,
    kRegSz = 1,
    kRegExpandSz = 2,
    kRegBinary = 3,
    kRegDword = 4,
};

/// Access rights as Windows numbers them (only those the tool passes).
inline constexpr std::uint32_t kKeyAllAccess = 0xF003F;
inline constexpr std::uint32_t kKeyWow64_64Key = 0x0100;
inline constexpr std::uint32_t kKeyWow64_32Key = 0x0200;

/// Windows error codes that only a store answers with (the shared ones are in WindowsErrorCodes.h).

using RegistryKeyHandle = std::uintptr_t;

/// A registry that can be opened, read and closed like the Windows one.
/// Text values come back as UTF-16LE bytes with their terminator, as on Windows,
/// so byte counts mean the same whatever the width of wchar_t.
class RegistryStore {
public:
    virtual ~RegistryStore() = default;

    /// Opens subKey under root; on success key receives a handle that must be closed.
    virtual std::int32_t OpenKey(RegistryRoot root, const std::wstring& subKey, std::uint32_t options,
                                 std::uint32_t access, RegistryKeyHandle& key) = 0;

    /// Reads one value (empty name = the default value). byteCount holds the capacity on
    /// entry and the size of the value on return, also when the buffer is too small (234).
    virtual std::int32_t QueryValue(RegistryKeyHandle key, const std::wstring& valueName, std::uint32_t* type,
                                    std::uint8_t* data, std::uint32_t* byteCount) = 0;

    /// Closes a handle returned by OpenKey.
    virtual std::int32_t CloseKey(RegistryKeyHandle key) = 0;
};

/// The store the process uses when no other is given; set once by the front end at start.
/// Without one, every key is missing (2), as on a machine without the product.
RegistryStore& DefaultRegistryStore();
void SetDefaultRegistryStore(std::shared_ptr<RegistryStore> store);

}  // namespace Platform
