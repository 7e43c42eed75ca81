// The Kea ports against real kea-dhcp4 and kea-ctrl-agent instances started by the test.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "adapters/kea/KeaDhcpServerApi.h"
#include "adapters/kea/KeaErrorCodes.h"
#include "adapters/kea/KeaPorts.h"
#include "adapters/kea/KeaServerSession.h"
#include "foundation/TextEncoding.h"
#include "support/FakeControlAgent.h"
#include "support/KeaTestServer.h"
#include "support/TempDir.h"

namespace {

using nlohmann::json;
using namespace Platform;
using namespace Platform::Linux;
using TestSupport::KeaTestServer;

// The API calls name the server this way, while AddConnection gets the same address with two
// leading backslashes.
const std::wstring kServer = L"127.0.0.1";
// Subnet addresses are plain numbers with the first octet highest: 0xC0, 0xA8, 0x01, 0x00 give
// 192.168.1.0. The prefix length is not part of them, so a scope is found by its network address
// alone.
constexpr std::uint32_t kSubnetA = 0xC0A80100;  // 192.168.1.0
constexpr std::uint32_t kSubnetB = 0x0A140000;  // 10.20.0.0 (in a shared network)
constexpr std::uint32_t kMissingSubnet = 0xAC100000;

// One subnet lies at the top level and one inside a shared network, so a test that uses both
// covers both places where Kea keeps subnets. Tests index into this layout, as in
// saved["shared-networks"][0]["subnet4"][0], and ids 1 and 2 are taken: a subnet that a test adds
// needs another id.
json TwoSubnets() {
    return json{
        {"subnet4", json::array({{{"id", 1}, {"subnet", "192.168.1.0/24"}}})},
        {"shared-networks",
         json::array({{{"name", "campus"}, {"subnet4", json::array({{{"id", 2}, {"subnet", "10.20.0.0/16"}}})}}})}};
}

// Widens byte by byte without decoding UTF-8, so it holds for ASCII text such as the test's
// credentials and expected message parts. Mode names that go the other way use Tessaly::ToUtf8.
std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// The section header is supplied here, so body holds just "key = value" lines, each with its own
// line end. Callers build it by appending, and a missing line end would join two settings into
// one.
std::string WriteSettings(const TestSupport::TempDir& dir, const std::string& body) {
    return dir.Write("imv-pxe-tool.conf", "[kea]\n" + body).string();
}

DhcpOptionScope Subnet(std::uint32_t address) { return {DhcpOptionScopeType::Subnet, address, {}}; }
// A global scope carries the option id a second time, inside the scope. It has to match the option
// id given in the call, so option 66 goes with Global(66).
DhcpOptionScope Global(std::uint32_t optionId) { return {DhcpOptionScopeType::Global, 0, {optionId}}; }

// A string element leaves the number at 0 and uses the text. An address element does the reverse:
// the number holds the address and the text stays empty.
std::vector<DhcpOptionElement> Text(const std::wstring& text) {
    return {DhcpOptionElement{kDhcpStringElement, 0, text}};
}

// Builds a policy that matches clients whose option 60 begins with the UEFI x64 text. For a global
// policy the subnet argument is dropped and 0 stored, so a caller cannot make a global policy that
// still names a subnet.
DhcpPolicy UefiPolicy(bool global, std::uint32_t subnet) {
    DhcpPolicy policy;
    policy.name = L"PXEClient (UEFI x64)";
    policy.isGlobalPolicy = global;
    policy.subnet = global ? 0 : subnet;
    // The compared text is 20 characters long, which is the length seen again in the class test
    // that Kea saves: substring(option[60].hex,0,20).
    policy.conditions.push_back({0, kDhcpAttributeOption, 60, 0, L"", kDhcpCompareBeginsWith, "PXEClient:Arch:00007"});
    policy.expressions.push_back({0, kDhcpLogicOr});
    policy.description = L"Delivers the correct bootfile for (UEFI x64)";
    return policy;
}

std::wstring ValueText(const DhcpOptionValue& value) {
    return value.elements.empty() ? L"<none>" : value.elements.back().text;
}

/// A started Kea with two subnets and the ports logged on to it.
class KeaPortsTest : public ::testing::Test {
protected:
    // Runs before each test of this fixture and of the classes derived from it, so a test that
    // needs another configuration calls StartWith a second time and works on the server started
    // last.
    void SetUp() override { StartWith(TwoSubnets()); }

    // Leaves ports_ set up but not logged on; the API calls need LogOn after it. The ASSERT here
    // ends just this helper, not the test that called it, so after a failed start the test body
    // still runs on.
    void StartWith(const json& dhcp4, TestSupport::KeaTestOptions options = {}) {
        // The assignment constructs the new server object before it destroys the old one. A test
        // that calls kea_.reset() first has the old one gone before the new one is made.
        kea_ = std::make_unique<KeaTestServer>(dhcp4, options);
        std::string error;
        ASSERT_TRUE(kea_->Start(error)) << error;
        settingsPath_ = WriteSettings(dir_, "port = " + std::to_string(kea_->port()) + "\ntimeout = 5\n");
        // New ports mean a new session, so a logon made through the earlier ports does not carry
        // over and LogOn has to be called again.
        ports_ = MakeKeaPorts(settingsPath_);
    }

    // Goes through the whole logon in the order the ports need: connect, get a token, impersonate
    // with it. AddConnection takes the password before the user, while LogonUser takes the user
    // first; both are wide strings, so the compiler would not notice a swap.
    void LogOn() {
        ASSERT_EQ(0u, ports_.session->AddConnection(L"\\\\127.0.0.1", Wide(kea_->password()), Wide(kea_->user())));
        LogonToken token = 0;
        ASSERT_EQ(0u, ports_.session->LogonUser(Wide(kea_->user()), kServer, Wide(kea_->password()), token));
        ASSERT_EQ(0u, ports_.session->ImpersonateLoggedOnUser(token));
        // The token is closed at once and the impersonation stays in force. The API calls that
        // tests make after LogOn rely on that, and RevertToSelf is what ends it.
        ports_.session->CloseToken(token);
    }

    // Members are destroyed in reverse order, so the ports go first, then the server, and the
    // directory with the settings file last.
    TestSupport::TempDir dir_;
    std::unique_ptr<KeaTestServer> kea_;
    std::string settingsPath_;
    KeaPorts ports_;
};

// Runs one AddConnection per table row, each with settings of its own, and compares the code. The
// first row succeeds with the values the other rows vary, which shows that their codes come from
// the one thing changed.
TEST_F(KeaPortsTest, ConnectReportsEachFailureWithTheCodeTheCoreExpects) {
    // Nothing listens on this port, so a connection to it is refused at once and gives
    // kErrorBadNetPath. The row that uses it depends on no other program taking the port before it
    // runs.
    const std::uint16_t deadPort = TestSupport::FreeLoopbackPort();
    // A listener that accepts connections but never answers.
    const int silent = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zero initialisation leaves the port at 0, which lets the kernel choose a free one on bind.
    // getsockname reads the chosen port back below.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(0, ::bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof(address)));
    // The kernel completes connections into the backlog although accept is not called. The client
    // therefore connects, sends its request and waits until its own timeout runs out, which is a
    // different failure from a refused connection.
    ASSERT_EQ(0, ::listen(silent, 4));
    // getsockname takes the buffer size in here and writes the address over the one used for bind,
    // so the port is read from the same struct afterwards.
    socklen_t length = sizeof(address);
    ::getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length);
    const std::uint16_t silentPort = ntohs(address.sin_port);

    // One row: what names it in a failure message, settings becomes the body of the [kea] section,
    // and expected is the code of AddConnection. The user stands before the password here, the
    // other way round from the call below.
    struct Case {
        const char* what;
        std::string settings;
        std::wstring remote;
        std::wstring user;
        std::wstring password;
        std::uint32_t expected;
    };
    const std::wstring user = Wide(kea_->user());
    const std::wstring password = Wide(kea_->password());
    const std::string port = "port = " + std::to_string(kea_->port()) + "\n";
    // The silent agent gets a timeout of 1 second to keep the test short. In a URL, text before an
    // @ is user information, so the host text row would send the request to another host if it
    // were pasted in unchecked. The plain HTTP rows differ in the host: over loopback it is
    // accepted, to another address it is refused.
    const std::vector<Case> cases = {
        {"right credentials", port, L"\\\\127.0.0.1", user, password, 0},
        {"wrong password", port, L"\\\\127.0.0.1", user, password + L"x", kErrorLogonFailure},
        {"unknown user", port, L"\\\\127.0.0.1", L"nobody", password, kErrorLogonFailure},
        {"no agent on the port", "port = " + std::to_string(deadPort) + "\n", L"\\\\127.0.0.1", user, password,
         kErrorBadNetPath},
        {"agent never answers", "port = " + std::to_string(silentPort) + "\ntimeout = 1\n", L"\\\\127.0.0.1", user,
         password, kErrorSemaphoreTimeout},
        {"host text that would change the URL", port, L"\\\\127.0.0.1@evil.example/x", user, password,
         kErrorInvalidNetName},
        {"plain HTTP to a remote agent", port + "scheme = http\n", L"\\\\192.0.2.1", user, password,
         kKeaPlainHttpRefused},
        {"unusable settings", port + "allow-plain-http = perhaps\n", L"\\\\127.0.0.1", user, password,
         kKeaSettingsInvalid},
    };
    // Each row writes its settings into a directory of its own and builds new ports from them, so
    // no connection or setting of an earlier row can influence the result.
    for (const auto& c : cases) {
        TestSupport::TempDir dir;
        KeaPorts ports = MakeKeaPorts(WriteSettings(dir, c.settings));
        EXPECT_EQ(c.expected, ports.session->AddConnection(c.remote, c.password, c.user)) << c.what;
    }
    ::close(silent);
}

// The order of the two stops matters. While the agent runs it can tell that the DHCP server behind
// it is down; once the agent has stopped too, nothing answers and the failure is one of the
// network path.
TEST_F(KeaPortsTest, ConnectReportsStoppedDhcp4AndStoppedAgent) {
    kea_->StopDhcp4();
    EXPECT_EQ(kKeaDhcp4NotRunning,
              ports_.session->AddConnection(L"\\\\127.0.0.1", Wide(kea_->password()), Wide(kea_->user())));
    kea_->StopAgent();
    EXPECT_EQ(kErrorBadNetPath,
              ports_.session->AddConnection(L"\\\\127.0.0.1", Wide(kea_->password()), Wide(kea_->user())));
}

// Uses the same call before LogOn, after it and after RevertToSelf, so the differing codes come
// from the logon state alone.
TEST_F(KeaPortsTest, CallsBeforeImpersonationAndAfterRevertAreRefused) {
    std::uint32_t resume = 0, read = 0, total = 0;
    std::vector<std::uint32_t> subnets;
    EXPECT_EQ(kErrorNotLoggedOn, ports_.api->EnumSubnets(kServer, resume, 1000, subnets, read, total));
    LogOn();
    EXPECT_EQ(0u, ports_.api->EnumSubnets(kServer, resume, 1000, subnets, read, total));
    EXPECT_EQ(2u, read);
    ports_.session->RevertToSelf();
    // resume is a cursor that the successful call may have moved to the end. Setting it back to 0
    // makes this a fresh listing, so that the refusal can be put down to the missing logon.
    resume = 0;
    EXPECT_EQ(kErrorNotLoggedOn, ports_.api->EnumSubnets(kServer, resume, 1000, subnets, read, total));
}

// With a page size of 1, the first call gives subnet A, the second subnet B and the third
// kDhcpNoMoreItems with read at 0. resume is passed on unchanged between calls. Each page replaces
// the vector's content, since the second page is expected to hold B alone, and total counts all
// subnets and not those of the page.
TEST_F(KeaPortsTest, EnumeratesTopLevelAndSharedNetworkSubnetsPageByPage) {
    LogOn();
    std::uint32_t resume = 0, read = 0, total = 0;
    std::vector<std::uint32_t> subnets;
    EXPECT_EQ(0u, ports_.api->EnumSubnets(kServer, resume, 1, subnets, read, total));
    EXPECT_EQ((std::vector<std::uint32_t>{kSubnetA}), subnets);
    EXPECT_EQ(2u, total);
    EXPECT_EQ(0u, ports_.api->EnumSubnets(kServer, resume, 1, subnets, read, total));
    EXPECT_EQ((std::vector<std::uint32_t>{kSubnetB}), subnets);
    EXPECT_EQ(kDhcpNoMoreItems, ports_.api->EnumSubnets(kServer, resume, 1, subnets, read, total));
    EXPECT_EQ(0u, read);
}

// Follows one policy from creation through its options to the saved file, and checks on the way
// which code each wrong call gets. The steps build on each other: the later reads expect a policy
// in subnet B and none in subnet A.
TEST_F(KeaPortsTest, WritesClassPolicyAndOptionsAndAnswersWithTheApiCodes) {
    LogOn();
    DhcpClassInfo vendor{L"PXEClient (UEFI x64)", L"PXEClient:Arch:00007", true, 3, "PXEClient:Arch:00007"};
    EXPECT_EQ(0u, ports_.api->CreateClass(kServer, 0, vendor));
    // The same class a second time is answered as existing, not silently overwritten.
    EXPECT_EQ(kDhcpClassExists, ports_.api->CreateClass(kServer, 0, vendor));

    EXPECT_EQ(kDhcpSubnetNotPresent, ports_.api->V4CreatePolicy(kServer, UefiPolicy(false, kMissingSubnet)));
    EXPECT_EQ(0u, ports_.api->V4CreatePolicy(kServer, UefiPolicy(false, kSubnetB)));
    EXPECT_EQ(kDhcpPolicyExists, ports_.api->V4CreatePolicy(kServer, UefiPolicy(false, kSubnetB)));
    DhcpPolicy ranged = UefiPolicy(false, kSubnetA);
    ranged.ranges.push_back({0xC0A8010A, 0xC0A80114});
    EXPECT_EQ(kKeaPolicyRangeNotSupported, ports_.api->V4CreatePolicy(kServer, ranged));

    const std::wstring policy = L"PXEClient (UEFI x64)";
    // A policy's options are written to the place where the policy was created, so the scope here
    // has to be subnet B again.
    EXPECT_EQ(0u, ports_.api->V4SetOptionValue(kServer, 0, 67, policy, L"", Subnet(kSubnetB),
                                               Text(L"EFI\\Boot\\bootx64.efi")));
    EXPECT_EQ(0u, ports_.api->V4SetOptionValue(kServer, 0, 66, policy, L"", Subnet(kSubnetB),
                                               {DhcpOptionElement{kDhcpIpAddressElement, 0x0A000005, L""}}));
    // Two kinds of absence are told apart: subnet A exists but has no such policy, while the
    // missing subnet is reported as such before the policy comes into question.
    EXPECT_EQ(kDhcpPolicyNotFound,
              ports_.api->V4SetOptionValue(kServer, 0, 67, policy, L"", Subnet(kSubnetA), Text(L"x.efi")));
    EXPECT_EQ(kDhcpSubnetNotPresent,
              ports_.api->V4SetOptionValue(kServer, 0, 67, policy, L"", Subnet(kMissingSubnet), Text(L"x.efi")));

    DhcpOptionValue value;
    EXPECT_EQ(0u, ports_.api->V4GetOptionValue(kServer, 0, 67, policy, L"", Subnet(kSubnetB), value));
    EXPECT_EQ(L"EFI\\Boot\\bootx64.efi", ValueText(value));
    EXPECT_EQ(67u, value.optionId);
    EXPECT_EQ(0u, ports_.api->V4GetOptionValue(kServer, 0, 66, policy, L"", Subnet(kSubnetB), value));
    EXPECT_EQ(L"10.0.0.5", ValueText(value));
    EXPECT_EQ(kDhcpStringElement, value.elements.back().type);
    EXPECT_EQ(kDhcpPolicyNotFound, ports_.api->V4GetOptionValue(kServer, 0, 67, policy, L"", Subnet(kSubnetA), value));
    // The policy exists in subnet B alone. A lookup in the global scope does not find it by name,
    // just as a lookup in subnet A does not.
    EXPECT_EQ(kDhcpPolicyNotFound, ports_.api->V4GetOptionValue(kServer, 0, 67, policy, L"", Global(67), value));
    EXPECT_EQ(kDhcpSubnetNotPresent,
              ports_.api->V4GetOptionValue(kServer, 0, 67, policy, L"", Subnet(kMissingSubnet), value));
    // Without a policy name the call asks for the subnet's own option. Subnet B has option 67 only
    // through its policy, and that must not show up as a value of the subnet.
    EXPECT_EQ(kDhcpOptionNotPresent, ports_.api->GetOptionValue(kServer, 67, Subnet(kSubnetB), value));
    EXPECT_EQ(kDhcpSubnetNotPresent, ports_.api->GetOptionValue(kServer, 67, Subnet(kMissingSubnet), value));

    // The configuration file holds the change (config-write), in the documented form.
    const json saved = kea_->SavedDhcp4();
    // Points into saved, so it stays valid as long as saved lives and is not changed. The loop has
    // to take its items by reference for the same reason.
    const json* policyClass = nullptr;
    for (const auto& cls : saved["client-classes"]) {
        // Two classes come from the calls above. The policy's class has the subnet address added
        // to its name, so one policy name can exist in several subnets, while the vendor class
        // carries the plain name.
        if (cls["name"] == "PXEClient (UEFI x64) @ 10.20.0.0") policyClass = &cls;
        if (cls["name"] == "PXEClient (UEFI x64)") {
            EXPECT_EQ("substring(option[60].hex,0,20) == 'PXEClient:Arch:00007'", cls["test"]);
            EXPECT_EQ("PXEClient:Arch:00007", cls["user-context"]["imv-pxe"]["vendor-class"]["data"]);
        }
    }
    // Has to be a fatal check, because the next lines dereference the pointer.
    ASSERT_NE(nullptr, policyClass);
    EXPECT_EQ("10.20.0.0", (*policyClass)["user-context"]["imv-pxe"]["policy"]["scope"]);
    // Kea evaluates a class with this flag just where a scope asks for it. The subnet's
    // require-client-classes list, checked next, is what makes the policy take effect in subnet B
    // and nowhere else.
    EXPECT_TRUE((*policyClass)["only-if-required"].get<bool>());
    EXPECT_EQ(json::array({"PXEClient (UEFI x64) @ 10.20.0.0"}),
              saved["shared-networks"][0]["subnet4"][0]["require-client-classes"]);
}

// Through a real Kea: the next-server beside each option 66 written with an address is accepted,
// saved and read back per place; an administrator's own on a subnet stays.
TEST_F(KeaPortsTest, TheNextServerBesideOptionSixtySixIsSavedAndReadBack) {
    // Subnet A gets a next-server before the tool makes any change, as an administrator would have
    // set it by hand.
    json dhcp4 = TwoSubnets();
    dhcp4["subnet4"][0]["next-server"] = "10.9.9.9";
    StartWith(dhcp4);
    LogOn();
    const std::wstring policy = L"PXEClient (UEFI x64)";
    const std::vector<DhcpOptionElement> address = {DhcpOptionElement{kDhcpIpAddressElement, 0x0A000005, L""}};
    ASSERT_EQ(0u, ports_.api->V4CreatePolicy(kServer, UefiPolicy(false, kSubnetB)));
    ASSERT_EQ(0u, ports_.api->V4SetOptionValue(kServer, 0, 66, policy, L"", Subnet(kSubnetB), address));
    ASSERT_EQ(0u, ports_.api->SetOptionValue(kServer, 66, Subnet(kSubnetA), address));
    ASSERT_EQ(0u, ports_.api->SetOptionValue(kServer, 66, Global(66), Text(L"10.0.0.6")));

    // expected is the address as a number, where 0 stands for a place that has no next-server of
    // its own.
    struct Place {
        const char* name;
        std::wstring policy;
        DhcpOptionScope scope;
        std::uint32_t expected;
    };
    for (const auto& place : std::vector<Place>{{"subnet policy", policy, Subnet(kSubnetB), 0x0A000005},
                                                {"subnet B's own", L"", Subnet(kSubnetB), 0},
                                                {"subnet A's own, set by hand", L"", Subnet(kSubnetA), 0x0A090909},
                                                {"server's own", L"", Global(66), 0x0A000006}}) {
        // Starts at 1 so that the expected 0 of subnet B has to be written by the call. With a
        // start value of 0, a call that left the variable alone would pass.
        std::uint32_t found = 1;
        EXPECT_EQ(0u, ports_.api->V4GetNextServer(kServer, place.policy, place.scope, found)) << place.name;
        EXPECT_EQ(place.expected, found) << place.name;
    }
    std::uint32_t found = 0;
    EXPECT_EQ(kDhcpPolicyNotFound, ports_.api->V4GetNextServer(kServer, policy, Subnet(kSubnetA), found));

    const json saved = kea_->SavedDhcp4();
    EXPECT_EQ("10.0.0.6", saved["next-server"]);
    EXPECT_EQ("10.9.9.9", saved["subnet4"][0]["next-server"]);
    // The count proves that the class was there exactly once. Without it, the loop would pass with
    // nothing compared if no class had the name.
    int policyClasses = 0;
    for (const auto& cls : saved["client-classes"]) {
        if (cls["name"] != "PXEClient (UEFI x64) @ 10.20.0.0") continue;
        ++policyClasses;
        EXPECT_EQ("10.0.0.5", cls["next-server"]);
    }
    EXPECT_EQ(1, policyClasses);
}

// Writes each text and reads it back unchanged. In Kea's CSV form a comma separates fields and a
// backslash escapes, so the list has a plain backslash, a comma, a backslash at the very end and a
// text that already looks escaped. An error in escaping or unescaping alters at least one of
// these.
TEST_F(KeaPortsTest, OptionTextsSurviveKeaCsvRules) {
    LogOn();
    for (const std::wstring text : {L"boot\\pxeboot.n12", L"a,b", L"ends with\\", L"x\\,y\\\\z", L"--"}) {
        ASSERT_EQ(0u, ports_.api->SetOptionValue(kServer, 67, Subnet(kSubnetA), Text(text)));
        DhcpOptionValue value;
        ASSERT_EQ(0u, ports_.api->GetOptionValue(kServer, 67, Subnet(kSubnetA), value));
        EXPECT_EQ(text, ValueText(value));
    }
    ASSERT_EQ(0u, ports_.api->SetOptionValue(kServer, 66, Global(66),
                                             {DhcpOptionElement{kDhcpIpAddressElement, 0x0A000063, L""}}));
    DhcpOptionValue value;
    ASSERT_EQ(0u, ports_.api->GetOptionValue(kServer, 66, Global(66), value));
    EXPECT_EQ(L"10.0.0.99", ValueText(value));
}

// The two writes come before the pass so that the snapshot holds them. Everything read between
// BeginReadPass and EndReadPass has to come from that snapshot, including the answer that a policy
// is missing, which would otherwise be a network error here.
TEST_F(KeaPortsTest, AReadPassIsServedFromOneConfigGet) {
    LogOn();
    ASSERT_EQ(0u, ports_.api->SetOptionValue(kServer, 67, Subnet(kSubnetA), Text(L"boot\\pxeboot.n12")));
    ASSERT_EQ(0u, ports_.api->SetOptionValue(kServer, 66, Global(66), Text(L"10.0.0.9")));
    ports_.api->BeginReadPass(kServer);
    // With the agent gone, only a snapshot taken at the start of the pass can answer.
    kea_->StopAgent();
    std::uint32_t resume = 0, read = 0, total = 0;
    std::vector<std::uint32_t> subnets;
    EXPECT_EQ(0u, ports_.api->EnumSubnets(kServer, resume, 1000, subnets, read, total));
    EXPECT_EQ(2u, read);
    DhcpOptionValue value;
    EXPECT_EQ(0u, ports_.api->GetOptionValue(kServer, 67, Subnet(kSubnetA), value));
    EXPECT_EQ(L"boot\\pxeboot.n12", ValueText(value));
    // The server's own options are read from the snapshot's top level, which must still be there.
    EXPECT_EQ(0u, ports_.api->GetOptionValue(kServer, 66, Global(66), value));
    EXPECT_EQ(L"10.0.0.9", ValueText(value));
    EXPECT_EQ(kDhcpPolicyNotFound,
              ports_.api->V4GetOptionValue(kServer, 0, 67, L"PXEClient (UEFI x64)", L"", Global(67), value));
    ports_.api->EndReadPass(kServer);
    // Once the pass has ended, the same read goes to the server again and meets the stopped agent.
    // A snapshot kept longer would still answer 0 here.
    EXPECT_EQ(kErrorBadNetPath, ports_.api->GetOptionValue(kServer, 67, Subnet(kSubnetA), value));
}

// BeginReadPass returns nothing that is checked here; its failure is kept and handed out by the
// calls made during the pass. The server is stopped after LogOn because connecting already needs
// it to run.
TEST_F(KeaPortsTest, AFailedSnapshotMakesThePassAnswerWithItsCode) {
    LogOn();
    kea_->StopDhcp4();
    ports_.api->BeginReadPass(kServer);
    // read starts at 7 so that the failing call has to set it to 0. A caller that loops over read
    // items must not see a count left from before.
    std::uint32_t resume = 0, read = 7, total = 0;
    std::vector<std::uint32_t> subnets;
    EXPECT_EQ(kKeaDhcp4NotRunning, ports_.api->EnumSubnets(kServer, resume, 1000, subnets, read, total));
    EXPECT_EQ(0u, read);
    ports_.api->EndReadPass(kServer);
}

// The read pass at the start gives the tool a configuration that is then out of date. If the later
// write built on it, the other client's subnet and option would be lost, so the write has to fetch
// the configuration again.
TEST_F(KeaPortsTest, AnEditMadeByAnotherClientBetweenReadAndWriteIsKept) {
    LogOn();
    ports_.api->BeginReadPass(kServer);
    std::uint32_t resume = 0, read = 0, total = 0;
    std::vector<std::uint32_t> subnets;
    ASSERT_EQ(0u, ports_.api->EnumSubnets(kServer, resume, 1000, subnets, read, total));
    ports_.api->EndReadPass(kServer);

    // A copy of the running configuration with additions, sent back whole, since a config-set
    // replaces everything. Id 9 is free in TwoSubnets.
    json other = kea_->RunningDhcp4();
    other["subnet4"].push_back({{"id", 9}, {"subnet", "172.16.0.0/24"}});
    other["option-data"].push_back({{"name", "domain-name"}, {"data", "example.org"}});
    ASSERT_TRUE(kea_->SetRunningDhcp4(other));

    ASSERT_EQ(0u, ports_.api->SetOptionValue(kServer, 67, Subnet(kSubnetA), Text(L"boot\\pxeboot.n12")));
    const json running = kea_->RunningDhcp4();
    // Fatal, because the next line reads the second element and would reach past the end if the
    // other subnet had been dropped.
    ASSERT_EQ(2u, running["subnet4"].size());
    EXPECT_EQ("172.16.0.0/24", running["subnet4"][1]["subnet"]);
    bool domainKept = false;
    for (const auto& entry : running["option-data"]) domainKept |= entry["name"] == "domain-name";
    EXPECT_TRUE(domainKept);
    // The tool's save writes the whole running configuration, so the other client's subnet reaches
    // the file together with the tool's option.
    EXPECT_EQ(2u, kea_->SavedDhcp4()["subnet4"].size());
}

// Compares the complete running and saved configurations from before and after, not just option
// 66, so a change anywhere else caused by the refused write would be seen too.
TEST_F(KeaPortsTest, ARejectedConfigSetChangesNothing) {
    LogOn();
    const json before = kea_->RunningDhcp4();
    const json savedBefore = kea_->SavedDhcp4();
    // Kea refuses an empty string option, so the whole configuration is refused.
    EXPECT_EQ(kKeaConfigRejected, ports_.api->SetOptionValue(kServer, 66, Subnet(kSubnetA), Text(L"")));
    EXPECT_EQ(before, kea_->RunningDhcp4());
    EXPECT_EQ(savedBefore, kea_->SavedDhcp4());
}

TEST_F(KeaPortsTest, AFailedSaveIsReportedWhileTheChangeIsActive) {
    LogOn();
    // config-write goes to the file Kea was started with; take its folder away.
    std::filesystem::rename(kea_->dhcp4ConfigFile().parent_path(), kea_->dir() / "moved");
    // The code reports the save alone. The config-set before it succeeded, and the read further
    // down shows the option in force, so a caller must not take this code to mean that nothing
    // changed.
    EXPECT_EQ(kKeaConfigSaveFailed,
              ports_.api->SetOptionValue(kServer, 67, Subnet(kSubnetA), Text(L"boot\\pxeboot.n12")));
    // Puts the folder back under its old path, so the server's file is again where it was when Kea
    // started.
    std::filesystem::rename(kea_->dir() / "moved", kea_->dhcp4ConfigFile().parent_path());
    DhcpOptionValue value;
    EXPECT_EQ(0u, ports_.api->GetOptionValue(kServer, 67, Subnet(kSubnetA), value));
    EXPECT_EQ(L"boot\\pxeboot.n12", ValueText(value));
}

// Covers forms that an administrator may use and the tool has to understand: an option given by
// name without a code, an option given by code without a name, and data in hex.
TEST_F(KeaPortsTest, ConfigurationWrittenByHandInTheDocumentedFormReadsTheSame) {
    json dhcp4 = TwoSubnets();
    // The name boot-file-name stands for option 67, which is the id the read below asks for.
    dhcp4["subnet4"][0]["option-data"] = json::array({{{"name", "boot-file-name"}, {"data", "boot\\pxeboot.n12"}}});
    dhcp4["option-data"] = json::array({{{"code", 66}, {"data", "10.1.1.1"}}});
    dhcp4["client-classes"] = json::array(
        {{{"name", "bios clients"},
          {"test", "substring(option[60].hex,0,20) == 'PXEClient:Arch:00000'"},
          {"option-data", json::array({{{"code", 67}, {"data", "boot\\pxeboot.n12"}},
                                       {{"code", 66}, {"csv-format", false}, {"data", "31302E302E302E37"}}})},
          {"user-context",
           {{"imv-pxe", {{"policy", {{"name", "PXEClient (BIOS x86 & x64)"}, {"scope", "server"}}}}}}}}});
    // Ends the server that SetUp started before the one with this configuration is made.
    kea_.reset();
    StartWith(dhcp4);
    LogOn();
    DhcpOptionValue value;
    const std::wstring policy = L"PXEClient (BIOS x86 & x64)";
    EXPECT_EQ(0u, ports_.api->V4GetOptionValue(kServer, 0, 67, policy, L"", Global(67), value));
    EXPECT_EQ(L"boot\\pxeboot.n12", ValueText(value));
    EXPECT_EQ(0u, ports_.api->V4GetOptionValue(kServer, 0, 66, policy, L"", Global(66), value));
    EXPECT_EQ(L"10.0.0.7", ValueText(value));
    EXPECT_EQ(0u, ports_.api->GetOptionValue(kServer, 67, Subnet(kSubnetA), value));
    EXPECT_EQ(L"boot\\pxeboot.n12", ValueText(value));
    EXPECT_EQ(0u, ports_.api->GetOptionValue(kServer, 66, Global(66), value));
    EXPECT_EQ(L"10.1.1.1", ValueText(value));
}

/// The ports logged on through a FakeControlAgent that passes every request on to the real
/// agent, unless intercept says otherwise (it may act as another writer first).
class KeaThroughProxyTest : public KeaPortsTest {
protected:
    using Intercept =
        std::function<std::optional<TestSupport::FakeControlAgent::Reply>(const std::string&, int, const std::string&)>;
    // Puts a FakeControlAgent in front of the running server, points new ports at it and logs on
    // through it. An intercept that returns no reply lets the request pass to the real agent. It
    // often captures a test's locals by reference, so no call may go through the ports once those
    // locals are gone.
    void Proxy(Intercept intercept = {}) {
        // Kept in a member because the handler below captures this and looks the intercept up at
        // every request, long after Proxy has returned.
        intercept_ = std::move(intercept);
        proxy_ = std::make_unique<TestSupport::FakeControlAgent>(
            [this](const std::string& command, int nth, const std::string& body) {
                // Without this check a Proxy() call with no intercept would invoke an empty
                // std::function, which throws.
                if (intercept_) {
                    if (auto reply = intercept_(command, nth, body)) return *reply;
                }
                // The forward flag makes the proxy hand the body to the second callback, which
                // posts it to the real agent and gives back its answer.
                TestSupport::FakeControlAgent::Reply reply;
                reply.forward = true;
                return reply;
            },
            [this](const std::string& body) { return kea_->Post(body); });
        ports_ = MakeKeaPorts(WriteSettings(dir_, "port = " + std::to_string(proxy_->port()) + "\ntimeout = 5\n"));
        // The logon goes through the proxy as well, so an intercept sees its requests too, and
        // CountOf includes them.
        LogOn();
    }

    // Counts since the current proxy was made. A second Proxy call starts again from 0, and what a
    // test does directly through kea_ is not counted.
    std::size_t CountOf(const std::string& command) const {
        const auto commands = proxy_->Commands();
        return static_cast<std::size_t>(std::count(commands.begin(), commands.end(), command));
    }

    /// Makes all four writes of one UEFI x64 mode in subnet B, in a batch.
    std::vector<std::uint32_t> WriteUefiX64(const std::wstring& tftp) {
        // The class and the policy share one name, as the tool's boot modes do. The result has
        // five codes: the four writes in their order, then the commit.
        const std::wstring policy = L"PXEClient (UEFI x64)";
        DhcpClassInfo vendor{policy, L"PXEClient:Arch:00007", true, 3, "PXEClient:Arch:00007"};
        ports_.api->BeginWriteBatch(kServer);
        // A braced list is evaluated from left to right, so the calls run in the order written.
        // That matters because the option writes need the policy made just before them.
        std::vector<std::uint32_t> codes = {
            ports_.api->CreateClass(kServer, 0, vendor),
            ports_.api->V4CreatePolicy(kServer, UefiPolicy(false, kSubnetB)),
            ports_.api->V4SetOptionValue(kServer, 0, 67, policy, L"", Subnet(kSubnetB),
                                         Text(L"EFI\\Boot\\bootx64.efi")),
            ports_.api->V4SetOptionValue(kServer, 0, 66, policy, L"", Subnet(kSubnetB), Text(tftp)),
        };
        // The commit runs even if a write failed, so the batch is closed in every case and the
        // last code belongs to the commit.
        codes.push_back(ports_.api->CommitWriteBatch(kServer));
        return codes;
    }

    static std::string PolicyTftp(const json& dhcp4) {
        // operator[] on a const json object must not be used with a key that is not there, and a
        // configuration without classes has no such key.
        if (!dhcp4.contains("client-classes")) return "<none>";
        for (const auto& cls : dhcp4["client-classes"]) {
            if (cls["name"] != "PXEClient (UEFI x64) @ 10.20.0.0") continue;
            for (const auto& entry : cls["option-data"])
                if (entry["code"] == 66) return entry["data"];
        }
        return "<none>";
    }

    // Declared before proxy_, so the proxy is destroyed first and its handler cannot outlive the
    // intercept. kea_ belongs to the base class and outlives both.
    Intercept intercept_;
    std::unique_ptr<TestSupport::FakeControlAgent> proxy_;
};

// The writes of a batch answer one by one (the policy written a moment ago takes its options),
// and reach the server as one config-set and one config-write.
TEST_F(KeaThroughProxyTest, ABatchIsOneChangeAndEachWriteAnswersForItself) {
    Proxy();
    const auto codes = WriteUefiX64(L"10.0.0.5");
    EXPECT_EQ(codes, (std::vector<std::uint32_t>{0, 0, 0, 0, 0}));
    // Four writes, one config-set: the changes are collected in the batch and sent by the commit.
    EXPECT_EQ(1u, CountOf("config-set"));
    EXPECT_EQ(1u, CountOf("config-write"));
    EXPECT_EQ("10.0.0.5", PolicyTftp(kea_->RunningDhcp4()));
    EXPECT_EQ("10.0.0.5", PolicyTftp(kea_->SavedDhcp4()));

    // A batch whose configuration could not be fetched answers every write with that code and
    // sends nothing.
    kea_->StopDhcp4();
    // The four writes carry the code of the failed fetch. The commit answers 0 because the batch
    // holds nothing to send, so a caller has to look at the codes of the writes and not just at
    // the commit.
    const auto failed = WriteUefiX64(L"10.0.0.6");
    EXPECT_EQ(failed, (std::vector<std::uint32_t>{kKeaDhcp4NotRunning, kKeaDhcp4NotRunning, kKeaDhcp4NotRunning,
                                                  kKeaDhcp4NotRunning, 0}));
    // Still the one from the first batch, since the proxy and its count are the same.
    EXPECT_EQ(1u, CountOf("config-set"));
}

// Another administrator's config-set, made from a configuration read before the tool's, lands
// right after the tool's set or its write: the tool sees its change gone, makes it again on the
// configuration as it then runs (keeping the other change) and only then answers 0.
TEST_F(KeaThroughProxyTest, AChangeAnotherWriterReplacedIsMadeAgain) {
    // The two moments need separate checks by the tool: one after the set, before saving, and one
    // after the save. Each round starts a new server, so nothing is left from the round before.
    for (const std::string overwrittenAfter : {"config-set", "config-write"}) {
        SCOPED_TRACE(overwrittenAfter);
        kea_.reset();
        StartWith(TwoSubnets());
        // Read before the tool writes, so putting it back wipes out the tool's change. The
        // lifetime of 1234 marks the other writer's change, which has to survive the second
        // attempt.
        json stale = kea_->RunningDhcp4();
        stale["valid-lifetime"] = 1234;
        Proxy([&](const std::string& command, int nth,
                  const std::string& body) -> std::optional<TestSupport::FakeControlAgent::Reply> {
            // Steps in at the first request of that command alone. The second attempt passes
            // through untouched and can succeed.
            if (command != overwrittenAfter || nth != 0) return std::nullopt;
            TestSupport::FakeControlAgent::Reply reply;
            // The order makes the race: the tool's request is carried out, then the other writer
            // replaces the configuration, and the tool still gets the success answer of its own
            // request. The other way round the tool's change would simply come last.
            reply.body = kea_->Post(body);
            EXPECT_TRUE(kea_->SetRunningDhcp4(stale));
            return reply;
        });
        EXPECT_EQ(WriteUefiX64(L"10.0.0.7"), (std::vector<std::uint32_t>{0, 0, 0, 0, 0}));
        // The first attempt and the repeat. The other writer's config-set goes straight to the
        // server and is not counted by the proxy.
        EXPECT_EQ(2u, CountOf("config-set"));
        for (const json& dhcp4 : {kea_->RunningDhcp4(), kea_->SavedDhcp4()}) {
            EXPECT_EQ("10.0.0.7", PolicyTftp(dhcp4));
            EXPECT_EQ(1234, dhcp4["valid-lifetime"]);
        }
    }

    // A writer that replaces every attempt wins in the end, and the tool says so.
    kea_.reset();
    StartWith(TwoSubnets());
    const json stale = kea_->RunningDhcp4();
    // Without a condition on the request number, every config-set is undone at once, so no repeat
    // can hold.
    Proxy([&](const std::string& command, int,
              const std::string& body) -> std::optional<TestSupport::FakeControlAgent::Reply> {
        if (command != "config-set") return std::nullopt;
        TestSupport::FakeControlAgent::Reply reply;
        reply.body = kea_->Post(body);
        kea_->SetRunningDhcp4(stale);
        return reply;
    });
    const auto codes = WriteUefiX64(L"10.0.0.8");
    EXPECT_EQ(codes.back(), kKeaChangeNotKept);
    EXPECT_EQ("<none>", PolicyTftp(kea_->RunningDhcp4()));
    // The tool repeats the change at least twice before it gives up, and it does give up. Nothing
    // is saved, because its check after the set fails before config-write is reached.
    EXPECT_GE(CountOf("config-set"), 3u);
    EXPECT_EQ(0u, CountOf("config-write"));
}

// Before config-set the tool asks the server to check the configuration (config-test); a refusal
// is reported in Kea's own words with the server's version (and the agent's, where it differs),
// and nothing is sent.
TEST_F(KeaThroughProxyTest, AConfigTestRefusalIsReportedInKeasWordsAndNothingIsSet) {
    Proxy([](const std::string& command, int,
             const std::string& body) -> std::optional<TestSupport::FakeControlAgent::Reply> {
        TestSupport::FakeControlAgent::Reply reply;
        // A version-get without a service in its body is meant for the agent itself, while one
        // that names a service is passed on to the DHCP server. The two versions then differ,
        // which is what the detail has to mention.
        if (command == "version-get" && body.find("service") == std::string::npos) {
            reply.body = TestSupport::KeaAnswer(0, "3.0.3");  // the agent in front is another version
            return reply;
        }
        if (command != "config-test") return std::nullopt;
        // Result 1 is an error in Kea's answers, and the text comes back in the failure detail
        // word for word.
        reply.body = TestSupport::KeaAnswer(1, "subnet id 7 is used twice");
        return reply;
    });
    const auto codes = WriteUefiX64(L"10.0.0.5");
    EXPECT_EQ(codes.back(), kKeaConfigRejected);
    EXPECT_EQ(1u, CountOf("config-test"));
    EXPECT_EQ(0u, CountOf("config-set"));
    EXPECT_EQ("<none>", PolicyTftp(kea_->RunningDhcp4()));
    // The detail has to contain the server's own text, the command that was refused and the
    // version of the agent in front, so each part is looked for separately.
    const std::wstring detail = ports_.session->LastFailureDetail();
    for (const char* part : {"subnet id 7 is used twice", "(config-test)", "behind a Control Agent 3.0.3"}) {
        EXPECT_NE(std::wstring::npos, detail.find(Wide(part))) << std::string(detail.begin(), detail.end());
    }
}

// What keeps a write from being made at all: the server's version cannot be read and its
// configuration does not show the names; an object names a key under both names; a server of
// 2.4 or later does not give the hash of its configuration. Each is named, with the version, and
// nothing is sent.
TEST_F(KeaThroughProxyTest, AWriteThatCannotBeMadeSafelyIsRefusedBeforeAnythingIsSent) {
    using Reply = TestSupport::FakeControlAgent::Reply;
    // One obstacle per row. An empty version lets the real server tell its own, an empty
    // changeConfig leaves its configuration as it is, and no hashGet means config-hash-get is not
    // intercepted.
    struct Case {
        const char* what;
        std::string version;                      // what version-get for dhcp4 answers
        std::function<void(json&)> changeConfig;  // on what config-get answers
        std::optional<Reply> hashGet;             // what config-hash-get answers
        std::uint32_t code;
        std::vector<std::string> detail;
    };
    Reply refusedHash;
    refusedHash.body = TestSupport::KeaAnswer(1, "not allowed for this user");
    // The hash row has to get past the earlier checks: its config-get does give a hash, as its
    // version 2.6.3 calls for, so the refusal of config-hash-get is the one thing that can stop
    // it.
    const std::vector<Case> cases = {
        {"version unreadable",
         "kea",
         nullptr,
         std::nullopt,
         kKeaVersionUnknown,
         {"did not tell its version", "\"kea\""}},
        {"both names in a class",
         "",
         [](json& arguments) {
             // One class holds both the old and the new name of the same flag, so its key names do
             // not tell which generation the server uses.
             arguments["Dhcp4"]["client-classes"] =
                 json::array({{{"name", "old"}, {"only-if-required", true}, {"only-in-additional-list", true}}});
         },
         std::nullopt,
         kKeaMixedKeyNames,
         {"the client class \"old\"", "only-in-additional-list", "Kea "}},
        {"config-hash-get refused",
         "2.6.3",
         [](json& arguments) { arguments["hash"] = "A1B2"; },
         refusedHash,
         kKeaHashCheckFailed,
         {"Kea 2.6.3", "config-hash-get", "not allowed for this user"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kea_.reset();
        StartWith(TwoSubnets());
        Proxy([&](const std::string& command, int, const std::string& body) -> std::optional<Reply> {
            Reply reply;
            if (command == "version-get" && !c.version.empty()) {
                reply.body = TestSupport::KeaAnswer(0, c.version);
                return reply;
            }
            if (command == "config-hash-get" && c.hashGet) return *c.hashGet;
            if (command != "config-get" || !c.changeConfig) return std::nullopt;
            // The real answer is fetched and altered, so the rest of the configuration stays as
            // Kea gives it. The answer is an array with one entry per service, and the arguments
            // hold the Dhcp4 object and, where given, the hash beside it.
            json answer = json::parse(kea_->Post(body));
            c.changeConfig(answer[0]["arguments"]);
            reply.body = answer.dump();
            return reply;
        });
        const auto codes = WriteUefiX64(L"10.0.0.5");
        // Refused when the batch is read (its writes answer with the code and it holds nothing to
        // send), or, for the hash, when the batch is about to be sent.
        EXPECT_EQ(codes.front(), c.hashGet ? 0u : c.code);
        EXPECT_EQ(codes.back(), c.hashGet ? c.code : 0u);
        EXPECT_EQ(0u, CountOf("config-set"));
        // Neither a check nor a save is sent either, so the refusal comes before any command that
        // hands the server a configuration.
        EXPECT_EQ(0u, CountOf("config-test") + CountOf("config-write"));
        const std::wstring detail = ports_.session->LastFailureDetail();
        for (const auto& part : c.detail)
            EXPECT_NE(std::wstring::npos, detail.find(Wide(part))) << std::string(detail.begin(), detail.end());
    }
}

// In front of the Kea 2.2 of the test, the proxy plays a Kea 3.0: its config-get gives the new key
// names only, and config-test and config-set refuse an object with both names in Kea 3.0's words
// (and translate the rest back for the server behind). Three updates of one scope, one boot mode
// each, all hold, and nothing the tool sends carries an old name.
TEST_F(KeaThroughProxyTest, OnAKea3EveryUpdateHoldsAndOnlyItsNamesAreSent) {
    using KeaMapping::KeaKeyGeneration;
    // Both are counted in the intercept while the batches run and compared with 0 at the end, so a
    // wrong request in any of the three updates is noticed even if the server accepted it.
    int sentOldNames = 0;
    int sentMixed = 0;
    Proxy([&](const std::string& command, int,
              const std::string& body) -> std::optional<TestSupport::FakeControlAgent::Reply> {
        TestSupport::FakeControlAgent::Reply reply;
        if (command == "version-get") {
            reply.body = TestSupport::KeaAnswer(0, "3.0.3");
            return reply;
        }
        if (command == "config-get") {
            json answer = json::parse(kea_->Post(body));
            // The server behind knows the old names, so its answer is renamed before the tool sees
            // it. The tool thus meets nothing but new names, as on a Kea 3.0.
            KeaMapping::ConvertKeyNames(answer[0]["arguments"]["Dhcp4"], KeaKeyGeneration::AdditionalClasses);
            reply.body = answer.dump();
            return reply;
        }
        if (command != "config-test" && command != "config-set") return std::nullopt;
        json request = json::parse(body);
        json& dhcp4 = request["arguments"]["Dhcp4"];
        if (!KeaMapping::FindMixedKeyNames(dhcp4).empty()) {
            ++sentMixed;
            reply.body = TestSupport::KeaAnswer(
                1, "cannot specify both 'only-if-required' and 'only-in-additional-list'. Use only the latter.");
            return reply;
        }
        // Old names are found by renaming a copy: if that changes anything, the request carried at
        // least one. A request with new names only comes out equal.
        json renamed = dhcp4;
        KeaMapping::ConvertKeyNames(renamed, KeaKeyGeneration::AdditionalClasses);
        if (renamed != dhcp4) ++sentOldNames;
        // dhcp4 refers into request, so this changes what request.dump() sends on the next line.
        // The real server would not know the new names.
        KeaMapping::ConvertKeyNames(dhcp4, KeaKeyGeneration::RequiredClasses);
        reply.body = kea_->Post(request.dump());
        return reply;
    });
    struct Mode {
        const wchar_t* name;
        const char* data;
        const wchar_t* bootFile;
    };
    const Mode modes[] = {{L"PXEClient (BIOS x86 & x64)", "PXEClient:Arch:00000", L"boot\\x86\\pxeboot.n12"},
                          {L"PXEClient (UEFI x86)", "PXEClient:Arch:00006", L"boot\\x86\\wdsmgfw.efi"},
                          {L"PXEClient (UEFI x64)", "PXEClient:Arch:00007", L"boot\\x64\\wdsmgfw.efi"}};
    for (const Mode& mode : modes) {
        SCOPED_TRACE(Tessaly::ToUtf8(mode.name));
        // Starts from the UEFI x64 policy and replaces the name and the text that option 60 is
        // compared with. The description stays the same for all three modes, and nothing here
        // checks it.
        DhcpPolicy policy = UefiPolicy(false, kSubnetB);
        policy.name = mode.name;
        policy.conditions.front().value = mode.data;
        // Each mode is a batch of its own. The second and third read back a configuration that
        // already holds the earlier ones, in the new names, which is where a mix of names could
        // arise.
        ports_.api->BeginWriteBatch(kServer);
        EXPECT_EQ(0u, ports_.api->CreateClass(kServer, 0, {mode.name, Wide(mode.data), true, 3, mode.data}));
        EXPECT_EQ(0u, ports_.api->V4CreatePolicy(kServer, policy));
        EXPECT_EQ(0u,
                  ports_.api->V4SetOptionValue(kServer, 0, 67, mode.name, L"", Subnet(kSubnetB), Text(mode.bootFile)));
        EXPECT_EQ(0u,
                  ports_.api->V4SetOptionValue(kServer, 0, 66, mode.name, L"", Subnet(kSubnetB), Text(L"10.20.0.5")));
        EXPECT_EQ(0u, ports_.api->CommitWriteBatch(kServer)) << Tessaly::ToUtf8(ports_.session->LastFailureDetail());
    }
    EXPECT_EQ(0, sentOldNames);
    EXPECT_EQ(0, sentMixed);
    // One config-test and one config-set per batch. A higher number would mean that the tool took
    // its change for lost and made it again.
    EXPECT_EQ(3u, CountOf("config-set"));
    EXPECT_EQ(3u, CountOf("config-test"));
    // Asked from the real server and not through the proxy, so the list appears under its old
    // name, require-client-classes.
    const json running = kea_->RunningDhcp4();
    const json& listed = running["shared-networks"][0]["subnet4"][0]["require-client-classes"];
    // All three classes have to be in the list, which shows that a later update added to it and
    // did not replace it.
    for (const Mode& mode : modes) {
        const std::string className = Tessaly::ToUtf8(mode.name) + " @ 10.20.0.0";
        EXPECT_NE(listed.end(), std::find(listed.begin(), listed.end(), className)) << listed;
    }
}

// A server whose version-get says nothing readable is written in the key names its configuration
// already carries (here Kea 2.2's, left by a first write), never in both.
TEST_F(KeaThroughProxyTest, AServerWithoutAReadableVersionIsWrittenInTheNamesItsConfigurationCarries) {
    Proxy();
    // Leaves a policy class with the old key names in the running configuration. That is the one
    // hint the second part of the test gives the tool.
    ASSERT_EQ(WriteUefiX64(L"10.0.0.5"), (std::vector<std::uint32_t>{0, 0, 0, 0, 0}));
    // The second proxy brings new ports, a new logon and counts that start from 0. Its version
    // text holds no number that could be read as a version.
    Proxy(
        [](const std::string& command, int, const std::string&) -> std::optional<TestSupport::FakeControlAgent::Reply> {
            if (command != "version-get") return std::nullopt;
            TestSupport::FakeControlAgent::Reply reply;
            reply.body = TestSupport::KeaAnswer(0, "development build");
            return reply;
        });
    // Made outside a batch, so this one write sends its own config-set.
    EXPECT_EQ(0u, ports_.api->V4SetOptionValue(kServer, 0, 66, L"PXEClient (UEFI x64)", L"", Subnet(kSubnetB),
                                               Text(L"10.0.0.6")));
    EXPECT_EQ(1u, CountOf("config-set"));
    const json running = kea_->RunningDhcp4();
    EXPECT_EQ("10.0.0.6", PolicyTftp(running));
    // An empty result means that no object has both names. The check after it makes sure that the
    // names in use are still the old ones.
    EXPECT_EQ("", KeaMapping::FindMixedKeyNames(running));
    EXPECT_EQ(KeaMapping::KeaKeyGeneration::RequiredClasses, KeaMapping::KeyGenerationInUse(running));
}

// On a server with config-hash-get, a configuration changed by someone else after the tool read it
// is seen before anything is sent: the change is made again on it, and the other change is kept.
TEST_F(KeaThroughProxyTest, AHashThatChangedSinceTheReadMakesTheChangeAgainFirst) {
    // Prepared before the tool reads, with 4321 as the mark of the other writer. It is put in
    // force later, from inside the intercept.
    json other = kea_->RunningDhcp4();
    other["valid-lifetime"] = 4321;
    Proxy([&](const std::string& command, int nth,
              const std::string& body) -> std::optional<TestSupport::FakeControlAgent::Reply> {
        TestSupport::FakeControlAgent::Reply reply;
        if (command == "version-get") {
            reply.body = TestSupport::KeaAnswer(0, "2.6.3");
            return reply;
        }
        if (command == "config-get") {
            // Kea 2.4 and later give the hash with the configuration: here, the running valid-lifetime.
            json answer = json::parse(kea_->Post(body));
            // The hash is derived from the lifetime alone: "B" when it is 4321, otherwise "A". The
            // tool's own writes do not alter the lifetime, so the hash changes just when the other
            // writer's change lands.
            answer[0]["arguments"]["hash"] =
                answer[0]["arguments"]["Dhcp4"].value("valid-lifetime", 0) == 4321 ? "B" : "A";
            reply.body = answer.dump();
            return reply;
        }
        if (command == "config-hash-get") {
            // Another writer's change lands between the tool's read and its first look.
            if (nth == 0) {
                EXPECT_TRUE(kea_->SetRunningDhcp4(other));
            }
            // Asked from the server after the change above, so the first answer already shows the
            // new state.
            const bool changed = kea_->RunningDhcp4().value("valid-lifetime", 0) == 4321;
            reply.body = json::array({{{"result", 0}, {"arguments", {{"hash", changed ? "B" : "A"}}}}}).dump();
            return reply;
        }
        return std::nullopt;
    });
    EXPECT_EQ(WriteUefiX64(L"10.0.0.9"), (std::vector<std::uint32_t>{0, 0, 0, 0, 0}));
    // One config-set is enough, because the difference was seen before sending. In the test where
    // a change is replaced afterwards, two are needed.
    EXPECT_EQ(1u, CountOf("config-set"));
    for (const json& dhcp4 : {kea_->RunningDhcp4(), kea_->SavedDhcp4()}) {
        EXPECT_EQ("10.0.0.9", PolicyTftp(dhcp4));
        EXPECT_EQ(4321, dhcp4["valid-lifetime"]);
    }
}

// What a person reads about a failure says what happened: the seconds waited, the HTTP status
// and the agent's words (control characters escaped), plain HTTP met by an HTTPS setting.
TEST(KeaMessagesOfFailuresTest, TheDetailSaysWhatTheAgentDidOrDidNot) {
    using Reply = TestSupport::FakeControlAgent::Reply;
    struct Case {
        const char* what;
        Reply reply;
        std::string settings;
        std::uint32_t code;
        std::string detail;  // a part of the detail
    };
    // Fills in a reply with defaults for what most rows do not need. silent is for the row where
    // the agent gives no answer at all.
    auto reply = [](int status, std::string body, std::vector<std::string> headers = {}, bool silent = false) {
        Reply r;
        r.status = status;
        r.body = std::move(body);
        r.headers = std::move(headers);
        r.silent = silent;
        return r;
    };
    // The newline in the HTTP 500 row has to come out as the visible text \x0a, so words from the
    // server cannot break a message into lines. The last row answers in plain HTTP although the
    // settings say https, which the tool has to recognise from the failed TLS start.
    const std::vector<Case> cases = {
        {"silent agent", reply(200, "", {}, true), "timeout = 1\n", kErrorSemaphoreTimeout, "within 1 second."},
        {"HTTP 500", reply(500, TestSupport::KeaAnswer(1, "out of\nmemory")), "", kKeaBadResponse,
         "answered HTTP 500: out of\\x0amemory"},
        {"redirect", reply(302, "", {"Location: http://192.0.2.9/elsewhere"}), "", kKeaBadResponse,
         "answered HTTP 302, a redirect to http://192.0.2.9/elsewhere, which the tool does not follow"},
        {"wrong password", reply(401, ""), "", kErrorLogonFailure, "refused the user name or password (HTTP 401)"},
        {"command refused", reply(200, TestSupport::KeaAnswer(1, "not allowed")), "", kKeaCommandFailed,
         "Kea answered version-get with result 1: not allowed"},
        {"plain HTTP for an HTTPS setting", reply(200, TestSupport::KeaAnswer(0, "1.0")), "scheme = https\n",
         kKeaTlsSetupFailed, "answers in plain HTTP, but the settings ask for HTTPS"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Gives the same reply to every request, so the first command of the connection already
        // meets the failure. The agent is declared before the ports and therefore outlives them.
        TestSupport::FakeControlAgent agent([&](const std::string&, int, const std::string&) { return c.reply; });
        TestSupport::TempDir dir;
        // The row's settings follow the port line, so a row with an empty string runs on the
        // defaults.
        KeaPorts ports = MakeKeaPorts(WriteSettings(dir, "port = " + std::to_string(agent.port()) + "\n" + c.settings));
        EXPECT_EQ(c.code, ports.session->AddConnection(L"\\\\127.0.0.1", L"secret", L"admin"));
        const std::wstring detail = ports.session->LastFailureDetail();
        EXPECT_NE(std::wstring::npos, detail.find(Wide(c.detail))) << std::string(detail.begin(), detail.end());
    }
}

// An agent without authentication takes any user name and password; the session tells, and
// an agent that checks credentials is not mistaken for one.
TEST_F(KeaPortsTest, AnAgentWithoutAuthenticationIsRecognised) {
    EXPECT_EQ(0u, ports_.session->AddConnection(L"\\\\127.0.0.1", Wide(kea_->password()), Wide(kea_->user())));
    // The agent accepted this connection, but because the credentials were right. That alone must
    // not count as an agent without authentication.
    EXPECT_FALSE(ports_.session->AcceptsUnauthenticated(L"\\\\127.0.0.1"));

    TestSupport::KeaTestOptions open;
    open.withoutAuthentication = true;
    kea_.reset();
    StartWith(TwoSubnets(), open);
    // A made-up user and password are accepted, so the code 0 by itself says nothing about the
    // credentials; AcceptsUnauthenticated is what tells the two apart.
    EXPECT_EQ(0u, ports_.session->AddConnection(L"\\\\127.0.0.1", L"anything", L"nobody"));
    EXPECT_TRUE(ports_.session->AcceptsUnauthenticated(L"\\\\127.0.0.1"));
    // The answer belongs to one address. Nothing was learned about this other one, so it is not
    // reported as open.
    EXPECT_FALSE(ports_.session->AcceptsUnauthenticated(L"\\\\127.0.0.2"));
}

// Kea takes 10.20.0.0/24 beside 10.20.0.0/16; scopes are keyed by address, so the second one is
// not listed, and the read says so.
TEST_F(KeaPortsTest, ASubnetShadowedByAnotherOfTheSameAddressIsReported) {
    json dhcp4 = TwoSubnets();
    dhcp4["subnet4"].push_back({{"id", 3}, {"subnet", "10.20.0.0/24"}});
    kea_.reset();
    StartWith(dhcp4);
    LogOn();
    ports_.api->BeginReadPass(kServer);
    std::uint32_t resume = 0, read = 0, total = 0;
    std::vector<std::uint32_t> subnets;
    EXPECT_EQ(0u, ports_.api->EnumSubnets(kServer, resume, 1000, subnets, read, total));
    EXPECT_EQ((std::vector<std::uint32_t>{kSubnetA, kSubnetB}), subnets);
    ports_.api->EndReadPass(kServer);
    // Read after EndReadPass, so the warnings have to outlast the snapshot they came from.
    const auto warnings = ports_.api->ReadPassWarnings();
    ASSERT_EQ(1u, warnings.size());
    // The warning names both subnets with their prefix lengths, since the address alone would not
    // tell the listed one from the one left out.
    EXPECT_NE(std::wstring::npos, warnings[0].find(L"10.20.0.0/16"))
        << std::string(warnings[0].begin(), warnings[0].end());
    EXPECT_NE(std::wstring::npos, warnings[0].find(L"10.20.0.0/24"));
}

TEST(KeaHttpsTest, VerifiesTheAgentCertificateAgainstTheConfiguredCa) {
    TestSupport::KeaTestOptions options;
    options.https = true;
    KeaTestServer kea(TwoSubnets(), options);
    std::string error;
    ASSERT_TRUE(kea.Start(error)) << error;
    TestSupport::TempDir dir;
    const std::string port = "port = " + std::to_string(kea.port()) + "\nscheme = https\n";
    const std::wstring user = Wide(kea.user()), password = Wide(kea.password());

    // The settings name no CA file, so the agent's certificate cannot be verified and the
    // connection fails before the credentials matter.
    KeaPorts untrusting = MakeKeaPorts(WriteSettings(dir, port));
    EXPECT_EQ(kKeaTlsVerificationFailed, untrusting.session->AddConnection(L"\\\\127.0.0.1", password, user));

    KeaPorts trusting = MakeKeaPorts(WriteSettings(dir, port + "ca-file = " + kea.caFile().string() + "\n"));
    EXPECT_EQ(0u, trusting.session->AddConnection(L"\\\\127.0.0.1", password, user));
    // Over a verified connection a wrong password is still reported as a logon failure and not as
    // a TLS problem.
    EXPECT_EQ(kErrorLogonFailure, trusting.session->AddConnection(L"\\\\127.0.0.1", password + L"x", user));

    // Plain HTTP to a TLS agent does not get through either.
    KeaPorts plain = MakeKeaPorts(WriteSettings(dir, "port = " + std::to_string(kea.port()) + "\n"));
    // Without a scheme line the tool speaks plain HTTP. The test asks just for a failure and
    // leaves the code open.
    EXPECT_NE(0u, plain.session->AddConnection(L"\\\\127.0.0.1", password, user));
}

TEST(KeaHttpsTest, PresentsTheClientCertificateOfTheSettingsToAnAgentThatRequiresOne) {
    TestSupport::KeaTestOptions options;
    options.https = true;
    options.requireClientCert = true;
    KeaTestServer kea(TwoSubnets(), options);
    std::string error;
    ASSERT_TRUE(kea.Start(error)) << error;
    TestSupport::TempDir dir;
    // The shared base of all three settings names the right CA, so the results differ through the
    // client certificate alone.
    const std::string trusted =
        "port = " + std::to_string(kea.port()) + "\nscheme = https\nca-file = " + kea.caFile().string() + "\n";
    const std::wstring user = Wide(kea.user()), password = Wide(kea.password());

    // The agent's certificate can be verified here, but the agent turns away a client without one.
    // That is reported as a failed TLS setup and not as a failed verification.
    KeaPorts anonymous = MakeKeaPorts(WriteSettings(dir, trusted));
    EXPECT_EQ(kKeaTlsSetupFailed, anonymous.session->AddConnection(L"\\\\127.0.0.1", password, user));

    KeaPorts identified = MakeKeaPorts(WriteSettings(dir, trusted + "cert-file = " + kea.clientCertFile().string() +
                                                              "\nkey-file = " + kea.clientKeyFile().string() + "\n"));
    EXPECT_EQ(0u, identified.session->AddConnection(L"\\\\127.0.0.1", password, user));

    // The certificate is right but its key file does not exist. The tool has to report this
    // instead of going on without a certificate.
    KeaPorts missingKey =
        MakeKeaPorts(WriteSettings(dir, trusted + "cert-file = " + kea.clientCertFile().string() +
                                            "\nkey-file = " + (dir.path() / "absent.key").string() + "\n"));
    EXPECT_EQ(kKeaTlsSetupFailed, missingKey.session->AddConnection(L"\\\\127.0.0.1", password, user));
}

}  // namespace
