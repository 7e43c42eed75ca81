#include "adapters/system/RegistryFileStore.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>

#include "foundation/TextEncoding.h"
#include "support/TempDir.h"

using namespace Platform;
using Platform::Linux::RegistryFileStore;

namespace {

struct Read {
    std::int32_t code = -1;
    std::uint32_t type = 0;
    std::vector<std::uint8_t> data;
};

Read ReadValue(RegistryFileStore& store, RegistryRoot root, const std::wstring& key, const std::wstring& name) {
    Read read;
    RegistryKeyHandle handle = 0;
    read.code = store.OpenKey(root, key, 0, kKeyAllAccess, handle);
    if (read.code != 0) return read;
    std::uint8_t buffer[256];
    std::uint32_t count = sizeof buffer;
    read.code = store.QueryValue(handle, name, &read.type, buffer, &count);
    if (read.code == 0) read.data.assign(buffer, buffer + count);
    store.CloseKey(handle);
    return read;
}

std::wstring Text(const Read& read) { return Tessaly::FromUtf16LeBytes(read.data.data(), read.data.size()); }

const char kExport[] =
    "Windows Registry Editor Version 5.00\n"
    "\n"
    "; a comment\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quillon\\imv\\agent]\n"
    "\"InstallDir\"=\"C:\\\\Program Files\\\\Quillon \\\"imv\\\"\"\n"
    "@=\"default value\"\n"
    "\"Count\"=dword:0000002a\n"
    "\"Path\"=hex(2):2f,00,6f,00,\\\n"
    "  70,00,74,00,00,00\n"
    "\"Blob\"=hex:01,02,ff\n"
    "\"Empty\"=hex(2):\n"
    "\"Gone\"=-\n"
    "\n"
    "[HKEY_CURRENT_USER\\Software\\Other]\n"
    "\"Name\"=\"Жёлтый\"\n";

}  // namespace

TEST(RegistryFileStore, ReadsEveryValueKindOfAnExport) {
    TestSupport::TempDir dir;
    RegistryFileStore store(dir.Write("r.reg", kExport).string());
    const std::wstring agent = L"SOFTWARE\\Quillon\\imv\\agent";

    auto install = ReadValue(store, RegistryRoot::LocalMachine, agent, L"InstallDir");
    ASSERT_EQ(install.code, 0);
    EXPECT_EQ(install.type, kRegSz);
    EXPECT_EQ(Text(install), L"C:\\Program Files\\Quillon \"imv\"");
    EXPECT_EQ(install.data.size(), (Text(install).size() + 1) * 2);  // UTF-16 with terminator

    EXPECT_EQ(Text(ReadValue(store, RegistryRoot::LocalMachine, agent, L"")), L"default value");
    auto count = ReadValue(store, RegistryRoot::LocalMachine, agent, L"COUNT");
    EXPECT_EQ(count.type, kRegDword);
    EXPECT_EQ(count.data, (std::vector<std::uint8_t>{0x2a, 0, 0, 0}));
    auto path = ReadValue(store, RegistryRoot::LocalMachine, agent, L"Path");
    EXPECT_EQ(path.type, kRegExpandSz);
    EXPECT_EQ(Text(path), L"/opt");
    EXPECT_EQ(ReadValue(store, RegistryRoot::LocalMachine, agent, L"Blob").data,
              (std::vector<std::uint8_t>{1, 2, 0xff}));
    auto empty = ReadValue(store, RegistryRoot::LocalMachine, agent, L"Empty");  // no bytes to copy
    EXPECT_EQ(empty.code, 0);
    EXPECT_EQ(empty.type, kRegExpandSz);
    EXPECT_TRUE(empty.data.empty());
    EXPECT_EQ(ReadValue(store, RegistryRoot::LocalMachine, agent, L"Gone").code, kErrorFileNotFound);
    EXPECT_EQ(Text(ReadValue(store, RegistryRoot::CurrentUser, L"software\\other", L"name")), L"Жёлтый");
    // Parents of listed keys exist; other roots do not share keys.
    EXPECT_EQ(ReadValue(store, RegistryRoot::LocalMachine, L"SOFTWARE\\Quillon", L"x").code, kErrorFileNotFound);
    RegistryKeyHandle handle = 0;
    EXPECT_EQ(store.OpenKey(RegistryRoot::LocalMachine, L"SOFTWARE\\Quillon", 0, kKeyAllAccess, handle), 0);
    store.CloseKey(handle);
    EXPECT_EQ(store.OpenKey(RegistryRoot::Users, agent, 0, kKeyAllAccess, handle), kErrorFileNotFound);
    EXPECT_EQ(store.OpenKeyCount(), 0u);
}

TEST(RegistryFileStore, ReadsUtf16ExportsAsRegeditWritesThem) {
    TestSupport::TempDir dir;
    std::string content = "\xFF\xFE";
    for (auto byte : Tessaly::ToUtf16LeBytes(Tessaly::FromUtf8(kExport), false))
        content.push_back(static_cast<char>(byte));
    RegistryFileStore store(dir.Write("utf16.reg", content).string());
    EXPECT_EQ(Text(ReadValue(store, RegistryRoot::CurrentUser, L"Software\\Other", L"Name")), L"Жёлтый");
}

TEST(RegistryFileStore, TooSmallBufferReportsTheNeededSize) {
    TestSupport::TempDir dir;
    RegistryFileStore store(dir.Write("r.reg", kExport).string());
    RegistryKeyHandle handle = 0;
    ASSERT_EQ(store.OpenKey(RegistryRoot::LocalMachine, L"SOFTWARE\\Quillon\\imv\\agent", 0, kKeyAllAccess, handle), 0);
    std::uint8_t small[4] = {9, 9, 9, 9};
    std::uint32_t count = sizeof small, type = 0;
    EXPECT_EQ(store.QueryValue(handle, L"InstallDir", &type, small, &count), kErrorMoreData);
    EXPECT_EQ(count, 62u);
    EXPECT_EQ(small[0], 9);  // nothing partial was written
    EXPECT_EQ(store.CloseKey(handle), 0);
    EXPECT_EQ(store.CloseKey(handle), kErrorInvalidHandle);
}

TEST(RegistryFileStore, MalformedFilesFailWholeWithoutPartialValues) {
    const char* cases[] = {
        "REGEDIT4\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quillon\\imv\\agent]\n\"InstallDir\"=\"/opt\"\n",
        "Windows Registry Editor Version "
        "5.00\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quillon\\imv\\agent]\n\"InstallDir\"=\"/opt\n",
        "Windows Registry Editor Version "
        "5.00\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quillon\\imv\\agent]\n\"InstallDir\"=\"/opt\"\n\"X\"=hex:zz\n",
        "Windows Registry Editor Version 5.00\n[HKEY_NOWHERE\\SOFTWARE]\n",
        "Windows Registry Editor Version 5.00\n\"InstallDir\"=\"/opt\"\n",
        "Windows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quillon\\imv\\agent\n",
        "Windows Registry Editor Version "
        "5.00\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quillon\\imv\\agent]\n\"N\"=dword:123456789\n",
        "",
    };
    for (const char* content : cases) {
        TestSupport::TempDir dir;
        RegistryFileStore store(dir.Write("bad.reg", content).string());
        RegistryKeyHandle handle = 77;
        EXPECT_EQ(store.OpenKey(RegistryRoot::LocalMachine, L"SOFTWARE\\Quillon\\imv\\agent", 0, kKeyAllAccess, handle),
                  kErrorBadRegistry)
            << content;
        EXPECT_EQ(handle, 0u);
        EXPECT_EQ(store.OpenKeyCount(), 0u);
    }
}

TEST(RegistryFileStore, OpensOnlyARegularFile) {
    TestSupport::TempDir dir;
    const std::wstring agent = L"SOFTWARE\\Quillon\\imv\\agent";
    // A directory and a character device stand where the file should be.
    for (const std::string& path : {dir.path().string(), std::string("/dev/zero")}) {
        RegistryFileStore store(path);
        EXPECT_EQ(ReadValue(store, RegistryRoot::LocalMachine, agent, L"InstallDir").code, kErrorBadRegistry) << path;
    }

    // A FIFO would make a plain open wait for a writer, and the program with it, even for
    // --help. If the store does wait, a writer is opened here so the test ends and fails.
    const std::string fifo = (dir.path() / "registry.reg").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    RegistryFileStore store(fifo);
    auto opened = std::async(std::launch::async,
                             [&] { return ReadValue(store, RegistryRoot::LocalMachine, agent, L"InstallDir").code; });
    if (opened.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        const int writer = ::open(fifo.c_str(), O_WRONLY);
        if (writer >= 0) ::close(writer);
        ADD_FAILURE() << "opening the registry waited for a writer on a FIFO";
    }
    EXPECT_EQ(opened.get(), kErrorBadRegistry);
    EXPECT_EQ(store.OpenKeyCount(), 0u);
}
