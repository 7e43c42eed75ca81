#include "foundation/Registry.h"

#include <gtest/gtest.h>

#include <string>

#include "adapters/system/RegistryFileStore.h"
#include "foundation/TextEncoding.h"
#include "support/TempDir.h"

using Platform::RegistryRoot;
using Platform::Linux::RegistryFileStore;
using Tessaly::CRegistry;
using Tessaly::GetInstallDirectory;

namespace {

// Counts every open and close that reaches the real store beneath it.
class CountingStore final : public Platform::RegistryStore {
public:
    explicit CountingStore(Platform::RegistryStore& inner) : inner_(inner) {}
    std::int32_t OpenKey(RegistryRoot root, const std::wstring& subKey, std::uint32_t options, std::uint32_t access,
                         Platform::RegistryKeyHandle& key) override {
        const auto code = inner_.OpenKey(root, subKey, options, access, key);
        // Only successful opens count, so a refused open needs no matching close and opened ==
        // closed still holds after a failure.
        if (code == 0) ++opened;
        // Recorded for failed opens too; each call overwrites the last.
        lastAccess = access;
        ++openCalls;
        return code;
    }
    std::int32_t QueryValue(Platform::RegistryKeyHandle key, const std::wstring& name, std::uint32_t* type,
                            std::uint8_t* data, std::uint32_t* count) override {
        return inner_.QueryValue(key, name, type, data, count);
    }
    std::int32_t CloseKey(Platform::RegistryKeyHandle key) override {
        const auto code = inner_.CloseKey(key);
        if (code == 0) ++closed;
        return code;
    }
    int opened = 0, closed = 0, openCalls = 0;
    std::uint32_t lastAccess = 0;

private:
    // Borrowed, not owned: the inner store must outlive this wrapper.
    Platform::RegistryStore& inner_;
};

// The caller passes the complete value line, name and type included, so each test chooses how the
// value is stored under the same key.
std::string AgentFile(const std::string& installDirLine) {
    return "Windows Registry Editor Version 5.00\r\n\r\n"
           "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quillon\\imv\\agent]\r\n" +
           installDirLine + "\r\n";
}

// Members are built in declaration order and each needs the one above: the file is written into
// dir, files takes its path, store wraps files. Reordering them would hand unbuilt objects to
// constructors.
struct Fixture {
    TestSupport::TempDir dir;
    std::string path;
    RegistryFileStore files;
    CountingStore store;
    explicit Fixture(const std::string& content)
        : path(dir.Write("registry.reg", content).string()), files(path), store(files) {}
};

}  // namespace

// Short forms convert for three roots only: HKCR, HKCC and HKCU, while HKLM and HKU give None.
TEST(CRegistry, RootNamesAreExactAndCaseSensitive) {
    Fixture f(AgentFile("\"InstallDir\"=\"/opt/imv\""));
    CRegistry registry(f.store);
    const std::pair<const wchar_t*, RegistryRoot> cases[] = {
        {L"HKEY_CLASSES_ROOT", RegistryRoot::ClassesRoot},
        {L"HKCR", RegistryRoot::ClassesRoot},
        {L"HKEY_CURRENT_CONFIG", RegistryRoot::CurrentConfig},
        {L"HKCC", RegistryRoot::CurrentConfig},
        {L"HKEY_CURRENT_USER", RegistryRoot::CurrentUser},
        {L"HKCU", RegistryRoot::CurrentUser},
        {L"HKEY_LOCAL_MACHINE", RegistryRoot::LocalMachine},
        {L"HKEY_USERS", RegistryRoot::Users},
        {L"HKLM", RegistryRoot::None},
        {L"HKU", RegistryRoot::None},
        {L"hkey_local_machine", RegistryRoot::None},
        {L" HKEY_USERS", RegistryRoot::None},
        {L"HKEY_PERFORMANCE_DATA", RegistryRoot::None},
        {L"", RegistryRoot::None},
    };
    for (const auto& [name, root] : cases) EXPECT_EQ(registry.ConvertParentKey(name), root) << name;
}

TEST(CRegistry, OutcomesCarryTheirStatusAndSystemError) {
    Fixture f(AgentFile("\"InstallDir\"=\"/opt/imv\""));
    struct Case {
        const wchar_t* root;
        const wchar_t* key;
        const wchar_t* value;
        std::uint32_t status;
        std::int64_t systemError;
        std::uint32_t secondary;
    };
    // Status 2 covers both an unknown root and a key that cannot be opened; systemError tells them
    // apart, 0 for the first and 2 for the second.
    const Case cases[] = {
        {L"HKEY_LOCAL_MACHINE", L"SOFTWARE\\Quillon\\imv\\agent", L"InstallDir", 0, 0, 0},
        {L"HKEY_LOCAL_MACHINE", L"software\\QUILLON\\imv\\Agent", L"installdir", 0, 0, 0},  // names ignore case
        {L"HKLM", L"SOFTWARE\\Quillon\\imv\\agent", L"InstallDir", 2, 0, 0},
        {L"hkey_local_machine", L"SOFTWARE\\Quillon\\imv\\agent", L"InstallDir", 2, 0, 0},
        {L"HKEY_LOCAL_MACHINE", L"SOFTWARE\\Quillon\\imv\\missing", L"InstallDir", 2, 2, 0},
        {L"HKEY_LOCAL_MACHINE", L"SOFTWARE\\Quillon\\imv\\agent", L"Missing", 200, 2, 3},
        {L"HKEY_CURRENT_USER", L"SOFTWARE\\Quillon\\imv\\agent", L"InstallDir", 2, 2, 0},
    };
    // The store is shared by all seven cases, so its counts add up; two cases stop at the root
    // name, which leaves five open calls.
    for (const auto& c : cases) {
        CRegistry registry(f.store);
        std::uint8_t buffer[520] = {};
        std::uint32_t count = sizeof buffer, type = Platform::kRegSz;
        const auto result = registry.RegistryQueryValue(c.root, c.key, c.value, &type, buffer, &count);
        EXPECT_EQ(result.status, c.status) << c.root << L" " << c.key << L" " << c.value;
        EXPECT_EQ(result.systemError, c.systemError) << c.key;
        EXPECT_EQ(result.secondaryStatus, c.secondary) << c.value;
        EXPECT_EQ(result.component, 6u);
        EXPECT_NE(result.line, 0u);
        EXPECT_EQ(result.index, -1);
        EXPECT_FALSE(result.flag);
        // Checked while registry is still alive, so the query itself has to close the key, not the
        // destructor.
        EXPECT_EQ(f.store.opened, f.store.closed) << "a key stayed open";
    }
    // Unknown root names never reach the store.
    EXPECT_EQ(f.store.openCalls, 5);
    // KEY_ALL_ACCESS (0xF003F) combined with KEY_WOW64_64KEY (0x0100).
    EXPECT_EQ(f.store.lastAccess, 0xF013Fu);  // full access, 64-bit view
    EXPECT_EQ(f.files.OpenKeyCount(), 0u);
}

TEST(CRegistry, MissingFileIsAMissingKey) {
    TestSupport::TempDir dir;
    RegistryFileStore files((dir.path() / "absent.reg").string());
    std::wstring directory = L"stale";
    EXPECT_EQ(GetInstallDirectory(directory, files), 2u);
    EXPECT_TRUE(directory.empty());
}

TEST(GetInstallDirectory, ReadsUpTo259CharactersAndFailsAt260) {
    for (const std::size_t length : {std::size_t{1}, std::size_t{259}, std::size_t{260}}) {
        std::string dir = "/opt/";
        // Length 1 appends nothing and the resize below cuts "/opt/" to "/"; length 259 appends
        // 254 letters to the five, and the resize changes nothing.
        dir.append(length - std::min<std::size_t>(length, 5), 'd');
        dir.resize(length, 'd');
        Fixture f(AgentFile("\"InstallDir\"=\"" + dir + "\""));
        std::wstring directory;
        const auto code = GetInstallDirectory(directory, f.store);
        // In UTF-16, 259 characters and a terminator take 260 units, or 520 bytes; one more
        // character needs 522.
        if (length < 260) {
            EXPECT_EQ(code, 0u) << length;
            EXPECT_EQ(directory, Tessaly::FromUtf8(dir)) << length;
        } else {
            EXPECT_EQ(code, 200u);
            EXPECT_TRUE(directory.empty());
        }
        EXPECT_EQ(f.store.opened, f.store.closed);
    }
}

TEST(GetInstallDirectory, TakesExpandableTextAsStoredAndCountsUtf16Bytes) {
    // "%ProgramFiles%\Imv" as REG_EXPAND_SZ: not expanded. A character outside the
    // basic plane takes two UTF-16 units, as it would on Windows.
    std::string hex;
    for (auto byte : Tessaly::ToUtf16LeBytes(L"%ProgramFiles%\\Imv\U0001F600", true)) {
        char part[4];
        std::snprintf(part, sizeof part, "%02x", byte);
        if (!hex.empty()) hex += ',';
        hex += part;
    }
    Fixture f(AgentFile("\"InstallDir\"=hex(2):" + hex));
    std::wstring directory;
    ASSERT_EQ(GetInstallDirectory(directory, f.store), 0u);
    EXPECT_EQ(directory, L"%ProgramFiles%\\Imv\U0001F600");

    CRegistry registry(f.store);
    std::uint8_t buffer[64];
    std::uint32_t count = sizeof buffer, type = 0;
    ASSERT_EQ(registry
                  .RegistryQueryValue(L"HKEY_LOCAL_MACHINE", L"SOFTWARE\\Quillon\\imv\\agent", L"InstallDir", &type,
                                      buffer, &count)
                  .status,
              0u);
    EXPECT_EQ(type, Platform::kRegExpandSz);
    EXPECT_EQ(count, (18u + 2u + 1u) * 2u);
}

TEST(GetInstallDirectory, OnlyANonEmptyTextNamesAnInstallation) {
    // A number or binary data read as text would name a directory of control characters,
    // and an empty text the filesystem root: each means the product is not installed.
    struct Case {
        const char* line;
        std::uint32_t code;
    };
    // The type decides before the content: 2f,00,6f,00,00,00 spells "/o" in UTF-16, yet as plain
    // hex it is binary and gives 13. The same kind of bytes under hex(2) would count as text, and
    // there a lone terminator is an empty text, code 2.
    const Case cases[] = {
        {"\"InstallDir\"=\"\"", 2},
        {"\"InstallDir\"=dword:00000001", 13},
        {"\"InstallDir\"=hex:2f,00,6f,00,00,00", 13},
        {"\"InstallDir\"=hex(7):2f,00,6f,00,00,00,00,00", 13},  // a list of texts is not one text
        {"\"InstallDir\"=hex(2):00,00", 2},
        {"\"InstallDir\"=\"/opt/imv\"", 0},
    };
    for (const auto& c : cases) {
        Fixture f(AgentFile(c.line));
        std::wstring directory = L"stale";
        EXPECT_EQ(GetInstallDirectory(directory, f.store), c.code) << c.line;
        // The stale text must be gone after every failure, whichever code it gave.
        EXPECT_EQ(directory.empty(), c.code != 0) << c.line;
        EXPECT_EQ(f.store.opened, f.store.closed) << c.line;
    }
}
