// The scopes document is written piece by piece; nlohmann::json's own text of the same document
// is the reference it must equal byte for byte.
#include "cli/JsonReport.h"

#include <gtest/gtest.h>

#include <iomanip>
#include <sstream>

#include "foundation/TextEncoding.h"

namespace {

using Dhcp::BootMode;
using Dhcp::ConfigurationStatus;
using Dhcp::ScopeConfiguration;
using Dhcp::ScopeConfigurationMap;
using Dhcp::ScopeNextServerMap;
using Tessaly::ToUtf8;

// Builds the expected text as one JSON value, with the scopes in the map's own order. Each scope
// object comes from Cli::ScopeToJson, so equality with Written settles layout, separators, key
// order and escaping, not which fields a scope has.
std::string Reference(const Cli::ScopesSummary& summary, const ScopeConfigurationMap& scopes,
                      const ScopeNextServerMap& nextServers) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& [address, scope] : scopes) list.push_back(Cli::ScopeToJson(scope, nextServers));
    // nlohmann::json keeps object keys sorted, so the text runs counts, dhcpServer, pxeServer,
    // scopes, user, whatever the order here. A piecewise writer has to follow that sorted order,
    // inside counts too.
    const nlohmann::json document = {
        {"dhcpServer", ToUtf8(summary.dhcpServer)},
        {"pxeServer", ToUtf8(summary.pxeServer)},
        {"user", ToUtf8(summary.user)},
        {"counts",
         {{"fullyConfigured", summary.fullyConfigured},
          {"partiallyConfigured", summary.partiallyConfigured},
          {"notConfigured", summary.notConfigured}}},
        {"scopes", list},
    };
    std::ostringstream text;
    // The stream width is how nlohmann's operator<< takes its indent: two spaces per level.
    // Without it the text would be one compact line.
    text << std::setw(2) << document;
    return text.str();
}

std::string Written(const Cli::ScopesSummary& summary, const ScopeConfigurationMap& scopes,
                    const ScopeNextServerMap& nextServers) {
    std::ostringstream text;
    Cli::WriteScopesDocument(text, summary, scopes, nextServers);
    return text.str();
}

ScopeConfiguration Scope(const std::wstring& address, ConfigurationStatus status) {
    ScopeConfiguration scope;
    scope.scopeAddress = address;
    scope.status = status;
    return scope;
}

}  // namespace

TEST(ScopesDocument, IsTheTextNlohmannJsonGivesForTheSameDocument) {
    // The user name holds a backslash and quotes, so the header needs escaping too. The three
    // counts differ so that a swapped pair shows; they need not match the scopes, since the case
    // without scopes uses them as well.
    const Cli::ScopesSummary summary{L"10.0.0.1", L"10.0.0.5", L"corp\\admin \"ops\"", 1, 2, 3};

    ScopeConfiguration full = Scope(L"192.168.1.0", ConfigurationStatus::FullyConfigured);
    full.bootConfigurationsText = L"Legacy, UEFIx86, UEFIx64 ";
    full.tftpServerText = L"10.0.0.5";
    full.legacyBootFile = L"boot\\x86\\wdsnbp.com";
    full.uefiX86BootFile = L"boot\\x86\\wdsmgfw.efi";
    full.uefiX64BootFile = L"boot\\x64\\wdsmgfw.efi";
    full.legacyTftpServer = full.uefiX86TftpServer = full.uefiX64TftpServer = L"10.0.0.5";
    full.legacyConfigured = full.uefiX86Configured = full.uefiX64Configured = 1;
    // Texts from the server: quotes, control characters, DEL, non-Latin text, a character beyond
    // the first plane and a code point no UTF-8 can carry.
    ScopeConfiguration odd = Scope(L"10.20.0.0", ConfigurationStatus::PartiallyConfigured);
    odd.legacyBootFile = L"a\"b\\c\b\f\n\r\t\x01\x1f\x7f";
    odd.legacyTftpServer = L"s\u00e9rveur-\u4e2d\u6587 \U0001F600";
    odd.uefiX64BootFile = std::wstring(L"bad ") + static_cast<wchar_t>(0xD800);
    odd.legacyConfigured = 1;
    ScopeConfiguration server = Scope(L"10.0.0.1", ConfigurationStatus::NotConfigured);
    server.isServerScope = 1;
    const ScopeConfigurationMap scopes = {
        {full.scopeAddress, full}, {odd.scopeAddress, odd}, {server.scopeAddress, server}};
    const ScopeNextServerMap nextServers = {
        {L"192.168.1.0", {{BootMode::Legacy, L"192.168.1.5"}, {BootMode::UefiX64, L"192.168.1.6"}}},
        {L"10.0.0.1", {{BootMode::UefiX86, L"10.0.0.9"}}},
    };

    // An empty array prints as [] with no line break, one element has no comma, and three need
    // separators.
    const struct {
        const char* name;
        ScopeConfigurationMap scopes;
        ScopeNextServerMap nextServers;
    } cases[] = {
        {"no scopes", {}, {}},
        {"one scope, no next servers", {{full.scopeAddress, full}}, {}},
        {"three scopes with odd texts and next servers", scopes, nextServers},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Written(summary, c.scopes, c.nextServers), Reference(summary, c.scopes, c.nextServers));
    }
}

TEST(ScopesDocument, ThousandsOfScopesGiveTheSameTextAcrossItsBlocks) {
    ScopeConfigurationMap scopes;
    ScopeNextServerMap nextServers;
    // Dividing by 256 keeps the addresses distinct: 257 gives the octets 1 and 1, and 2999 gives
    // 11 and 183.
    for (int i = 0; i < 3000; ++i) {
        const std::wstring address = L"10." + std::to_wstring(i / 256) + L"." + std::to_wstring(i % 256) + L".0";
        // Cycles through the values 1, 2 and 3, a thousand scopes each.
        ScopeConfiguration scope = Scope(address, static_cast<ConfigurationStatus>(1 + i % 3));
        scope.legacyBootFile = L"boot\\x86\\wdsnbp.com";
        scope.legacyConfigured = i % 2;
        scopes.emplace(address, scope);
        if (i % 5 == 0) nextServers[address][BootMode::Legacy] = L"10.0.0.5";
    }
    const Cli::ScopesSummary summary{L"10.0.0.1", L"", L"admin", 1000, 1000, 1000};
    const std::string written = Written(summary, scopes, nextServers);
    ASSERT_GT(written.size(), 1000000u);  // many times the block the writer hands on at once
    EXPECT_EQ(written, Reference(summary, scopes, nextServers));
}
