// What Kea hands out for the configuration the Kea ports write, checked with real DHCP
// exchanges in network namespaces: a Windows server's precedence (scope policy, scope option,
// server policy, server option) option by option, and the siaddr beside option 66.

#include <gtest/gtest.h>

#include "adapters/kea/KeaDhcpServerApi.h"
#include "adapters/kea/KeaPorts.h"
#include "foundation/TextEncoding.h"
#include "support/DhcpTestClient.h"
#include "support/KeaTestServer.h"

namespace {

using nlohmann::json;
using namespace Platform;
using namespace Platform::Linux;

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

constexpr std::uint32_t kScopeWithPolicy = 0xC0A83200;  // 192.168.50.0, served on s0/c0
const std::wstring kServer = L"127.0.0.1";

struct Mode {
    std::wstring name;
    std::string data;
    std::uint16_t arch;
};
const Mode kLegacy{L"PXEClient (BIOS x86 & x64)", "PXEClient:Arch:00000", 0};
const Mode kUefiX86{L"PXEClient (UEFI x86)", "PXEClient:Arch:00006", 6};
const Mode kUefiX64{L"PXEClient (UEFI x64)", "PXEClient:Arch:00007", 7};

DhcpOptionScope Subnet(std::uint32_t address) { return {DhcpOptionScopeType::Subnet, address, {}}; }
DhcpOptionScope Global(std::uint32_t optionId) { return {DhcpOptionScopeType::Global, 0, {optionId}}; }
std::vector<DhcpOptionElement> Text(const std::wstring& text) {
    return {DhcpOptionElement{kDhcpStringElement, 0, text}};
}

class KeaServedAnswerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(lab_.ready()) << "network namespaces could not be created";
        std::string error;
        ASSERT_TRUE(lab_.AddLink(0, "192.168.50.1/24", "192.168.50.2/24", error)) << error;
        ASSERT_TRUE(lab_.AddLink(1, "10.60.0.1/24", "10.60.0.2/24", error)) << error;
        const json subnets = {
            {"subnet4", json::array({{{"id", 1},
                                      {"subnet", "192.168.50.0/24"},
                                      {"pools", json::array({{{"pool", "192.168.50.100 - 192.168.50.200"}}})}},
                                     {{"id", 2},
                                      {"subnet", "10.60.0.0/24"},
                                      {"pools", json::array({{{"pool", "10.60.0.100 - 10.60.0.200"}}})}}})}};
        TestSupport::KeaTestOptions options;
        options.netns = lab_.serverNetns();
        options.interfaces = {"s0", "s1"};
        kea_ = std::make_unique<TestSupport::KeaTestServer>(subnets, options);
        ASSERT_TRUE(kea_->Start(error)) << error;
        settings_ = dir_.Write("tool.conf", "[kea]\nport = " + std::to_string(kea_->port()) + "\n").string();
        ports_ = MakeKeaPorts(settings_);
        ASSERT_EQ(0u, ports_.session->AddConnection(L"\\\\127.0.0.1", Wide(kea_->password()), Wide(kea_->user())));
        LogonToken token = 0;
        ASSERT_EQ(0u, ports_.session->LogonUser(Wide(kea_->user()), kServer, Wide(kea_->password()), token));
        ASSERT_EQ(0u, ports_.session->ImpersonateLoggedOnUser(token));
        ports_.session->CloseToken(token);
    }

    void WritePolicy(const Mode& mode, bool global, const std::wstring& tftp, const std::wstring& bootFile) {
        DhcpClassInfo vendor{mode.name, Wide(mode.data), true, 3, mode.data};
        const std::uint32_t created = ports_.api->CreateClass(kServer, 0, vendor);
        ASSERT_TRUE(created == 0 || created == kDhcpClassExists);
        DhcpPolicy policy;
        policy.name = mode.name;
        policy.isGlobalPolicy = global;
        policy.subnet = global ? 0 : kScopeWithPolicy;
        policy.conditions.push_back({0, kDhcpAttributeOption, 60, 0, L"", kDhcpCompareBeginsWith, mode.data});
        policy.expressions.push_back({0, kDhcpLogicOr});
        ASSERT_EQ(0u, ports_.api->V4CreatePolicy(kServer, policy));
        const DhcpOptionScope scope = global ? Global(67) : Subnet(kScopeWithPolicy);
        ASSERT_EQ(0u, ports_.api->V4SetOptionValue(kServer, 0, 67, mode.name, L"", scope, Text(bootFile)));
        ASSERT_EQ(0u, ports_.api->V4SetOptionValue(kServer, 0, 66, mode.name, L"", scope, Text(tftp)))
            << Tessaly::ToUtf8(ports_.session->LastFailureDetail());
    }

    void ExpectServed(int link, const Mode& mode, const std::string& tftp, const std::string& bootFile) {
        TestSupport::DhcpOffer offer;
        std::string error;
        ASSERT_TRUE(TestSupport::DiscoverPxeOffer(lab_.clientNetns(), std::string("c").append(std::to_string(link)),
                                                  mode.data, mode.arch, offer, error))
            << error;
        EXPECT_EQ(tftp, offer.options[66]) << mode.data << " on link " << link;
        EXPECT_EQ(bootFile, offer.options[67]) << mode.data << " on link " << link;
        // The next-server written beside each option 66 follows the same precedence, so firmware
        // that reads only the siaddr asks the same server.
        const std::uint32_t s = offer.nextServer;
        EXPECT_EQ(tftp, std::to_string(s >> 24) + "." + std::to_string((s >> 16) & 0xFF) + "." +
                            std::to_string((s >> 8) & 0xFF) + "." + std::to_string(s & 0xFF))
            << mode.data << " on link " << link;
    }

    TestSupport::VethLab lab_;
    TestSupport::TempDir dir_;
    std::unique_ptr<TestSupport::KeaTestServer> kea_;
    std::string settings_;
    KeaPorts ports_;
};

TEST_F(KeaServedAnswerTest, ServesWithWindowsPrecedenceOptionByOption) {
    // Server scope: options of its own, and policies for BIOS and UEFI x64.
    ASSERT_EQ(0u, ports_.api->SetOptionValue(kServer, 66, Global(66), Text(L"10.0.0.250")));
    ASSERT_EQ(0u, ports_.api->SetOptionValue(kServer, 67, Global(67), Text(L"server\\own,1.efi")));
    WritePolicy(kLegacy, true, L"10.0.0.99", L"boot\\pxeboot.n12");
    WritePolicy(kUefiX64, true, L"10.0.0.99", L"EFI\\Boot\\bootx64.efi");
    // Scope 192.168.50.0: its own boot file (no TFTP option), then a BIOS policy of its own.
    ASSERT_EQ(0u, ports_.api->SetOptionValue(kServer, 67, Subnet(kScopeWithPolicy), Text(L"scope\\own.efi")));
    WritePolicy(kLegacy, false, L"10.0.0.11", L"boot\\pxeboot.n12");

    // Scope with its own policy: the scope policy beats the scope's own option and the server policy.
    ExpectServed(0, kLegacy, "10.0.0.11", "boot\\pxeboot.n12");
    // No scope policy for x64: the scope's own boot file beats the server policy's; the TFTP
    // server, which the scope does not set, comes from the server policy.
    ExpectServed(0, kUefiX64, "10.0.0.99", "scope\\own.efi");
    // x86 has no policy anywhere: scope option, then server option.
    ExpectServed(0, kUefiX86, "10.0.0.250", "scope\\own.efi");
    // A scope without anything of its own: server policies, else server options.
    ExpectServed(1, kLegacy, "10.0.0.99", "boot\\pxeboot.n12");
    ExpectServed(1, kUefiX64, "10.0.0.99", "EFI\\Boot\\bootx64.efi");
    ExpectServed(1, kUefiX86, "10.0.0.250", "server\\own,1.efi");

    // The scope's own option moved behind its policy still reads as the scope's own.
    DhcpOptionValue value;
    ASSERT_EQ(0u, ports_.api->GetOptionValue(kServer, 67, Subnet(kScopeWithPolicy), value));
    EXPECT_EQ(L"scope\\own.efi", value.elements.back().text);
}

}  // namespace
