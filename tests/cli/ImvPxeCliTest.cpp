// imv-pxe-cli driven as a user drives it, against a Kea started by the test.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>

#include "CliProcess.h"
#include "foundation/TextEncoding.h"
#include "frontend/DiagnosticJson.h"
#include "frontend/ToolVersion.h"
#include "support/FakeControlAgent.h"
#include "support/KeaServerMatrix.h"
#include "support/KeaTestServer.h"
#include "support/TempDir.h"

using CliTest::RunCli;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// The smallest subnet entry the tests need. Ids must differ within one configuration, so callers
// number them from 1.
json Subnet(int id, const std::string& cidr) { return {{"id", id}, {"subnet", cidr}}; }

// Every test gets its own server and its own working folder. The server starts with three subnets
// and no boot options, so all scopes begin as not configured and a test sees only what it wrote
// itself.
class CliAgainstKea : public ::testing::Test {
protected:
    /// The Kea the tests run against; the host's unless a list of servers says otherwise.
    virtual TestSupport::KeaTestOptions Options() const { return {}; }

    // A fatal failure here makes GoogleTest skip the test body, so the tests use kea without
    // checking it. Options() is called here and not in a constructor, where the override of a
    // derived fixture would not be reached yet.
    void SetUp() override {
        kea = std::make_unique<TestSupport::KeaTestServer>(
            json{{"subnet4",
                  json::array({Subnet(1, "192.168.1.0/24"), Subnet(2, "10.20.0.0/16"), Subnet(3, "172.16.0.0/24")})}},
            Options());
        std::string error;
        ASSERT_TRUE(kea->Start(error)) << error;
    }

    // Builds a command line around the connection options: Login({"scopes", "--json"}) gives
    // scopes, then --server to --password-stdin, then --json. The command word has to come first
    // in extra, and extra must not be empty, because its first element is taken without a check.
    // The password itself is not among the arguments; it goes to Run() as input.
    std::vector<std::string> Login(std::vector<std::string> extra) const {
        std::vector<std::string> args = {"--server", "127.0.0.1", "--port",          std::to_string(kea->port()),
                                         "--user",   kea->user(), "--password-stdin"};
        args.insert(args.begin(), extra.begin(), extra.begin() + 1);
        args.insert(args.end(), extra.begin() + 1, extra.end());
        return args;
    }

    // Reads members without changing them, which lets the concurrency test call it from several
    // threads. All runs of one test share the working folder and with it the log folder.
    CliTest::CliRun Run(const std::vector<std::string>& args, const std::string& input) const {
        return RunCli(args, input, work.path().string());
    }

    std::string Password() const { return kea->password() + "\n"; }

    // Joins all log files of this test's runs, in whatever order the directory gives them, so
    // callers may search the text but not rely on the order between files. No log folder gives an
    // empty text; a test that wants some text to be absent should also look for one that must be
    // there.
    std::string AllLogText() const {
        std::string text;
        const fs::path folder = work.path() / "Logs/IMV_PXE_Tool";
        if (!fs::exists(folder)) return text;
        for (const auto& entry : fs::directory_iterator(folder)) {
            std::ifstream in(entry.path());
            text.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        return text;
    }

    TestSupport::TempDir work;
    // Declared after work and therefore destroyed before it: the server object is gone before the
    // folder object.
    std::unique_ptr<TestSupport::KeaTestServer> kea;
};

/// The scopes and writes over every server of the list. TLS is left out: towards 127.0.0.1 the
/// command line speaks HTTPS only when the system's settings file says so.
class CliOnEachServer : public CliAgainstKea, public ::testing::WithParamInterface<TestSupport::KeaServerKind> {
protected:
    // GetParam() is the server kind of the current instance, so the inherited SetUp() starts that
    // server without knowing about the list.
    TestSupport::KeaTestOptions Options() const override { return TestSupport::OptionsFor(GetParam()); }
};

// The lambda makes the server's name the suffix of the test name. GoogleTest accepts only letters,
// digits and underscores there, and no name twice.
INSTANTIATE_TEST_SUITE_P(Kea, CliOnEachServer, ::testing::ValuesIn(TestSupport::KeaServersWithoutTls()),
                         [](const auto& info) { return info.param.name; });

/// Paths of the objects in a configuration that carry a key under both of its names.
std::vector<std::string> KeysUnderBothNames(const json& node, const std::string& path = "Dhcp4") {
    // Each pair holds the older name first and the newer one second.
    static const std::pair<const char*, const char*> renamed[] = {
        {"only-if-required", "only-in-additional-list"}, {"require-client-classes", "evaluate-additional-classes"}};
    std::vector<std::string> found;
    if (node.is_object()) {
        // Both names must be in the same object to count. One name in a class and the other in a
        // nested object is not reported.
        for (const auto& [before, after] : renamed)
            if (node.contains(before) && node.contains(after)) found.push_back(path + ": " + before + " and " + after);
        // The path grows by the key or the array index at each level, so a finding reads like
        // "Dhcp4/client-classes/0: only-if-required and only-in-additional-list". Plain values
        // have nothing below them and end the recursion with an empty list.
        for (const auto& [key, value] : node.items()) {
            const auto inner = KeysUnderBothNames(value, path + "/" + key);
            found.insert(found.end(), inner.begin(), inner.end());
        }
    } else if (node.is_array()) {
        for (std::size_t i = 0; i < node.size(); ++i) {
            const auto inner = KeysUnderBothNames(node[i], path + "/" + std::to_string(i));
            found.insert(found.end(), inner.begin(), inner.end());
        }
    }
    return found;
}

// The result points into the array passed in, so the parsed document must outlive it. A scope that
// is not listed gives nullptr, which callers assert on before they look at fields.
const json* FindScope(const json& scopes, const std::string& address) {
    for (const auto& scope : scopes)
        if (scope["scopeAddress"] == address) return &scope;
    return nullptr;
}

}  // namespace

// Three modes go to one scope, one mode to a second, none to the third, so that a single listing
// holds all three states. The first update also checks the JSON answer of update itself, the
// second its plain text.
TEST_P(CliOnEachServer, UpdateThenScopesShowMixedStatesAsJson) {
    auto update = Run(Login({"update", "--scope", "192.168.1.0", "--pxe-server", "192.168.1.5", "--mode", "legacy",
                             "--mode", "uefi-x86", "--mode", "uefi-x64", "--yes", "--json"}),
                      Password());
    ASSERT_EQ(update.status, 0) << update.err << update.out;
    const json written = json::parse(update.out);
    ASSERT_EQ(written["results"].size(), 3u);
    // Results come in the order of the --mode options, so index 0 is legacy and index 2 is
    // uefi-x64.
    EXPECT_EQ(written["results"][0], (json{{"mode", "legacy"}, {"code", 0}, {"message", ""}}));
    EXPECT_EQ(written["results"][2]["mode"], "uefi-x64");
    EXPECT_EQ(written["scope"]["status"], "Fully Configured");
    EXPECT_EQ(written["scope"]["tftpServerText"], "192.168.1.5");
    EXPECT_EQ(written["scope"]["uefiX64BootFile"], "EFI\\Boot\\bootx64.efi");

    update = Run(Login({"update", "--scope", "10.20.0.0", "--pxe-server", "10.20.0.9", "--mode", "legacy", "--yes"}),
                 Password());
    ASSERT_EQ(update.status, 0) << update.err << update.out;
    EXPECT_NE(update.out.find("Partially Configured"), std::string::npos) << update.out;

    // A new process reads the server again, so what follows was stored there and is not just the
    // update's own view.
    const auto scopes = Run(Login({"scopes", "--json"}), Password());
    ASSERT_EQ(scopes.status, 0) << scopes.err;
    const json document = json::parse(scopes.out);
    EXPECT_EQ(document["dhcpServer"], "127.0.0.1");
    EXPECT_EQ(document["user"], kea->user());
    EXPECT_EQ(document["pxeServer"], "--");  // no server product on this machine
    EXPECT_EQ(document["counts"], (json{{"fullyConfigured", 1}, {"partiallyConfigured", 1}, {"notConfigured", 2}}));
    // Keys in text order: 10.20.0.0, 127.0.0.1 (the server scope), 172.16.0.0, 192.168.1.0.
    std::vector<std::string> order;
    for (const auto& scope : document["scopes"]) order.push_back(scope["scopeAddress"]);
    EXPECT_EQ(order, (std::vector<std::string>{"10.20.0.0", "127.0.0.1", "172.16.0.0", "192.168.1.0"}));
    const json* server = FindScope(document["scopes"], "127.0.0.1");
    ASSERT_NE(server, nullptr);
    EXPECT_EQ((*server)["isServerScope"], true);
    EXPECT_EQ((*server)["status"], "Not Configured");
    const json* partial = FindScope(document["scopes"], "10.20.0.0");
    ASSERT_NE(partial, nullptr);
    EXPECT_EQ((*partial)["legacyConfigured"], true);
    EXPECT_EQ((*partial)["uefiX64Configured"], false);
    // The blank after the word belongs to the value.
    EXPECT_EQ((*partial)["bootConfigurationsText"], "Legacy ");
    // The fields of modes that were not written must be present too, so a reader of the JSON need
    // not test for them.
    for (const char* field : {"legacyBootFile", "uefiX86BootFile", "uefiX64BootFile", "legacyTftpServer",
                              "uefiX86TftpServer", "uefiX64TftpServer"})
        EXPECT_TRUE((*partial).contains(field)) << field;
    // The next-server beside each option 66 the tool wrote; none where nothing was written.
    EXPECT_EQ((*partial)["nextServer"], (json{{"legacy", "10.20.0.9"}, {"uefi-x86", ""}, {"uefi-x64", ""}}));
    EXPECT_EQ((*FindScope(document["scopes"], "192.168.1.0"))["nextServer"],
              (json{{"legacy", "192.168.1.5"}, {"uefi-x86", "192.168.1.5"}, {"uefi-x64", "192.168.1.5"}}));
    EXPECT_EQ((*server)["nextServer"], (json{{"legacy", ""}, {"uefi-x86", ""}, {"uefi-x64", ""}}));

    const std::string log = AllLogText();
    // Finding a known record first proves that the log was written and read; without it the next
    // check would also pass on an empty log.
    EXPECT_NE(log.find("CPxeCore::ConnectToServer()"), std::string::npos);
    EXPECT_EQ(log.find(kea->password()), std::string::npos) << "the password reached the log file";
}

// The command line prints the text the window's banner shows (the cause and what the agent
// answered), and the log holds it once.
TEST_F(CliAgainstKea, ALoginFailureIsOneTextWithTheAgentsAnswerLoggedOnce) {
    // The user name is right and only the password is wrong, so the agent refuses the login with
    // HTTP 401.
    const auto run = Run(Login({"scopes"}), "wrong-password\n");
    EXPECT_EQ(run.status, 1);
    const std::string text =
        "Failed to connect to DHCP server. The user name or password is incorrect. "
        "http://127.0.0.1:" +
        std::to_string(kea->port()) + "/ refused the user name or password (HTTP 401).";
    // The whole of standard error is compared, so a second message or a repeated line fails the
    // test as well.
    EXPECT_EQ(run.err, "imv-pxe-cli: " + text + " (code 1326)\n");
    const std::string log = AllLogText();
    std::size_t lines = 0;
    // Counts occurrences by searching on from one character past the last hit. Exactly one is
    // wanted: zero would mean the cause is not logged, two that two layers logged the same
    // failure.
    for (auto at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++lines;
    EXPECT_EQ(lines, 1u) << log;
}

// The tool's output is captured and not a terminal here, which is why the table must come without
// colour codes. The 4 in the summary is the three subnets plus the server scope.
TEST_F(CliAgainstKea, HumanOutputIsAnAlignedTable) {
    const auto scopes = Run(Login({"scopes"}), Password());
    ASSERT_EQ(scopes.status, 0) << scopes.err;
    EXPECT_NE(scopes.out.find("Fully Configured: 0   Partially Configured: 0   Not Configured: 4"), std::string::npos)
        << scopes.out;
    EXPECT_NE(scopes.out.find("127.0.0.1 (server scope)"), std::string::npos);
    EXPECT_EQ(scopes.out.find("\033["), std::string::npos) << "colours without a terminal";
    // Every row starts its status column where the header does.
    std::istringstream lines(scopes.out);
    std::string line;
    std::size_t statusColumn = std::string::npos;
    while (std::getline(lines, line)) {
        // The line that starts with "Scope " is the header and fixes the column. Lines before it
        // are passed over because no column is known yet; after it each line that is not empty
        // must be a row, so the summary has to stand above the table.
        if (line.rfind("Scope ", 0) == 0) {
            statusColumn = line.find("Status");
        } else if (statusColumn != std::string::npos && !line.empty()) {
            EXPECT_EQ(line.find("Not Configured"), statusColumn) << line;
        }
    }
    // Without a header the loop would compare nothing and pass; this check rules that out.
    EXPECT_NE(statusColumn, std::string::npos);
}

// Standard input carries the password here, so there is nobody to ask. The tool must then stop
// with status 2 and name the missing option instead of assuming consent.
TEST_F(CliAgainstKea, WritesNothingWithoutConfirmationAndNoTerminal) {
    // The complete running configuration is kept, not just the scope, so that a write in any other
    // place shows up as well.
    const json before = kea->RunningDhcp4();
    const auto update =
        Run(Login({"update", "--scope", "192.168.1.0", "--pxe-server", "192.168.1.5", "--mode", "legacy"}), Password());
    EXPECT_EQ(update.status, 2);
    EXPECT_NE(update.err.find("--yes"), std::string::npos) << update.err;
    EXPECT_EQ(kea->RunningDhcp4(), before);
}

TEST_F(CliAgainstKea, AsksOnATerminalAndWritesOnlyOnYes) {
    // The terminal is needed for the answer to the question, so the password comes from a file.
    const std::string passwordFile = work.Write("kea.pw", kea->password() + "\n").string();
    // Spelled out instead of built with Login(), which would add --password-stdin.
    const std::vector<std::string> args = {
        "update",      "--server",     "127.0.0.1",       "--port",     std::to_string(kea->port()),
        "--user",      kea->user(),    "--password-file", passwordFile, "--scope",
        "192.168.1.0", "--pxe-server", "192.168.1.5",     "--mode",     "legacy"};
    const std::string question = "Are you sure to proceed?";
    const json before = kea->RunningDhcp4();
    const auto declined = CliTest::RunCliOnTerminal(args, question, "n", work.path().string());
    // Declining is a normal end, not a failure: status 0 and an unchanged configuration.
    EXPECT_EQ(declined.status, 0) << declined.out;
    EXPECT_NE(declined.out.find("The Selected values will be updated in the DHCP Server. Are you sure to proceed?"),
              std::string::npos)
        << declined.out;
    EXPECT_NE(declined.out.find("Nothing was written."), std::string::npos);
    EXPECT_EQ(kea->RunningDhcp4(), before);

    // The same arguments again, with only the answer changed. Since the declined run left the
    // configuration equal to before, the difference found below comes from this run.
    const auto accepted = CliTest::RunCliOnTerminal(args, question, "y", work.path().string());
    EXPECT_EQ(accepted.status, 0) << accepted.out;
    EXPECT_NE(accepted.out.find("legacy    written"), std::string::npos) << accepted.out;
    EXPECT_NE(accepted.out.find("\033[33mPartially Configured"), std::string::npos) << "status in colour on a terminal";
    EXPECT_NE(kea->RunningDhcp4(), before);
}

// Shows the line between the two failing exit statuses. Status 1 means the server could not be
// reached or refused the login; status 2 means the request itself is not acceptable, be it a
// malformed address, an unknown option or mode, or a scope the server does not have.
TEST_F(CliAgainstKea, FailuresEndWithTheirStatus) {
    struct Case {
        std::vector<std::string> args;
        std::string input;
        int status;
        // A piece of standard error that must appear, mostly the offending word in quotes, so that
        // the user learns which argument was refused.
        std::string errorNames;
    };
    const std::string port = std::to_string(kea->port());
    const std::vector<Case> cases = {
        {Login({"scopes"}), "wrong-password\n", 1, "Failed to connect to DHCP server."},
        {{"scopes", "--server", "127.0.0.1", "--port", std::to_string(TestSupport::FreeLoopbackPort()), "--user", "x",
          "--password-stdin"},
         "pw\n",
         1,
         "Failed to connect to DHCP server."},
        {{"scopes", "--server", "300.1.1.1", "--user", "x", "--password-stdin"}, "pw\n", 2, "'300.1.1.1'"},
        {{"scopes", "--server", "10.0.0", "--user", "x", "--password-stdin"}, "pw\n", 2, "'10.0.0'"},
        {{"scopes", "--server", "127.0.0.1", "--user", "x"}, "", 2, "--password-stdin"},
        {Login({"update", "--scope", "192.168.1.0", "--pxe-server", "192.168.1.5", "--mode", "pxe-x64", "--yes"}),
         Password(), 2, "'pxe-x64'"},
        {Login({"update", "--scope", "192.168.1.0", "--pxe-server", "192.168.1.5", "--mode", "", "--yes"}), Password(),
         2, "unknown mode ''"},
        {Login({"update", "--scope", "192.168.1.0", "--pxe-server", "0.0.0.0", "--mode", "legacy", "--yes"}),
         Password(), 2, "Invalid IP Address."},
        {Login({"update", "--scope", "192.168.99.0", "--pxe-server", "192.168.1.5", "--mode", "legacy", "--yes"}),
         Password(), 2, "'192.168.99.0'"},
        {{"scopes", "--server", "127.0.0.1", "--user", "x", "--password", "secret"}, "", 2, "password"},
        {{"frobnicate"}, "", 2, "unknown command 'frobnicate'"},
    };
    for (const auto& c : cases) {
        const auto run = Run(c.args, c.input);
        EXPECT_EQ(run.status, c.status) << c.args[0] << " " << run.err;
        EXPECT_NE(run.err.find(c.errorNames), std::string::npos) << run.err;
        // The message must end its line, otherwise the shell prompt would follow on the same one.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n') >= 1, true);
    }
    // Asking for help is no error, in contrast to the cases above.
    EXPECT_EQ(Run({"scopes", "--help"}, "").status, 0);
    EXPECT_EQ(AllLogText().find("wrong-password"), std::string::npos);
}

// Three updates of one scope, one boot mode each, as an administrator adds modes one by one:
// each is written, the scope then reads "Fully Configured", and the server holds no key
// under both its older and its newer name.
TEST_P(CliOnEachServer, OneModePerUpdateThreeTimesFullyConfiguresAScope) {
    // The status expected after each step depends on the steps before it: only when the third mode
    // joins the first two is the scope complete. An update that replaced the earlier modes would
    // still read "Partially Configured" at the end.
    const std::vector<std::pair<std::string, std::string>> steps = {
        {"legacy", "Partially Configured"}, {"uefi-x86", "Partially Configured"}, {"uefi-x64", "Fully Configured"}};
    for (const auto& [mode, status] : steps) {
        SCOPED_TRACE(mode);
        const auto update = Run(Login({"update", "--scope", "192.168.1.0", "--pxe-server", "192.168.1.5", "--mode",
                                       mode, "--yes", "--json"}),
                                Password());
        EXPECT_EQ(update.status, 0) << update.err << update.out;
        // With exceptions turned off, output that is not JSON gives a discarded value. The
        // assertion below then fails with the tool's output in its message, where an exception
        // would hide it.
        const json written = json::parse(update.out, nullptr, false);
        ASSERT_TRUE(written.is_object()) << update.out << update.err;
        ASSERT_EQ(written["results"].size(), 1u) << update.out;
        EXPECT_EQ(written["results"][0]["code"], 0) << written["results"][0];
        ASSERT_TRUE(written["scope"].is_object()) << update.out;
        EXPECT_EQ(written["scope"]["status"], status) << update.out;
    }
    const auto scopes = Run(Login({"scopes", "--json"}), Password());
    ASSERT_EQ(scopes.status, 0) << scopes.err;
    const json document = json::parse(scopes.out, nullptr, false);
    ASSERT_TRUE(document.is_object() && document.contains("scopes")) << scopes.out;
    const json* scope = FindScope(document["scopes"], "192.168.1.0");
    ASSERT_NE(scope, nullptr) << scopes.out;
    EXPECT_EQ((*scope)["status"], "Fully Configured");
    const json running = kea->RunningDhcp4();
    ASSERT_TRUE(running.is_object());
    // Looks at the whole running configuration, because a repeated update could add the newer key
    // to an object that already has the older one.
    EXPECT_EQ(KeysUnderBothNames(running), std::vector<std::string>{}) << "Kea " << kea->version();
}

// Three administrators update three different scopes at the same moment, twenty times over:
// every scope ends with its own values, and no run reports a mode as written that is not there.
TEST_P(CliOnEachServer, ConcurrentUpdatesOfDifferentScopesAllHold) {
    // The policies of all scopes live in one client-classes list of the server, so updates of
    // different scopes still touch the same data. A run that wrote back an outdated copy of that
    // list would wipe out the policies of another run, and the checks at the end of each round
    // would miss them.
    const std::vector<std::string> scopes = {"192.168.1.0", "10.20.0.0", "172.16.0.0"};
    // The option word of each mode beside the policy name that its class carries in the server.
    const std::vector<std::pair<std::string, std::string>> modes = {{"legacy", "PXEClient (BIOS x86 & x64)"},
                                                                    {"uefi-x86", "PXEClient (UEFI x86)"},
                                                                    {"uefi-x64", "PXEClient (UEFI x64)"}};
    auto policyTftp = [](const json& dhcp4, const std::string& policy, const std::string& scope) -> std::string {
        for (const auto& cls : dhcp4.value("client-classes", json::array())) {
            if (cls["name"] != policy + " @ " + scope) continue;
            for (const auto& entry : cls.value("option-data", json::array()))
                if (entry.value("code", 0) == 66) return entry["data"];
        }
        return "<none>";
    };
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::vector<std::string> pxe;
        std::vector<std::future<CliTest::CliRun>> runs;
        for (std::size_t i = 0; i < scopes.size(); ++i) {
            // The address names its round and scope: round 3, second scope gives 10.99.3.2. A
            // value left over from an earlier round or written for another scope is therefore
            // recognised as wrong.
            pxe.push_back("10.99." + std::to_string(round) + "." + std::to_string(i + 1));
            auto args = Login({"update", "--scope", scopes[i], "--pxe-server", pxe[i], "--mode", "legacy", "--mode",
                               "uefi-x86", "--mode", "uefi-x64", "--yes", "--json"});
            // The async policy starts each run on a thread at once; a deferred one would wait for
            // get() and the updates would follow one another. args is captured by value because
            // the loop's variable is gone before the thread is done with it.
            runs.push_back(std::async(std::launch::async, [this, args] { return Run(args, Password()); }));
        }
        // Translates the mode word of a result into the JSON field that holds the scope's server
        // address for that mode.
        const std::map<std::string, std::string> tftpField = {
            {"legacy", "legacyTftpServer"}, {"uefi-x86", "uefiX86TftpServer"}, {"uefi-x64", "uefiX64TftpServer"}};
        for (std::size_t i = 0; i < scopes.size(); ++i) {
            // get() waits for the run to end, so when this loop is through all three updates are
            // finished and the server's state can be judged. Should an assertion leave the test
            // early, the futures' destructors wait for the remaining runs.
            const CliTest::CliRun run = runs[i].get();
            EXPECT_EQ(run.status, 0) << scopes[i] << ": " << run.err << run.out;
            const json document = json::parse(run.out, nullptr, false);
            ASSERT_TRUE(document.is_object()) << run.out;
            ASSERT_EQ(document["results"].size(), 3u);
            for (const auto& result : document["results"]) {
                EXPECT_EQ(result["code"], 0) << run.out;
                // The failure is already recorded; a mode that was not written has no value to
                // compare.
                if (result["code"] != 0) continue;
                // A mode reported written is in the run's own read-back.
                ASSERT_TRUE(document["scope"].is_object()) << run.out;
                EXPECT_EQ(document["scope"][tftpField.at(result["mode"])], pxe[i]) << run.out;
            }
        }
        // The running and the saved configuration are both checked, since an update that holds
        // only in memory would be lost when the server restarts. Three scopes and three modes make
        // nine comparisons on each side per round.
        const json runningAfter = kea->RunningDhcp4();
        const json saved = kea->SavedDhcp4();
        for (std::size_t i = 0; i < scopes.size(); ++i) {
            for (const auto& [word, policy] : modes) {
                EXPECT_EQ(policyTftp(runningAfter, policy, scopes[i]), pxe[i]) << scopes[i] << " " << word;
                EXPECT_EQ(policyTftp(saved, policy, scopes[i]), pxe[i]) << scopes[i] << " " << word << " (saved)";
            }
        }
    }
}

namespace {

using Reply = TestSupport::FakeControlAgent::Reply;

/// Passes every command on to the real agent except the config-get chosen by failAt, which
/// gets reply instead; failAt sees the command, how many of it came before, and how many
/// config-get followed a config-write.
struct ReadBreaker {
    std::function<bool(const std::string& command, int nth, int getsAfterWrite)> failAt;
    Reply reply;
    // Completed config-get commands since the first config-write; the one being decided is not yet
    // in it.
    int getsAfterWrite = 0;
    bool written = false;

    // The order matters. The write is noted first, then failAt sees the count, and only afterwards
    // is the current config-get added. After a config-write the first config-get therefore arrives
    // with 0 and the second with 1, so a condition of at least 1 lets the first through and breaks
    // the second.
    Reply Decide(const std::string& command, int nth) {
        if (command == "config-write") written = true;
        const bool fail = failAt(command, nth, getsAfterWrite);
        if (command == "config-get" && written) ++getsAfterWrite;
        if (fail) return reply;
        // Tells the fake agent to hand the command to the real one and return its answer.
        Reply forward;
        forward.forward = true;
        return forward;
    }
};

// A reply composed by the test, with the HTTP status and the body given. Unlike the one Decide()
// makes for passing on, it does not ask for forwarding.
Reply Answer(int status, const std::string& body) {
    Reply reply;
    reply.status = status;
    reply.body = body;
    return reply;
}

}  // namespace

// A read that fails after a good logon is the failure it is (exit 1, the cause and the code as the
// documentation lists it), never an empty server or a missing scope; a read after the writes that
// fails says the result could not be read back.
TEST_F(CliAgainstKea, AFailedReadIsReportedAsTheFailureItIs) {
    // nth counts from 0, so this breaks the very first config-get, the read that belongs to the
    // login.
    const auto atLogin = [](const std::string& command, int nth, int) { return command == "config-get" && nth == 0; };
    const auto afterWrites = [](const std::string& command, int, int getsAfterWrite) {
        return command == "config-get" && getsAfterWrite >= 1;  // the first one checks the write
    };
    // One broken read: when it breaks, what the agent says instead, the command to run, and the
    // texts that must appear on standard error and on standard output. An empty outputTexts also
    // marks the cases in which the login fails, and the loop then wants no output at all.
    struct Case {
        const char* what;
        std::function<bool(const std::string&, int, int)> failAt;
        Reply reply;
        std::vector<std::string> args;
        std::vector<std::string> errorTexts;
        std::vector<std::string> outputTexts;
    };
    const std::vector<std::string> update = {"update",      "--scope", "192.168.1.0", "--pxe-server",
                                             "192.168.1.5", "--mode",  "legacy",      "--yes"};
    // An HTTP error and an answer with a result other than 0 are different failures with different
    // codes: 0x20004B07 for the first, 0x20004B08 for the second. In the last case the write went
    // through, so the mode is still reported as written.
    const std::vector<Case> cases = {
        {"scopes, HTTP 500",
         atLogin,
         Answer(500, TestSupport::KeaAnswer(1, "internal error")),
         {"scopes"},
         {"Failed to read the configuration of the DHCP server.", "answered HTTP 500: internal error",
          "(code 0x20004B07)"},
         {}},
        {"update, result 1",
         atLogin,
         Answer(200, TestSupport::KeaAnswer(1, "busy")),
         update,
         {"Failed to read the configuration of the DHCP server.", "result 1: busy", "(code 0x20004B08)"},
         {}},
        {"update, read-back fails",
         afterWrites,
         Answer(500, ""),
         update,
         {"The result could not be read back from the DHCP server.", "(code 0x20004B07)"},
         {"legacy    written"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new breaker for each case, because it counts commands. The agent's callback refers to
        // it, so it is declared first and outlives the agent.
        ReadBreaker breaker{c.failAt, c.reply};
        // The first callback decides about each command, the second carries the forwarded ones to
        // the real Kea.
        TestSupport::FakeControlAgent agent(
            [&](const std::string& command, int nth, const std::string&) { return breaker.Decide(command, nth); },
            [&](const std::string& body) { return kea->Post(body); });
        // Login() would point the tool at Kea's own port; these runs must go through the fake
        // agent, so the arguments are put together here in the same order.
        std::vector<std::string> args = {
            c.args[0], "--server",  "127.0.0.1",       "--port", std::to_string(agent.port()),
            "--user",  kea->user(), "--password-stdin"};
        args.insert(args.end(), c.args.begin() + 1, c.args.end());
        const auto run = Run(args, Password());
        // Status 1 holds for the failed read-back too: the mode is written, yet the command could
        // not finish its work.
        EXPECT_EQ(run.status, 1) << run.err << run.out;
        for (const auto& text : c.errorTexts)
            EXPECT_NE(run.err.find(text), std::string::npos) << text << "\n" << run.err;
        for (const auto& text : c.outputTexts)
            EXPECT_NE(run.out.find(text), std::string::npos) << text << "\n" << run.out;
        // After a failed login the tool must neither claim a connection nor print a table that
        // would look like a server without scopes.
        if (c.outputTexts.empty()) {  // the login itself failed
            EXPECT_EQ(run.err.find("Connected Successfully"), std::string::npos) << run.err;
            EXPECT_EQ(run.out, "") << "an empty server was shown";
        }
    }
}

// An agent without authentication takes any user name and password; the tool says so.
TEST(CliAgainstOpenAgent, WarnsThatTheCredentialsWereNotChecked) {
    TestSupport::KeaTestOptions options;
    // Only this option differs from the servers of the other tests, so the warning can be put down
    // to it.
    options.withoutAuthentication = true;
    TestSupport::KeaTestServer open(json{{"subnet4", json::array({Subnet(1, "192.168.1.0/24")})}}, options);
    std::string error;
    ASSERT_TRUE(open.Start(error)) << error;
    TestSupport::TempDir work;
    const auto run = RunCli({"scopes", "--server", "127.0.0.1", "--port", std::to_string(open.port()), "--user",
                             "nobody", "--password-stdin"},
                            "anything\n", work.path().string());
    // The missing check is a warning and not a failure: the scopes are read and the status stays
    // 0.
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("warning: The DHCP server accepts requests without any user name or password"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("\"authentication\" section of /usr/share/doc/imv-pxe-tool/kea-mapping.md"),
              std::string::npos)
        << run.err;
}

// The verdicts depend on the machine the test runs on, so it checks names, order, fields and the
// agreement between the outputs, and accepts any of the four kinds as a verdict.
TEST(CliTroubleshoot, ReportsFourVerdictsInRunOrderAsJson) {
    TestSupport::TempDir work;
    const auto run = RunCli({"troubleshoot", "--json"}, "", work.path().string());
    // Either status is a finished check. Any other one means that there may be no document to
    // parse, hence the assertion.
    ASSERT_TRUE(run.status == 0 || run.status == 1) << run.status << run.err;
    const json document = json::parse(run.out);
    ASSERT_EQ(document["results"].size(), 4u);
    const char* names[] = {"PXE Server", "Antivirus", "Firewall", "PXE Media"};
    bool allSuccess = true;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(document["results"][i]["name"], names[i]);
        const std::string kind = document["results"][i]["kind"];
        EXPECT_TRUE(kind == "None" || kind == "Success" || kind == "Failure" || kind == "Warning") << kind;
        // Collects what the exit status must say: 0 only when all four checks are Success. A
        // Warning or a None is enough for 1.
        allSuccess = allSuccess && kind == "Success";
        for (const char* field : {"code", "status", "remarks", "action"})
            EXPECT_TRUE(document["results"][i].contains(field)) << field;
    }
    EXPECT_EQ(run.status, allSuccess ? 0 : 1);
    EXPECT_TRUE(document["serverProductState"].is_number());
    for (const char* list : {"pxeServerDetails", "antivirusProducts", "blockingRules"})
        EXPECT_TRUE(document[list].is_array()) << list;
    EXPECT_TRUE(document["mediaDetails"].contains("mediaName"));
    // The same document as the helper's report: the window's reader takes it whole.
    EXPECT_EQ(document["format"], "imv-pxe-tool/diagnostic-store");
    EXPECT_TRUE(document["allowingRules"].is_array());
    // Feeds the tool's output to the reader and compares what comes out with the raw document, so
    // writer and reader cannot drift apart unnoticed in these fields.
    const Frontend::DiagnosticStoreRead read = Frontend::DiagnosticStoreFromJson(run.out);
    ASSERT_TRUE(read.ok) << Tessaly::ToUtf8(read.error);
    EXPECT_EQ(static_cast<int>(read.serverProductState), document["serverProductState"].get<int>());
    EXPECT_EQ(Tessaly::ToUtf8(read.store.mediaResult.status), document["results"][3]["status"].get<std::string>());

    // The text walks the same store: one table row per check in run order, then the details.
    const auto text = RunCli({"troubleshoot"}, "", work.path().string());
    EXPECT_EQ(text.status, run.status) << text.err;
    const std::size_t header = text.out.find("Check");
    std::size_t at = header;
    for (const char* name : names) {
        // The search goes on from the last hit, which proves the order as well as the presence.
        // The line break in front and the two blanks behind tie the name to the start of a table
        // row. Once a name is missing, at is npos and the later searches fail too.
        at = text.out.find(std::string("\n") + name + "  ", at);
        EXPECT_NE(at, std::string::npos) << name << "\n" << text.out;
    }
    EXPECT_EQ(header, 0u) << text.out;
    // A second pass from the top. The section headings repeat the names of the checks, so each is
    // searched together with the line that follows it, which keeps a table row from being taken
    // for a heading.
    at = 0;
    for (const char* heading : {"\n\n\nPXE Server\nName ", "\n\nAntivirus\nProduct",
                                "\n\nFirewall rules blocking PXE ports\nName", "\n\nPXE Media\nMedia: "}) {
        at = text.out.find(heading, at);
        EXPECT_NE(at, std::string::npos) << heading << "\n" << text.out;
    }
    EXPECT_NE(text.out.find("\nOffice: "), std::string::npos) << text.out;
}

TEST_F(CliAgainstKea, RefusesWordsThatBelongToNoOption) {
    const json before = kea->RunningDhcp4();
    struct Case {
        std::vector<std::string> args;
        // The refused word with its quotes, as the message must show it.
        std::string word;
    };
    // The words stand in different places: between options, after the command, and after "--",
    // where even --json is no longer an option.
    const std::vector<Case> cases = {
        // Meant as a second mode: writing only legacy would be a silent half job.
        {Login({"update", "--scope", "192.168.1.0", "--pxe-server", "192.168.1.5", "--mode", "legacy", "uefi-x64",
                "--yes"}),
         "'uefi-x64'"},
        {Login({"scopes", "json"}), "'json'"},
        {Login({"scopes", "--", "--json"}), "'--json'"},
        {{"troubleshoot", "now"}, "'now'"},
    };
    for (const auto& c : cases) {
        const auto run = Run(c.args, Password());
        EXPECT_EQ(run.status, 2) << c.word << " " << run.err;
        EXPECT_NE(run.err.find(c.word), std::string::npos) << run.err;
        // Empty output shows that the command was refused before any of it was carried out.
        EXPECT_TRUE(run.out.empty()) << run.out;
    }
    EXPECT_EQ(kea->RunningDhcp4(), before);
}

// The texts cover wrapping, signs, other number bases, blanks and trailing characters. For
// example, -4294959196 plus 2^32 is 8100, 65536 is one more than the largest port, and 0x1f40 is
// 8000 in hexadecimal.
TEST_F(CliAgainstKea, PortIsTakenOnlyAsTyped) {
    // Each of these once reached some port; each must be refused, quoted as typed.
    for (const std::string port :
         {"-4294959196", "-1", "+8000", "0", "65536", "99999999999", "8000x", "0x1f40", " 8000", ""}) {
        std::vector<std::string> args = {"scopes", "--server", "127.0.0.1", "--port",
                                         port,     "--user",   kea->user(), "--password-stdin"};
        const auto run = Run(args, Password());
        EXPECT_EQ(run.status, 2) << "'" << port << "' " << run.err;
        EXPECT_NE(run.err.find("'" + port + "'"), std::string::npos) << run.err;
        // The refusal must come from reading the option, before a connection is made.
        EXPECT_EQ(run.err.find("Connected"), std::string::npos) << run.err;
    }
    // The counterpart: a plain port number still works, so the refusals above are not due to the
    // other arguments.
    const auto good = Run(Login({"scopes", "--json"}), Password());  // Login() passes the agent's port
    EXPECT_EQ(good.status, 0) << good.err;
}

// Places the limit at exactly 4096 bytes: that length is still sent to the agent, which refuses it
// as a wrong password with status 1, while one byte more is refused by the tool with status 2.
TEST_F(CliAgainstKea, PasswordLengthIsBounded) {
    const std::string port = std::to_string(kea->port());
    struct Case {
        // Any other value is used as the path of the password file, as /dev/zero is below.
        std::string source;  // "file" or "stdin"
        std::string password;
        int status;
        std::string errorNames;
    };
    const std::vector<Case> cases = {
        {"stdin", std::string(4096, 'p'), 1, "Failed to connect to DHCP server."},  // taken, and refused by the agent
        {"stdin", std::string(4097, 'p'), 2, "longer than 4096 bytes"},
        {"file", std::string(100000, 'p'), 2, "longer than 4096 bytes"},
        {"/dev/zero", "", 2, "longer than 4096 bytes"},  // endless input, no line end
        {"file", kea->password(), 0, ""},                // no line end at all is still a line
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"scopes", "--server", "127.0.0.1", "--port",
                                         port,     "--user",   kea->user(), "--json"};
        std::string input;
        if (c.source == "stdin") {
            args.push_back("--password-stdin");
            // The line end is not part of the password: 4096 characters followed by it are still
            // accepted.
            input = c.password + "\n";
        } else {
            args.push_back("--password-file");
            // "file" stands for a new file with the case's password in it, written without a line
            // end.
            args.push_back(c.source == "file" ? work.Write("pw", c.password).string() : c.source);
        }
        const auto run = Run(args, input);
        EXPECT_EQ(run.status, c.status) << c.source << " " << c.password.size() << " " << run.err;
        EXPECT_NE(run.err.find(c.errorNames), std::string::npos) << run.err;
    }
}

TEST_F(CliAgainstKea, OutsideTextCannotForgeLogLinesOrCommandTheTerminal) {
    // A user name that continues, after a line break, with text shaped exactly like a log record.
    // Written out raw, it would put a record of its own into the log.
    const std::string forged = "nobody\n[2026-12-15 09:00:00.000000] [0x1] [info] : Connected as root";
    const auto login = Run({"scopes", "--server", "127.0.0.1", "--port", std::to_string(kea->port()), "--user", forged,
                            "--password-stdin"},
                           "wrong\n");
    // The odd name is accepted as an option value and refused by the agent, so it travels through
    // the tool's normal logging of a login.
    EXPECT_EQ(login.status, 1) << login.err;
    // The shape of one record: time stamp with six decimals, thread id in hexadecimal, level,
    // text.
    const std::regex record(R"(\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{6}\] \[0x[0-9a-f]+\] \[\w+\] : .*)");
    std::istringstream lines(AllLogText());
    int forgedSeen = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.empty()) continue;  // the program's own texts may end in a line break
        EXPECT_TRUE(std::regex_match(line, record)) << line;
        // The shape alone does not give the forgery away, because the forged text matches the
        // pattern as well. Its own time stamp at the start of a line does.
        EXPECT_NE(line.rfind("[2026-12-15 09:00:00.000000]", 0), 0u) << "a forged record: " << line;
        // Searches for a backslash followed by the letter n, the escaped form of the line break.
        if (line.find("nobody\\n[2026-12-15 09:00:00.000000]") != std::string::npos) ++forgedSeen;
    }
    // Makes sure that the name was logged at all; the checks in the loop would also pass if it had
    // been left out.
    EXPECT_GT(forgedSeen, 0) << "the user name is logged, escaped";

    // Error messages quote what was typed; a terminal command in it must arrive as text.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"scopes", "--server", "10.0.0.1\x1b]2;owned\x07", "--user", "x", "--password-stdin"},
          std::vector<std::string>{"frobnicate\x1b[2J"},
          std::vector<std::string>{"scopes", "--server", "127.0.0.1", "--port", "80\r\x1b[K", "--user", "x"}}) {
        const auto run = Run(args, "pw\n");
        EXPECT_EQ(run.status, 2) << run.err;
        EXPECT_EQ(run.err.find('\x1b'), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find('\r'), std::string::npos) << run.err;
        // The escape byte must arrive as the four visible characters \x1b. Its mere absence would
        // not do, since the user should see what was typed.
        EXPECT_NE(run.err.find("\\x1b"), std::string::npos) << run.err;
    }
}

namespace {

/// The log of a run from the line that starts its connection on (what comes before names this
/// machine's adapters), each record's time stamp and thread id checked and then replaced by
/// fixed words, so that two runs compare byte for byte. Lines that continue a record (a message
/// with a line break of its own) stay as they are.
std::string MaskedLog(const std::string& log, const std::string& keaVersion) {
    // The capture group keeps the level and the text. The thread id must have exactly 16 digits
    // here; a line of another shape is left unmasked and then shows up as a difference.
    static const std::regex record(
        R"(\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{6}\] \[0x[0-9a-f]{16}\] (\[\w+\] : .*))");
    std::string masked;
    const auto start = log.find("CPxeCore::ConnectToServer() User: ");
    // A log without a connection gives an empty text, which the comparison reports as a difference
    // from the first line on.
    if (start == std::string::npos) return masked;
    // Steps back to the start of the line that holds the match. If that is the first line, rfind
    // gives npos, and npos + 1 is 0, the start of the log.
    std::istringstream lines(log.substr(log.rfind('\n', start) + 1));
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        if (line.rfind("[", 0) == 0 && std::regex_match(line, match, record))
            line = "[time] [thread] " + match[1].str();
        // The test for an empty version is needed because an empty text is found at position 0 of
        // any line. Only the first occurrence in a line is replaced.
        if (const auto at = line.find(keaVersion); !keaVersion.empty() && at != std::string::npos)
            line.replace(at, keaVersion.size(), "{kea-version}");
        // getline has removed the line break, so it is added again; the masked text thus ends with
        // one, whatever the log ended with.
        masked += line + "\n";
    }
    return masked;
}

}  // namespace

// Every record of a read, in its order and byte for byte (time stamps and thread ids aside):
// policies with both options and with one, a scope without policies, own and global options,
// a text outside ASCII, and the error records of a read that fails.
TEST(CliLog, AReadWritesExactlyTheseRecords) {
    // The policy with both options, belonging to the first scope.
    const json legacyPolicy = {
        {"name", "PXEClient (BIOS x86 & x64) @ 192.168.1.0"},
        {"test", "substring(option[60].hex,0,20) == 'PXEClient:Arch:00000'"},
        {"only-if-required", true},
        {"option-data",
         json::array({{{"code", 67}, {"data", "boot\\x86\\wdsnbp.com"}}, {{"code", 66}, {"data", "10.0.0.5"}}})},
        {"user-context",
         {{"imv-pxe", {{"policy", {{"name", "PXEClient (BIOS x86 & x64)"}, {"scope", "192.168.1.0"}}}}}}}};
    // This policy has a boot file but no option 66, so the read meets a policy that is only half
    // filled.
    const json uefiPolicyWithoutServer = {
        {"name", "PXEClient (UEFI x64) @ 10.20.0.0"},
        {"test", "substring(option[60].hex,0,20) == 'PXEClient:Arch:00007'"},
        {"only-if-required", true},
        {"option-data", json::array({{{"code", 67}, {"data", "EFI\\Boot\\bootx64.efi"}}})},
        {"user-context", {{"imv-pxe", {{"policy", {{"name", "PXEClient (UEFI x64)"}, {"scope", "10.20.0.0"}}}}}}}};
    // The first subnet has both options of its own, one of them with a letter outside ASCII. The
    // second has none, and a global option 66 stands beside them.
    TestSupport::KeaTestServer kea(
        {{"subnet4", json::array({{{"id", 1},
                                   {"subnet", "192.168.1.0/24"},
                                   {"option-data", json::array({{{"code", 66}, {"data", "s\u00e9rveur-tftp"}},
                                                                {{"code", 67}, {"data", "boot\\pxeboot.n12"}}})}},
                                  {{"id", 2}, {"subnet", "10.20.0.0/16"}}})},
         {"option-data", json::array({{{"code", 66}, {"data", "10.0.0.5"}}})},
         {"client-classes", json::array({legacyPolicy, uefiPolicyWithoutServer})}});
    std::string error;
    ASSERT_TRUE(kea.Start(error)) << error;
    // Asked from the running server, so that the expected file holds a placeholder instead of a
    // version and fits any Kea. Without an answer the text is empty and nothing is replaced.
    const std::string keaVersion = kea.Command("version-get").value("text", std::string());
    TestSupport::TempDir work;
    const auto read = RunCli({"scopes", "--server", "127.0.0.1", "--port", std::to_string(kea.port()), "--user",
                              kea.user(), "--password-stdin", "--json"},
                             kea.password() + "\n", work.path().string());
    ASSERT_EQ(read.status, 0) << read.err;

    std::string log;
    // The folder is new and saw a single run, so the files hold that run's records alone. Binary
    // mode keeps the bytes as they are.
    for (const auto& entry : fs::directory_iterator(work.path() / "Logs/IMV_PXE_Tool")) {
        std::ifstream in(entry.path(), std::ios::binary);
        log.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::ifstream expectedFile(fs::path(IMV_CLI_TEST_DATA) / "scopes-read.log", std::ios::binary);
    // A missing file must stop the test here; otherwise it would be read as an empty expectation.
    ASSERT_TRUE(expectedFile.is_open());
    // The extra parentheses around the first argument keep the compiler from reading this line as
    // the declaration of a function.
    const std::string expected((std::istreambuf_iterator<char>(expectedFile)), std::istreambuf_iterator<char>());
    const std::string actual = MaskedLog(log, keaVersion);
    // Compared by hand and not with EXPECT_EQ, so that the report can give the first differing
    // line and keep the log in a file.
    if (actual != expected) {
        // Kept in the build tree (the test's working folder), named for this run.
        const fs::path kept = fs::absolute("scopes-read.actual." + std::to_string(::getpid()) + ".log");
        std::ofstream(kept, std::ios::binary) << actual;
        // Walks over the equal bytes and adds one for each line break passed, so line is the
        // number, counted from 1, of the line with the first difference. After two equal lines it
        // is 3.
        std::size_t line = 1, at = 0;
        while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) line += actual[at++] == '\n';
        FAIL() << "the log differs from tests/cli/data/scopes-read.log from line " << line
               << " on; this run's log (masked) is in " << kept.string();
    }
}

TEST(CliTerminal, InterruptAtThePasswordPromptGivesTheTerminalBack) {
    TestSupport::TempDir work;
    // No password option is given, so the tool has to prompt for it on the terminal.
    const std::vector<std::string> args = {"scopes", "--server", "127.0.0.1", "--user", "admin"};
    struct Case {
        std::string keystroke;
        int signal;
    };
    // The byte 0x03 is Ctrl-C, which the terminal turns into SIGINT. The other two cases type
    // nothing and name the signal to use.
    for (const Case& c : {Case{"\x03", SIGINT}, Case{"", SIGTERM}, Case{"", SIGHUP}}) {
        const auto run =
            CliTest::RunCliInterruptedAtPrompt(args, "Password: ", c.keystroke, c.signal, work.path().string());
        EXPECT_NE(run.out.find("Password: "), std::string::npos) << run.out;
        // The process must die of the signal itself and not exit with a status of its own, so that
        // a calling shell can tell that it was interrupted.
        EXPECT_EQ(run.signal, c.signal) << "ends as the signal ends it; status " << run.status;
        // Echo is off while a password is typed. Left off, it would make the user's next commands
        // invisible in the shell.
        EXPECT_TRUE(run.echoAfter) << "echo left off after signal " << c.signal;
    }
}

TEST(CliHelp, EveryOptionIsInTheUsageLineTheManPageAndTheReadme) {
    // The synopsis is built from the options; the documents must keep up with it.
    auto normalise = [](std::string text) {
        // Man pages write a hyphen as \-, so "\-\-mode" becomes "--mode" and can be compared with
        // the help text. Each replacement removes one pair, which ends the loop.
        for (std::size_t at; (at = text.find("\\-")) != std::string::npos;) text.replace(at, 2, "-");
        return text;
    };
    // A file that cannot be opened gives an empty text; the assertions below catch that for both
    // documents.
    auto readAll = [](const char* path) {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    const std::string manPage = normalise(readAll(IMV_PXE_CLI_MAN_PAGE));
    const std::string readmeAll = readAll(IMV_README);
    const std::size_t toolSection = readmeAll.find("## The command-line tool");
    ASSERT_NE(toolSection, std::string::npos);
    const std::size_t blockStart = readmeAll.find("```", toolSection);
    // The first fenced block after the heading. The search for its end starts three characters on,
    // past the opening fence itself.
    const std::string readme = readmeAll.substr(blockStart, readmeAll.find("```", blockStart + 3) - blockStart);
    ASSERT_FALSE(manPage.empty());
    // Only the part from the synopsis heading to the description counts, so an option merely
    // explained further down does not pass.
    const std::string synopsis =
        manPage.substr(manPage.find(".SH SYNOPSIS"), manPage.find(".SH DESCRIPTION") - manPage.find(".SH SYNOPSIS"));
    // One command's part of a synopsis: from its name to the next command's name.
    auto part = [](const std::string& text, const std::string& command) {
        // For "scopes" this is the text from "imv-pxe-cli scopes" to the next "imv-pxe-cli ". A
        // command that is missing gives an empty part, and each of its options is then reported.
        const std::size_t start = text.find("imv-pxe-cli " + command);
        if (start == std::string::npos) return std::string();
        const std::size_t end = text.find("imv-pxe-cli ", start + 1);
        return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    };
    TestSupport::TempDir work;
    for (const std::string command : {"troubleshoot", "scopes", "update", "watch"}) {
        const auto help = RunCli({command, "--help"}, "", work.path().string());
        ASSERT_EQ(help.status, 0) << command;
        const std::size_t optionsAt = help.out.find("Options:");
        ASSERT_NE(optionsAt, std::string::npos) << help.out;
        // The usage line may wrap, so it is taken up to the first empty line.
        const std::string usage = help.out.substr(0, help.out.find("\n\n"));
        std::istringstream table(help.out.substr(optionsAt));
        std::smatch match;
        int options = 0;
        for (std::string line; std::getline(table, line);) {
            // Matches both forms of an option in the help, "-x [ --name ]" and "--name" alone, and
            // captures the long name. Lines that continue a description do not begin with an
            // option and are skipped.
            if (!std::regex_search(line, match, std::regex(R"(^\s+(?:-\w \[ )?(--[\w-]+))"))) continue;
            const std::string option = match[1];
            // Every command has --help, and the synopsis need not repeat it.
            if (option == "--help") continue;
            ++options;
            EXPECT_NE(usage.find(option), std::string::npos) << command << " usage lacks " << option << "\n" << usage;
            EXPECT_NE(part(synopsis, command).find(option), std::string::npos)
                << "man page: " << command << " " << option;
            EXPECT_NE(part(readme, command).find(option), std::string::npos) << "README: " << command << " " << option;
        }
        // If the help's layout changed and the pattern matched nothing, the loop would check
        // nothing; this makes that a failure.
        EXPECT_GT(options, 0) << help.out;
    }
    // --version stands on its own, in both documents and in the overview.
    EXPECT_NE(synopsis.find("imv-pxe-cli --version"), std::string::npos) << synopsis;
    EXPECT_NE(readme.find("imv-pxe-cli --version"), std::string::npos) << readme;
    EXPECT_NE(RunCli({"--help"}, "", work.path().string()).out.find("--version"), std::string::npos);
}

TEST(CliVersion, TheHelpAndTheVersionWriteNoLog) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--version"}, {"--help"}, {}, {"scopes", "--help"}, {"update", "-h"}}) {
        // A new folder for each run, so that a log left by one cannot be blamed on another.
        TestSupport::TempDir work;
        const auto run = RunCli(args, "", work.path().string());
        // The run must have printed something; a tool that did not start at all would leave no log
        // either.
        EXPECT_FALSE(run.out.empty() && run.err.empty());
        EXPECT_FALSE(fs::exists(work.path() / "Logs")) << (args.empty() ? "" : args[0]);
    }
    // A command that works logs, in the same folder.
    TestSupport::TempDir work;
    // The result is ignored on purpose: whether or not the login succeeds, the attempt has to
    // leave a log.
    RunCli({"scopes", "--server", "127.0.0.1", "--port", "1", "--user", "u", "--password-stdin"}, "p\n",
           work.path().string());
    EXPECT_TRUE(fs::exists(work.path() / "Logs/IMV_PXE_Tool"));
}

TEST(CliVersion, PrintsTheVersionTheWindowShows) {
    TestSupport::TempDir work;
    const auto run = RunCli({"--version"}, "", work.path().string());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "imv-pxe-cli 1.0\n");
    EXPECT_EQ(run.err, "");
    // Cuts the three characters of "1.0" out of the output and compares them, behind "Version ",
    // with the window's text. A version of another length needs a new count here as well as a new
    // literal above.
    EXPECT_EQ(L"Version " + Tessaly::FromUtf8(run.out.substr(std::string("imv-pxe-cli ").size(), 3)),
              Frontend::VersionLineText());
}
