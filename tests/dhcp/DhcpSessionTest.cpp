// The login and update flows both front ends share, and the local adapter table.
#include "dhcp/DhcpSession.h"

#include <algorithm>
#include <thread>

#include "CoreFixture.h"
#include "dhcp/LocalAdapters.h"

using namespace DhcpTest;
using namespace Dhcp;
using Platform::NetworkAdapter;

namespace {

// A null address leaves the unicast list empty, so a caller can attach its own entry, as the
// IPv6-only case below does. A static adapter passes dhcp false and an empty server text.
NetworkAdapter Adapter(std::uint32_t type, const wchar_t* address, bool dhcp, const wchar_t* dhcpServer) {
    NetworkAdapter adapter;
    adapter.interfaceType = type;
    if (address) {
        Platform::AdapterUnicastAddress unicast;
        unicast.address = address;
        unicast.mask = L"255.255.255.0";
        adapter.unicastAddresses.push_back(unicast);
    }
    adapter.dhcpEnabled = dhcp;
    adapter.dhcpServer = dhcpServer;
    return adapter;
}

}  // namespace

TEST(CollectLocalAdapters, KeysEthernetAdaptersByTheirDhcpServer) {
    TestSupport::FixedAdapterSource source;
    source.bytesNeeded = 2000;  // more than the first 704-byte try
    Platform::AdapterUnicastAddress v6;
    v6.family = Platform::AddressFamily::IPv6;
    v6.address = L"fe80::1";
    // The null address keeps an IPv4 entry out, so fe80::1 is the only address this adapter has.
    NetworkAdapter ipv6Only = Adapter(Platform::kIfTypeEthernet, nullptr, false, L"");
    ipv6Only.unicastAddresses.push_back(v6);
    source.adapters = {
        Adapter(Platform::kIfTypeEthernet, L"192.168.1.20", true, L"192.168.1.1"),
        Adapter(Platform::kIfTypeEthernet, L"10.0.0.5", false, L""),
        Adapter(Platform::kIfTypeWireless, L"172.16.0.9", true, L"172.16.0.1"),  // not Ethernet
        Adapter(Platform::kIfTypeEthernet, L"0.0.0.0", true, L"10.9.9.9"),       // no address
        Adapter(Platform::kIfTypeEthernet, L"10.1.0.7", true, L""),              // DHCP without a server
        ipv6Only,
        Adapter(Platform::kIfTypeEthernet, L"10.0.0.6", false, L""),  // replaces the first static one
    };
    LocalAdapterTable table;
    CollectLocalAdapters(source, table);
    // The listing is asked twice: 704 bytes do not hold the 2000 the source needs, so the second
    // try uses exactly the size it reported.
    EXPECT_EQ(source.bufferSizesSeen, (std::vector<std::uint32_t>{704, 2000}));
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table.begin()->first, L"");  // the empty key comes first
    EXPECT_TRUE(table.at(L"").isStatic);
    EXPECT_EQ(table.at(L"").address, L"10.0.0.6");
    EXPECT_FALSE(table.at(L"192.168.1.1").isStatic);
    EXPECT_EQ(table.at(L"192.168.1.1").address, L"192.168.1.20");
    EXPECT_EQ(table.at(L"192.168.1.1").mask, L"255.255.255.0");

    source.failureCode = 50;  // a failed listing leaves the table as it was
    CollectLocalAdapters(source, table);
    EXPECT_EQ(table.size(), 2u);
}

TEST(DhcpSession, ChoosesThePxeServerAddress) {
    const LocalAdapterTable adapters = {{L"10.0.0.1", {false, L"10.0.0.1", L"10.0.0.20", L"255.0.0.0"}}};
    EXPECT_EQ(DhcpSession::ChoosePxeServerAddress(L"10.0.0.1", 0, adapters), L"--");  // no server product
    EXPECT_EQ(DhcpSession::ChoosePxeServerAddress(L"10.0.0.1", 2, adapters), L"10.0.0.20");
    EXPECT_EQ(DhcpSession::ChoosePxeServerAddress(L"10.0.0.9", 1, adapters), L"10.0.0.9");
}

TEST(DhcpSession, ALoopbackPxeServerAddressGivesWayToThisMachinesAdapterAddress) {
    struct Case {
        const wchar_t* server;
        int state;
        LocalAdapterTable adapters;
        const wchar_t* chosen;
    };
    const LocalAdapterTable staticAdapter = {{L"", {true, L"", L"10.99.0.5", L"255.255.255.0"}}};
    const LocalAdapterTable twoAdapters = {{L"", {true, L"", L"10.99.0.5", L"255.255.255.0"}},
                                           {L"10.0.0.1", {false, L"10.0.0.1", L"10.0.0.20", L"255.0.0.0"}}};
    const Case cases[] = {
        {L"127.0.0.1", 2, staticAdapter, L"10.99.0.5"},
        {L"127.1.2.3", 1, staticAdapter, L"10.99.0.5"},
        {L"0.0.0.0", 2, staticAdapter, L"10.99.0.5"},
        {L"127.0.0.1", 2, twoAdapters, L"10.99.0.5"},  // the first the page lists
        {L"127.0.0.1", 2, {}, L"127.0.0.1"},           // nothing better: kept
        {L"127.0.0.1", 0, staticAdapter, L"--"},       // no server product
        {L"10.0.0.9", 2, staticAdapter, L"10.0.0.9"},  // a reachable server text stays
        {L"128.0.0.1", 2, staticAdapter, L"128.0.0.1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DhcpSession::ChoosePxeServerAddress(c.server, c.state, c.adapters), c.chosen)
            << Tessaly::ToUtf8(c.server) << " " << c.adapters.size();
    }
    // The IPv6 loopback and unspecified forms count as well, while a host name is not taken for
    // either.
    EXPECT_TRUE(IsLoopbackOrUnspecified(L"::1"));
    EXPECT_TRUE(IsLoopbackOrUnspecified(L"::"));
    EXPECT_FALSE(IsLoopbackOrUnspecified(L"dhcp.example"));
}

// Each test gets a new fixture and with it new doubles and a new core; only the log capture is
// shared by the whole process.
class DhcpSessionTest : public CoreFixture {};

// BeginLogin only checks the input and claims the login. The connection belongs to LogOn, which is
// why no AddConnection call is recorded even after a login that started.
TEST_F(DhcpSessionTest, MissingInputAndASecondLoginChangeNothing) {
    DhcpSession flow(Core());
    EXPECT_EQ(flow.BeginLogin(L"admin", L"", kServer, 2, {}).kind, LoginOutcome::Kind::InputMissing);
    EXPECT_FALSE(flow.LoginInProgress());
    EXPECT_EQ(flow.BeginLogin(L"admin", L"pw", kServer, 0, {}).kind, LoginOutcome::Kind::Started);
    // State 0 means no server product, so the PXE address becomes "--".
    EXPECT_EQ(Core().GetPxeIpAddress(), L"--");
    EXPECT_EQ(flow.BeginLogin(L"other", L"pw", L"10.9.9.9", 2, {}).kind, LoginOutcome::Kind::Ignored);
    EXPECT_EQ(Core().GetDhcpServerIp(), kServer);
    EXPECT_TRUE(session->CallsNamed("AddConnection").empty());
}

TEST_F(DhcpSessionTest, AFailedConnectionShowsTheSystemTextAndEndsTheLogin) {
    // 1326 is the system code for a wrong user name or password. Its text comes from the message
    // table the fixture installs and follows the fixed first sentence.
    session->addConnectionCode = 1326;
    DhcpSession flow(Core());
    const LoginOutcome outcome = flow.Login(L"admin", L"secret", kServer, 2, {});
    EXPECT_EQ(outcome.kind, LoginOutcome::Kind::ConnectFailed);
    EXPECT_EQ(outcome.message, L"Failed to connect to DHCP server. The user name or password is incorrect.");
    EXPECT_FALSE(flow.LoginInProgress());
    EXPECT_TRUE(flow.ScopeConfigurations().empty());
}

// Both front ends show outcome.message: it carries what the server answered, and a code the
// system has no text for still names itself.
TEST_F(DhcpSessionTest, EveryLoginFailureHasOneTextWithItsDetail) {
    // The first code answers AddConnection and the second LogonUser; a case for the logon
    // therefore needs 0 as its connect code.
    struct Case {
        const char* what;
        std::uint32_t connectCode;
        std::uint32_t logonCode;
        std::wstring detail;
        LoginOutcome::Kind kind;
        std::wstring message;
    };
    // The message is built from the fixed sentence, then the system text, then the detail if there
    // is one. A code without a system text is written as "Error 0x" with eight upper-case hex
    // digits, so 0x075BCD15 keeps its leading zero. A refused logon differs in kind but begins
    // with the same sentence.
    const Case cases[] = {
        {"timeout with the agent's detail", 121, 0, L"No answer from http://127.0.0.1:18422/ within 10 seconds",
         LoginOutcome::Kind::ConnectFailed,
         L"Failed to connect to DHCP server. The semaphore timeout period has expired. No answer from "
         L"http://127.0.0.1:18422/ within 10 seconds"},
        {"code without a system text", 0x075BCD15, 0, L"", LoginOutcome::Kind::ConnectFailed,
         L"Failed to connect to DHCP server. Error 0x075BCD15"},
        {"tool's own failure", 0xFFFFFFFF, 0, L"", LoginOutcome::Kind::ConnectFailed,
         L"Failed to connect to DHCP server. Error 0xFFFFFFFF"},
        {"refused logon", 0, 5, L"", LoginOutcome::Kind::LogonFailed,
         L"Failed to connect to DHCP server. Access is denied."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The session double reads these fields at each call, so one core can serve all the rounds
        // without being rebuilt.
        session->addConnectionCode = c.connectCode;
        session->logonCode = c.logonCode;
        session->failureDetail = c.detail;
        DhcpSession flow(Core());
        const LoginOutcome outcome = flow.Login(L"admin", L"secret", kServer, 2, {});
        EXPECT_EQ(outcome.kind, c.kind);
        EXPECT_EQ(outcome.message, c.message);
        EXPECT_FALSE(flow.LoginInProgress()) << "a new login can start";
    }
}

TEST_F(DhcpSessionTest, LoginClassesAndCountsThenAnUpdateRestoresThePxeAddress) {
    server->AddSubnet(0x0A140000);  // 10.20.0.0
    DhcpSession flow(Core());
    const LoginOutcome outcome = flow.Login(L"corp/admin", L"secret", kServer, 2, {});
    ASSERT_EQ(outcome.kind, LoginOutcome::Kind::Connected);
    EXPECT_EQ(outcome.code, 0);
    EXPECT_EQ(flow.NotConfiguredCount(), 3);  // two subnets and the server scope
    // No adapters were passed, so the server's own address was chosen. This is the value the
    // update below has to bring back.
    EXPECT_EQ(Core().GetPxeIpAddress(), kServer);

    // Modes in any order are written Legacy, UEFI x86, UEFI x64, with the address given for the write.
    const auto results = flow.UpdateScope(kSubnetText, L"192.168.1.5",
                                          {BootMode::UefiX64, BootMode::Legacy, BootMode::UefiX86, BootMode::Legacy});
    // Four modes were passed with Legacy twice, and the duplicate gives no second result.
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0].mode, BootMode::Legacy);
    EXPECT_EQ(results[2].mode, BootMode::UefiX64);
    for (const auto& result : results) EXPECT_EQ(result.code, 0);
    EXPECT_EQ(server->Option(kSubnet, L"PXEClient (UEFI x64)", 66)->at(0).text, L"192.168.1.5");
    EXPECT_EQ(Core().GetPxeIpAddress(), kServer);  // restored after the writes
    // The updated subnet moves from one count to the other: three scopes not configured become one
    // fully configured and two not.
    EXPECT_EQ(flow.FullyConfiguredCount(), 1);
    EXPECT_EQ(flow.NotConfiguredCount(), 2);
    EXPECT_EQ(flow.ScopeConfigurations().at(kSubnetText).status, ConfigurationStatus::FullyConfigured);
    // An update leaves the login open. A successful login stays in progress until EndLogin,
    // whereas a failed one ends by itself.
    EXPECT_TRUE(flow.LoginInProgress());
    flow.EndLogin();
    EXPECT_FALSE(flow.LoginInProgress());
}

// The window hands the session to a worker for the connection and the read, with the
// worker's own copy of the password, and classes the scopes itself once it has joined it.
TEST_F(DhcpSessionTest, ALoginHandedToAWorkerUsesTheWorkersCredentialsAndTheOwnerClasses) {
    server->AddSubnet(0x0A140000);  // 10.20.0.0
    // Core() builds the core on first use and takes no lock, so it is called here, before the
    // worker exists.
    DhcpSession flow(Core());
    // The password given here differs from the worker's on purpose: the recorded calls then show
    // which of the two reached the session.
    ASSERT_EQ(flow.BeginLogin(L"admin", L"typed", kServer, 2, {}).kind, LoginOutcome::Kind::Started);
    LoginOutcome outcome;
    std::thread::id workerThread;
    std::thread worker([&] {
        workerThread = std::this_thread::get_id();
        std::wstring secret = L"worker-secret";
        outcome = flow.LogOn(L"admin", secret);
    });
    // The worker writes outcome and workerThread without a lock. Joining it first is what makes
    // reading them here well defined.
    worker.join();
    ASSERT_EQ(outcome.kind, LoginOutcome::Kind::Connected);
    EXPECT_TRUE(flow.ScopeConfigurations().empty()) << "classed by the owner, not by the worker";
    for (const char* call : {"AddConnection", "LogonUser"}) {
        const auto calls = session->CallsNamed(call);
        ASSERT_EQ(calls.size(), 1u) << call;
        EXPECT_EQ(calls[0].thread, workerThread) << call;
        const auto& texts = calls[0].texts;
        // The password is the second text of AddConnection but the third of LogonUser, so the
        // whole list is searched instead of one position.
        EXPECT_NE(std::find(texts.begin(), texts.end(), L"worker-secret"), texts.end()) << call;
        EXPECT_EQ(std::find(texts.begin(), texts.end(), L"typed"), texts.end()) << call;
    }
    // LogOn has read the server but left the scopes unclassed; this step fills the map and the
    // counts, and runs on the owner's thread after the join.
    flow.PopulateScopes();
    EXPECT_EQ(flow.NotConfiguredCount(), 3);  // two subnets and the server scope
    EXPECT_EQ(flow.UserName(), L"admin");

    // The one call any thread may make: it reaches the session port.
    std::thread([&] { flow.Cancel(); }).join();
    EXPECT_EQ(session->CallsNamed("CancelCalls").size(), 1u);
}

TEST(DhcpSession, CodesAreWrittenAsTheDocumentationListsThem) {
    // Small codes and -1 are written in decimal, while 0x20004B07 is written in hex and not as
    // 536890119. Login messages differ: there the same bits as -1 appear as 0xFFFFFFFF.
    EXPECT_EQ(FormatErrorCode(121), L"121");
    EXPECT_EQ(FormatErrorCode(20111), L"20111");
    EXPECT_EQ(FormatErrorCode(-1), L"-1");
    EXPECT_EQ(FormatErrorCode(0x20004B07), L"0x20004B07");
}

// A read that fails after a good logon is the failure it is, never an empty server; a server
// that really has no subnet still logs on.
TEST_F(DhcpSessionTest, AReadThatFailsAfterTheLogonIsReportedAsAFailure) {
    struct Case {
        const char* what;
        // Without a value the injected function declines, and the in-memory server answers the
        // enumeration itself.
        std::optional<std::uint32_t> enumCode;
        LoginOutcome::Kind kind;
    };
    const Case cases[] = {
        {"agent timed out", 121u, LoginOutcome::Kind::ReadFailed},
        {"agent answered nonsense", 0x20004B07u, LoginOutcome::Kind::ReadFailed},
        {"server without subnets", std::nullopt, LoginOutcome::Kind::Connected},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The core keeps the doubles it was made with. After replacing them it has to be reset, or
        // Core() would go on returning the one tied to the previous round's server and session.
        // The new server has no subnet added, which the last case relies on.
        server = std::make_shared<InMemoryDhcpServer>(kServer);
        session = std::make_shared<RecordingServerSession>();
        core.reset();
        // The detail is set in every round, so the last case also shows that a successful login
        // does not append it.
        session->failureDetail = L"No answer within 10 seconds.";
        server->inject = [&](const ApiCall& call) -> std::optional<std::uint32_t> {
            if (call.name == "EnumSubnets") return c.enumCode;
            return std::nullopt;
        };
        DhcpSession flow(Core());
        const LoginOutcome outcome = flow.Login(L"admin", L"secret", kServer, 2, {});
        EXPECT_EQ(outcome.kind, c.kind);
        if (c.kind == LoginOutcome::Kind::ReadFailed) {
            // The outcome holds the code as a signed number, so the unsigned value is cast before
            // comparing.
            EXPECT_EQ(outcome.code, static_cast<std::int32_t>(*c.enumCode));
            EXPECT_EQ(outcome.message, L"Failed to read the configuration of the DHCP server. " +
                                           Platform::SystemMessageText(*c.enumCode) + L" No answer within 10 seconds.");
            EXPECT_TRUE(flow.LastReadFailed());
            EXPECT_FALSE(flow.LoginInProgress());  // the login form stays usable
        } else {
            EXPECT_EQ(outcome.message, kConnectedText);
            EXPECT_FALSE(flow.LastReadFailed());
        }
        // The map is empty in all three cases, so emptiness alone does not tell a failed read from
        // a server without subnets; LastReadFailed and the kind do.
        EXPECT_TRUE(flow.ScopeConfigurations().empty());
    }
}

TEST_F(DhcpSessionTest, UncheckedCredentialsAndUnlistedScopesAreWarnedAbout) {
    session->acceptsUnauthenticated = true;
    server->readWarnings = {L"The subnet 192.168.1.0/25 has the same address as 192.168.1.0/24 and is not listed."};
    DhcpSession flow(Core());
    const LoginOutcome outcome = flow.Login(L"nobody", L"anything", kServer, 2, {});
    ASSERT_EQ(outcome.kind, LoginOutcome::Kind::Connected);
    EXPECT_TRUE(outcome.serverWithoutAuthentication);
    // The order is fixed: the warning about authentication comes first, then those of the read
    // pass.
    EXPECT_EQ(outcome.warnings, (std::vector<std::wstring>{kNoAuthenticationWarningText, server->readWarnings[0]}));
    EXPECT_NE(std::wstring(kNoAuthenticationWarningText).find(L"/usr/share/doc/imv-pxe-tool/kea-mapping.md"),
              std::wstring::npos);

    session->acceptsUnauthenticated = false;
    server->readWarnings.clear();
    // Without this the second login would be ignored, since the first one is still in progress.
    // Using the same flow again shows that neither the flag nor the warnings carry over.
    flow.EndLogin();
    const LoginOutcome checked = flow.Login(L"admin", L"secret", kServer, 2, {});
    EXPECT_FALSE(checked.serverWithoutAuthentication);
    EXPECT_TRUE(checked.warnings.empty());
}

// The modes of one update are one change: a change the server did not keep is no mode written;
// a failed read afterwards keeps the scopes of the login and says so.
TEST_F(DhcpSessionTest, AnUpdateIsWrittenOnlyWhenTheChangeHoldsAndIsReadBack) {
    DhcpSession flow(Core());
    ASSERT_EQ(flow.Login(L"admin", L"secret", kServer, 2, {}).kind, LoginOutcome::Kind::Connected);

    // The writes themselves are not made to fail here; only the commit is refused, and its code
    // must reach the result of each mode.
    server->commitCode = 0x20004B0B;
    session->failureDetail = L"";
    auto results = flow.UpdateScope(kSubnetText, L"192.168.1.5", {BootMode::Legacy, BootMode::UefiX64});
    // Two modes share one batch, so each counter stands at 1 and not at 2.
    EXPECT_EQ(server->writeBatchesBegun, 1);
    EXPECT_EQ(server->writeBatchesCommitted, 1);
    ASSERT_EQ(results.size(), 2u);
    for (const auto& result : results) {
        EXPECT_EQ(result.code, 0x20004B0B);
        EXPECT_EQ(result.message, Platform::SystemMessageText(0x20004B0B));
    }
    // The refused commit is a write failure. The read that follows it succeeds, and the two are
    // reported separately.
    EXPECT_FALSE(flow.LastReadFailed());

    // This is a copy, so the comparison at the end is against the state before the update and not
    // against the live map.
    const ScopeConfigurationMap before = flow.ScopeConfigurations();
    server->commitCode = 0;
    // Only the enumeration of subnets fails with 53. The write of the next update still goes
    // through, which separates its code 0 from the failed read.
    server->inject = [](const ApiCall& call) -> std::optional<std::uint32_t> {
        if (call.name == "EnumSubnets") return 53u;
        return std::nullopt;
    };
    results = flow.UpdateScope(kSubnetText, L"192.168.1.5", {BootMode::UefiX86});
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].code, 0);
    EXPECT_TRUE(flow.LastReadFailed());
    EXPECT_EQ(flow.LastReadCode(), 53);
    EXPECT_EQ(flow.LastReadFailure(),
              L"The result could not be read back from the DHCP server. The network path was not found.");
    // The last good map is kept whole when the read fails, instead of being cleared or partly
    // refilled.
    EXPECT_EQ(flow.ScopeConfigurations().size(), before.size());
    EXPECT_EQ(flow.ScopeConfigurations().at(kSubnetText).bootConfigurationsText,
              before.at(kSubnetText).bootConfigurationsText);  // UEFI x86 was written but not read back
}
