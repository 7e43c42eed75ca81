// Start-up, connection, logon and tear-down of the DHCP core.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "CoreFixture.h"

using namespace Dhcp;

namespace {

using DhcpTest::InMemoryDhcpServer;
using DhcpTest::kServer;
using DhcpTest::kSubnet;
using DhcpTest::kSubnetText;
using DhcpTest::RecordingServerSession;

// Builds an Ethernet adapter that is up. DHCP counts as enabled exactly when a DHCP server is
// given, so leaving that argument out makes a statically addressed adapter.
Platform::NetworkAdapter Adapter(std::wstring name, std::vector<Platform::AdapterUnicastAddress> addresses,
                                 std::wstring dhcpServer = L"") {
    Platform::NetworkAdapter adapter;
    adapter.name = adapter.friendlyName = std::move(name);
    adapter.interfaceType = Platform::kIfTypeEthernet;
    adapter.operStatus = Platform::kOperStatusUp;
    adapter.unicastAddresses = std::move(addresses);
    adapter.dhcpEnabled = !dhcpServer.empty();
    adapter.dhcpServer = std::move(dhcpServer);
    return adapter;
}

// The default flag marks the address as eligible for DNS; passing 0 makes one that the adapter
// selection has to skip.
Platform::AdapterUnicastAddress V4(std::wstring text, std::uint32_t flags = Platform::kAddressDnsEligible) {
    Platform::AdapterUnicastAddress address;
    address.address = std::move(text);
    address.flags = flags;
    return address;
}

// Keeps the flags V4 sets, so only the family can be the reason such an address is passed over.
Platform::AdapterUnicastAddress V6(std::wstring text) {
    Platform::AdapterUnicastAddress address = V4(std::move(text));
    address.family = Platform::AddressFamily::IPv6;
    return address;
}

class PxeCoreConnectionTest : public DhcpTest::CoreFixture {
protected:
    // Gives the subnet one boot file outside policies, so a scope read has something to find
    // there.
    PxeCoreConnectionTest() { server->PutOption(kSubnet, 67, InMemoryDhcpServer::Text(L"boot\\pxeboot.n12")); }
};

TEST_F(PxeCoreConnectionTest, UserNamesAreSplitIntoDomainAndAccount) {
    struct Case {
        std::wstring typed;
        std::wstring connectionUser;
        std::wstring domain;
        std::wstring account;
    };
    // Forward slashes become backslashes, and the name is split at the first one: corp/ops/admin
    // gives domain corp and account ops\admin. With no domain part, as in admin or \admin, the
    // server's address stands in as the domain. The connection gets the whole name, the logon gets
    // the two parts.
    const Case cases[] = {
        {L"corp/admin", L"corp\\admin", L"corp", L"admin"},
        {L"admin", L"admin", kServer, L"admin"},
        {L"corp\\ops\\admin", L"corp\\ops\\admin", L"corp", L"ops\\admin"},
        {L"corp/ops/admin", L"corp\\ops\\admin", L"corp", L"ops\\admin"},
        {L"\\admin", L"\\admin", kServer, L"admin"},
        {L"", L"", kServer, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Tessaly::ToUtf8(c.typed));
        // Each case gets a new session and a new core, so the checks for exactly one AddConnection
        // and one LogonUser do not count the calls of earlier cases.
        session = std::make_shared<RecordingServerSession>();
        core.reset();
        ASSERT_EQ(Core().ConnectToServer(c.typed, L"secret"), 0);
        ASSERT_EQ(Core().Server(c.typed, L"secret"), 0);
        const auto add = session->CallsNamed("AddConnection");
        ASSERT_EQ(add.size(), 1u);
        EXPECT_EQ(add[0].texts, (std::vector<std::wstring>{L"\\\\10.0.0.1", L"secret", c.connectionUser}));
        const auto logon = session->CallsNamed("LogonUser");
        ASSERT_EQ(logon.size(), 1u);
        EXPECT_EQ(logon[0].texts, (std::vector<std::wstring>{c.account, c.domain, L"secret"}));
    }
    // The password never reaches the log.
    EXPECT_FALSE(log.Contains(L"secret"));
}

// The cancel also comes before the very first login, when this core has not connected yet, so both
// logins leave the same pair of calls.
TEST_F(PxeCoreConnectionTest, RepeatedLoginCancelsTheOldConnectionFirst) {
    ASSERT_EQ(Core().ConnectToServer(L"admin", L"pw"), 0);
    ASSERT_EQ(Core().ConnectToServer(L"admin", L"pw"), 0);
    std::vector<std::string> names;
    for (const auto& call : session->Calls()) names.push_back(call.name);
    EXPECT_EQ(names,
              (std::vector<std::string>{"CancelConnection", "AddConnection", "CancelConnection", "AddConnection"}));
    // Index 2 is the cancel made by the second login; it names the share path and asks for a
    // forced cancel.
    EXPECT_EQ(session->Calls()[2].texts, (std::vector<std::wstring>{L"\\\\10.0.0.1", L"force"}));
    EXPECT_TRUE(log.Contains(L"CPxeCore::ConnectToServer() User: admin, Path: \\\\10.0.0.1"));
    EXPECT_TRUE(log.Contains(L"CPxeCore::ConnectToServer() Success, Last Error (0)"));
}

TEST_F(PxeCoreConnectionTest, ConnectionFailureReturnsItsCode) {
    session->addConnectionCode = 53;
    EXPECT_EQ(Core().ConnectToServer(L"admin", L"pw"), 53);
    EXPECT_TRUE(log.Contains(L"CPxeCore::ConnectToServer() Add Connection Error: 53"));
}

// Runs three logins on one core, so each stage also shows what the previous one left behind.
TEST_F(PxeCoreConnectionTest, ServerResultTellsSuccessFromFailure) {
    // Success: 0, the token is closed after impersonation and every scope is read.
    ASSERT_EQ(Core().Server(L"admin", L"pw"), 0);
    std::vector<std::string> names;
    for (const auto& call : session->Calls()) names.push_back(call.name);
    EXPECT_EQ(names, (std::vector<std::string>{"LogonUser", "ImpersonateLoggedOnUser", "CloseToken"}));
    // One entry for the server scope and one for the subnet.
    EXPECT_EQ(Core().GetScopeOptionMap().size(), 2u);
    EXPECT_TRUE(log.Contains(L"IsSuccess 1, Retval(0)"));

    // Impersonation refused: its code, and the read still runs under the process's account.
    session->impersonationCode = 5;
    // Emptied so that the EnumSubnets found below can only come from this second login.
    server->calls.clear();
    EXPECT_EQ(Core().Server(L"admin", L"pw"), 5);
    EXPECT_FALSE(server->CallsNamed("EnumSubnets").empty());
    EXPECT_TRUE(log.Contains(L"IsSuccess 0, Retval(5)"));

    // Logon refused: its code, nothing read, the previous read kept.
    session->logonCode = 1326;
    server->calls.clear();
    // impersonationCode is still 5 here; 1326 comes back because the logon fails before
    // impersonation is reached.
    EXPECT_EQ(Core().Server(L"admin", L"wrong"), 1326);
    EXPECT_TRUE(server->calls.empty());
    EXPECT_EQ(Core().GetScopeOptionMap().size(), 2u);
    EXPECT_TRUE(log.Contains(L"CPxeCore::Server Username: admin , LastError (1326)"));
    EXPECT_TRUE(log.Contains(L"CPxeCore::Server User Error: 1326"));
}

// The address is changed before the core is destroyed, to show that the cancel names the current
// address rather than the first one. No connection was made, yet the cancel is still sent.
TEST_F(PxeCoreConnectionTest, TearDownRevertsThenCancelsTheConnection) {
    Core().setDhcpServerIp(L"10.0.0.2");
    core.reset();
    const auto calls = session->Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].name, "RevertToSelf");
    // The order matters: the identity is given back before the connection is dropped.
    EXPECT_EQ(calls[1].name, "CancelConnection");
    EXPECT_EQ(calls[1].texts, (std::vector<std::wstring>{L"\\\\10.0.0.2", L"force"}));
}

// Both threads use the same core: the worker reads the server address for its path while this
// thread keeps replacing it. The two addresses differ in length, so a torn read would show up as a
// path matching neither.
TEST_F(PxeCoreConnectionTest, WorkerConnectsWhileTheOwnerChangesAddresses) {
    CPxeCore& shared = Core();
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int i = 0; i < 2000; ++i) shared.ConnectToServer(L"corp/admin", L"pw");
        done = true;
    });
    // Runs until the worker is finished, so the addresses keep changing for as long as connections
    // are being made.
    for (int i = 0; !done; ++i) {
        shared.setDhcpServerIp(i % 2 ? L"10.0.0.1" : L"172.16.200.254");
        shared.SetPxeIpAddress(i % 2 ? L"10.0.0.5" : L"10.0.0.6");
        (void)shared.GetPxeIpAddress();
    }
    worker.join();
    // Every connection named one whole address, and was preceded by the cancel of that same name.
    const auto calls = session->Calls();
    // 2000 logins with one cancel and one add each. Only the worker logs in, so the calls can be
    // walked in pairs.
    ASSERT_EQ(calls.size(), 4000u);
    for (std::size_t i = 0; i < calls.size(); i += 2) {
        ASSERT_EQ(calls[i].name, "CancelConnection");
        ASSERT_EQ(calls[i + 1].name, "AddConnection");
        // Fails if a login reads the address once for the cancel and again for the add, with a
        // change in between.
        EXPECT_EQ(calls[i].texts[0], calls[i + 1].texts[0]);
        EXPECT_TRUE(calls[i + 1].texts[0] == L"\\\\10.0.0.1" || calls[i + 1].texts[0] == L"\\\\172.16.200.254");
        EXPECT_NE(calls[i + 1].thread, std::this_thread::get_id());
    }
}

// The first setter call only provides the old value that the last log line must show. The text --
// is stored as given, so the setter does not insist on an address.
TEST_F(PxeCoreConnectionTest, AddressSettersLogOldAndNew) {
    Core().SetPxeIpAddress(L"10.0.0.5");
    EXPECT_EQ(Core().setDhcpServerIp(L"10.0.0.2"), 0);
    EXPECT_EQ(Core().SetPxeIpAddress(L"--"), 0);
    EXPECT_EQ(Core().GetDhcpServerIp(), L"10.0.0.2");
    EXPECT_EQ(Core().GetPxeIpAddress(), L"--");
    EXPECT_TRUE(
        log.Contains(L"CPxeCore::setDhcpServerIp() Current DHCP Server IP 10.0.0.1 Changing DHCP Server IP "
                     L"10.0.0.2"));
    EXPECT_TRUE(log.Contains(L"CPxeCore::SetPxeIpAddress() Current PXE IP 10.0.0.5 Changing PXE IP --"));
}

// ---------------------------------------------------------------------------------------------
// Initialize: the adapter selection.

TEST_F(PxeCoreConnectionTest, InitializeTakesTheLastQualifyingAdapter) {
    Platform::NetworkAdapter loopback = Adapter(L"lo", {V4(L"127.0.0.1")});
    loopback.interfaceType = Platform::kIfTypeSoftwareLoopback;
    Platform::NetworkAdapter down = Adapter(L"eth9", {V4(L"10.9.9.9")}, L"10.9.9.1");
    down.operStatus = Platform::kOperStatusDown;
    adapters->adapters = {
        Adapter(L"eth0", {V6(L"fe80::1"), V4(L"192.168.1.20", 0), V4(L"192.168.1.10")}, L"192.168.1.1"),
        loopback,
        Adapter(L"eth1", {V4(L"10.1.0.20")}),
        Adapter(L"eth2", {V6(L"2001:db8::5")}, L"10.2.0.1"),  // only IPv6: nothing
        Adapter(L"eth3", {V4(L"10.3.0.5", 0)}, L"10.3.0.1"),  // not a primary address: nothing
        Adapter(L"eth4", {V4(L"0.0.0.0")}, L"10.4.0.1"),
        down,
    };
    // Built here rather than through Core(), so the addresses checked below are those Initialize
    // finds.
    CPxeCore fresh(server, session, adapters);
    ASSERT_EQ(fresh.Initialize(), 0);
    EXPECT_EQ(fresh.GetPxeIpAddress(), L"10.1.0.20");
    EXPECT_EQ(fresh.GetDhcpServerIp(), L"192.168.1.1");
    EXPECT_TRUE(log.Contains(L"CPxeCore::Initialize() Local Ip Address : 192.168.1.10"));
    EXPECT_TRUE(log.Contains(L"CPxeCore::Initialize() DHCP Server IP Address : 192.168.1.1"));
    // eth3 is logged although nothing is taken from it, whereas the loopback adapter's address
    // must not be logged at all.
    EXPECT_TRUE(log.Contains(L"\tFriendly Name: eth3"));
    EXPECT_TRUE(log.Contains(L"Unicast Address: fe80::1"));
    EXPECT_FALSE(log.Contains(L"Unicast Address: 127.0.0.1"));
    EXPECT_EQ(adapters->bufferSizesSeen, std::vector<std::uint32_t>{15000});
}

TEST_F(PxeCoreConnectionTest, InitializeRetriesWithTheSizeAskedFor) {
    adapters->adapters = {Adapter(L"eth0", {V4(L"192.168.1.10")}, L"192.168.1.1")};
    // More than the first buffer of 15000, so the first query fails and the second must use
    // exactly the size reported back.
    adapters->bytesNeeded = 40000;
    CPxeCore fresh(server, session, adapters);
    ASSERT_EQ(fresh.Initialize(), 0);
    EXPECT_EQ(adapters->bufferSizesSeen, (std::vector<std::uint32_t>{15000, 40000}));
    EXPECT_EQ(fresh.GetPxeIpAddress(), L"192.168.1.10");
}

TEST_F(PxeCoreConnectionTest, InitializeGivesUpAfterThreeTooSmallBuffers) {
    adapters->adapters = {Adapter(L"eth0", {V4(L"192.168.1.10")}, L"192.168.1.1")};
    adapters->bytesNeeded = 20000;
    // The need grows between queries, so each retry is too small again: 15000 is answered with
    // 20000, 20000 with 21000, and the third failure ends the attempts.
    adapters->growthPerQuery = 1000;
    CPxeCore fresh(server, session, adapters);
    // The system's text for code 111 speaks of a file name, which is why the log line below does
    // too, although a buffer was too small.
    EXPECT_EQ(fresh.Initialize(), 111);
    EXPECT_EQ(adapters->bufferSizesSeen, (std::vector<std::uint32_t>{15000, 20000, 21000}));
    EXPECT_TRUE(fresh.GetPxeIpAddress().empty());
    EXPECT_TRUE(fresh.GetDhcpServerIp().empty());
    EXPECT_TRUE(
        log.Contains(L"CPxeCore::Initialize() Unable to get the adapters info. Failed to retrive the "
                     L"configuration settings. Cause : The file name is too long."));
}

TEST_F(PxeCoreConnectionTest, InitializeBindsThePolicyCallsFirst) {
    // Both are missing, but the log may name only the one that binding reaches first, the set
    // call.
    server->missingCalls = {Platform::DhcpPolicyCall::SetOptionValueV4, Platform::DhcpPolicyCall::GetOptionValueV4};
    CPxeCore fresh(server, session, adapters);
    ASSERT_EQ(fresh.Initialize(), 0);
    EXPECT_TRUE(fresh.IsPolicyApiUnavailable());
    // Binding stops at the first missing call.
    EXPECT_TRUE(
        log.Contains(L"CPxeCore::Unable to find the symbol for DhcpV4SetOptionValue in dll. Failed to create "
                     L"the class in dhcp server"));
    EXPECT_FALSE(log.Contains(L"DhcpV4GetOptionValue in dll"));
}

}  // namespace
