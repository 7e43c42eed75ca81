// The [kea] settings file of the tool.
#include "adapters/kea/KeaSettings.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>

#include "support/TempDir.h"

using namespace Platform::Linux;

namespace {

template <std::size_t N>
std::string Bytes(const char (&literal)[N]) {
    return std::string(literal, N - 1);  // NULs included
}

}  // namespace

TEST(KeaSettingsTest, ReadsTheKeaSectionAndFallsBackToDefaults) {
    TestSupport::TempDir dir;
    const KeaSettingsLoad missing = LoadKeaSettings((dir.path() / "none.conf").string());
    EXPECT_TRUE(missing.ok);
    EXPECT_EQ(8000, missing.settings.port);
    EXPECT_EQ(KeaScheme::Auto, missing.settings.scheme);
    EXPECT_FALSE(missing.settings.allowPlainHttp);
    EXPECT_EQ(10u, missing.settings.timeoutSeconds);
    EXPECT_EQ(64u * 1024 * 1024, missing.settings.maxAnswerBytes);

    const auto file = dir.Write("a.conf",
                                "; the agent of this site\n[kea]\nport = 8443\nscheme = HTTPS\nca-file = /etc/ca.pem\n"
                                "cert-file = /etc/c.pem\nkey-file = /etc/c.key\nallow-plain-http = yes\ntimeout = 3\n"
                                "max-answer-mib = 256\n");
    const KeaSettingsLoad load = LoadKeaSettings(file.string());
    ASSERT_TRUE(load.ok) << load.error;
    EXPECT_EQ(8443, load.settings.port);
    EXPECT_EQ(KeaScheme::Https, load.settings.scheme);
    EXPECT_EQ("/etc/ca.pem", load.settings.caFile);
    EXPECT_EQ("/etc/c.pem", load.settings.certFile);
    EXPECT_EQ("/etc/c.key", load.settings.keyFile);
    EXPECT_TRUE(load.settings.allowPlainHttp);
    EXPECT_EQ(3u, load.settings.timeoutSeconds);
    EXPECT_EQ(256u * 1024 * 1024, load.settings.maxAnswerBytes);

    for (const char* bad : {"port = 70000\n", "port = x\n", "scheme = ftp\n", "timeout = 0\n",
                            "allow-plain-http = maybe\n", "max-answer-mib = 0\n", "max-answer-mib = 5000\n"}) {
        const KeaSettingsLoad refused = LoadKeaSettings(dir.Write("b.conf", std::string("[kea]\n") + bad).string());
        EXPECT_FALSE(refused.ok) << bad;
        EXPECT_FALSE(refused.settings.allowPlainHttp) << bad;
    }
}

TEST(KeaSettingsTest, RefusesWhatItDoesNotKnowNamingIt) {
    // A misspelt key or section must not leave the defaults in force and reach another agent.
    struct Case {
        std::string content;
        std::string named;
    };
    const Case cases[] = {
        {"[kea]\nprot = 8100\n", "'prot'"},
        {"[KEA]\nport = 8100\n", "[KEA]"},
        {"[kea]\nport = 8100\n[other]\nport = 1\n", "[other]"},
        {"port = 8100\n", "'port' outside of any section"},
        {"[kea]\nport = 8100\nport = 8200\n", "port"},  // said twice: which one was meant?
        {Bytes("\x7f"
               "ELF\x02\x01\x01\0=\x03\x00>\x01"),
         "outside of any section"},  // binary garbage
        {Bytes("\x89PNG\r\n\x1a\n\0\0\0\rIHDR"), "line 1"},
    };
    TestSupport::TempDir dir;
    for (const auto& c : cases) {
        const KeaSettingsLoad load = LoadKeaSettings(dir.Write("imv-pxe-tool.conf", c.content).string());
        EXPECT_FALSE(load.ok) << c.content;
        EXPECT_NE(load.error.find(c.named), std::string::npos) << load.error;
        EXPECT_EQ(8000, load.settings.port) << c.content;
    }
}

TEST(KeaSettingsTest, AcceptsAByteOrderMark) {
    TestSupport::TempDir dir;
    const KeaSettingsLoad load = LoadKeaSettings(dir.Write("bom.conf", "\xEF\xBB\xBF[kea]\nport = 8100\n").string());
    ASSERT_TRUE(load.ok) << load.error;
    EXPECT_EQ(8100, load.settings.port);
}

TEST(KeaSettingsTest, ReadsOnlyARegularFile) {
    TestSupport::TempDir dir;
    for (const std::string& path : {dir.path().string(), std::string("/dev/zero")}) {
        const KeaSettingsLoad load = LoadKeaSettings(path);
        EXPECT_FALSE(load.ok) << path;
        EXPECT_NE(load.error.find("not a regular file"), std::string::npos) << load.error;
    }
    const std::string fifo = (dir.path() / "imv-pxe-tool.conf").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto loaded = std::async(std::launch::async, [&] { return LoadKeaSettings(fifo); });
    if (loaded.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        const int writer = ::open(fifo.c_str(), O_WRONLY);  // lets the waiting reader end
        if (writer >= 0) ::close(writer);
        ADD_FAILURE() << "reading the settings waited for a writer on a FIFO";
    }
    EXPECT_FALSE(loaded.get().ok);
}
