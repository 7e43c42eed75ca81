#pragma once
// A registry kept in a file in the Windows registry export format
// ("Windows Registry Editor Version 5.00"), read afresh at every key open.

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/RegistryStore.h"

namespace Platform::Linux {

class RegistryFileStore final : public RegistryStore {
public:
    explicit RegistryFileStore(std::string path);

    /// 2 when the file or the key is missing, 1009 when the file is malformed, not a
    /// regular file or implausibly large, 13 when it cannot be read (each logged).
    std::int32_t OpenKey(RegistryRoot root, const std::wstring& subKey, std::uint32_t options, std::uint32_t access,
                         RegistryKeyHandle& key) override;
    std::int32_t QueryValue(RegistryKeyHandle key, const std::wstring& valueName, std::uint32_t* type,
                            std::uint8_t* data, std::uint32_t* byteCount) override;
    std::int32_t CloseKey(RegistryKeyHandle key) override;

    /// Keys opened and not yet closed.
    std::size_t OpenKeyCount() const;

    struct Value {
        std::uint32_t type = kRegNone;
        std::vector<std::uint8_t> data;
    };
    /// Values of one key, by upper-cased value name ("" = the default value).
    using Key = std::map<std::wstring, Value>;

private:
    std::string path_;
    mutable std::mutex mutex_;
    std::map<RegistryKeyHandle, Key> openKeys_;
    RegistryKeyHandle nextHandle_ = 1;
};

}  // namespace Platform::Linux
