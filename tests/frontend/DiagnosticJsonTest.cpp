// The diagnostic store's document (the helper's report, troubleshoot --json): a full store survives the trip, and a
// report that is cut off, foreign, of another version or damaged is refused with its reason.
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "foundation/TextEncoding.h"
#include "frontend/DiagnosticJson.h"

using namespace Diagnostics;

namespace {

using Frontend::DiagnosticStoreFromJson;
using Frontend::DiagnosticStoreToJson;

/// Every member filled, every verdict kind, texts beyond ASCII and with control characters.
DiagnosticStore FullStore() {
    // Other tests index into these rows: the refusal cases change pxeServerDetails[0] and
    // allowingRules[1]. Keep at least one detail row and two allowing rules when editing this
    // data.
    DiagnosticStore store;
    store.pxeServerResult = {L"PXE Server",
                             1,
                             VerdictKind::Failure,
                             L"PXE Server is not running",
                             L"PXE Server is overridden by another service",
                             L"Stop the other TFTP server"};
    store.antivirusResult = {L"Antivirus", 0, VerdictKind::Warning, L"Warning", L"2 Antivirus detected", L""};
    // The negative code checks that the sign survives, and the tab and line break in the remarks
    // have to be escaped in the JSON.
    store.firewallResult = {L"Firewall", -2147024891, VerdictKind::Success, L"Success", L"Über\tline\nbreak", L""};
    store.mediaResult = {L"PXE Media", 0, VerdictKind::None, L"", L"", L""};
    store.pxeServerDetails = {{L"Application PID", L"4242"},
                              {L"Application Path", L"/opt/othér/bin/tftpd"},
                              {L"Status", L"Imrova PXE Server PXE Server is Overridden by the above Application"}};
    store.antivirusProducts = {{L"ClamAV", L"{6D5A1A6C-0000-4000-8000-000000000001}"}, {L"Sophos 日本", L""}};
    // The empty field shows that an empty text comes back as an empty text and is not taken for a
    // missing member.
    store.blockingRules = {{L"drop tftp", L"UDP", L"Domain, Private, Public", L"69", L"", L"Inbound Rule"}};
    store.allowingRules = {{L"allow pxe", L"UDP", L"Public", L"4011", L"All Ports", L"Outbound Rule"},
                           {L"any", L"", L"", L"", L"", L""}};
    store.mediaDetails = {L"Media_01", L"Local Office"};
    return store;
}

TEST(DiagnosticJson, FullStoreSurvivesTheRoundTrip) {
    const DiagnosticStore store = FullStore();
    const std::string document = DiagnosticStoreToJson(store, ServerProductState::EndpointServerRunning);
    EXPECT_EQ(document.find('\n'), std::string::npos) << "one line";

    const Frontend::DiagnosticStoreRead read = DiagnosticStoreFromJson(document);
    ASSERT_TRUE(read.ok) << Tessaly::ToUtf8(read.error);
    for (std::size_t i = 0; i < kDiagnosticCategoryCount; ++i) {
        const auto category = static_cast<DiagnosticCategory>(i);
        EXPECT_EQ(read.store.Result(category), store.Result(category)) << i;
    }
    EXPECT_EQ(read.store.pxeServerDetails, store.pxeServerDetails);
    EXPECT_EQ(read.store.antivirusProducts, store.antivirusProducts);
    EXPECT_EQ(read.store.blockingRules, store.blockingRules);
    EXPECT_EQ(read.store.allowingRules, store.allowingRules);
    EXPECT_EQ(read.store.mediaDetails, store.mediaDetails);
    EXPECT_EQ(read.serverProductState, ServerProductState::EndpointServerRunning);
}

// The helper's report and `imv-pxe-cli troubleshoot --json` are one document: the results as
// an array in category order with the kinds' own words, as scripts of the command line read
// it, with the format, version and allowing rules the window's reader needs.
TEST(DiagnosticJson, TheDocumentHasTheShapeScriptsRead) {
    const nlohmann::json document =
        nlohmann::json::parse(DiagnosticStoreToJson(FullStore(), ServerProductState::SeveralRunning));
    EXPECT_EQ(document["format"], "imv-pxe-tool/diagnostic-store");
    EXPECT_EQ(document["version"], 2);
    EXPECT_EQ(document["serverProductState"], 5);
    ASSERT_TRUE(document["results"].is_array());
    ASSERT_EQ(document["results"].size(), 4u);
    const char* names[] = {"PXE Server", "Antivirus", "Firewall", "PXE Media"};
    const char* kinds[] = {"Failure", "Warning", "Success", "None"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(document["results"][i]["name"], names[i]);
        EXPECT_EQ(document["results"][i]["kind"], kinds[i]);
    }
    EXPECT_EQ(document["results"][2]["code"], -2147024891);
    EXPECT_EQ(document["results"][0]["action"], "Stop the other TFTP server");
    EXPECT_EQ(document["allowingRules"][0]["remotePorts"], "All Ports");
    EXPECT_EQ(document["blockingRules"][0]["direction"], "Inbound Rule");
    EXPECT_EQ(document["pxeServerDetails"][1]["value"], "/opt/othér/bin/tftpd");
    EXPECT_EQ(document["antivirusProducts"][1]["displayName"], "Sophos 日本");
    EXPECT_EQ(document["mediaDetails"]["remoteOffice"], "Local Office");

    const std::string indented =
        DiagnosticStoreToJson(FullStore(), ServerProductState::SeveralRunning, Frontend::JsonLayout::Indented);
    EXPECT_NE(indented.find("\n  \"antivirusProducts\": ["), std::string::npos) << indented;
    EXPECT_EQ(nlohmann::json::parse(indented), document);
}

TEST(DiagnosticJson, AnEmptyStoreSurvivesTheRoundTrip) {
    const Frontend::DiagnosticStoreRead read =
        DiagnosticStoreFromJson(DiagnosticStoreToJson(DiagnosticStore(), ServerProductState::None));
    ASSERT_TRUE(read.ok) << Tessaly::ToUtf8(read.error);
    EXPECT_EQ(read.store.pxeServerResult, DiagnosticResult());
    EXPECT_TRUE(read.store.pxeServerDetails.empty());
    EXPECT_TRUE(read.store.allowingRules.empty());
}

TEST(DiagnosticJson, BytesThatAreNotUtf8AreReplacedNotLost) {
    DiagnosticStore store;
    // A program path as the kernel hands it: bytes in the wide text, not valid UTF-8.
    store.pxeServerDetails = {{L"Application Path", Tessaly::FromUtf8("/opt/x\xff\xfe/tftpd")}};
    const Frontend::DiagnosticStoreRead read =
        DiagnosticStoreFromJson(DiagnosticStoreToJson(store, ServerProductState::None));
    ASSERT_TRUE(read.ok) << Tessaly::ToUtf8(read.error);
    ASSERT_EQ(read.store.pxeServerDetails.size(), 1u);
    EXPECT_TRUE(read.store.pxeServerDetails[0].value.starts_with(L"/opt/x"));
}

TEST(DiagnosticJson, EveryTruncationIsRefused) {
    const std::string document = DiagnosticStoreToJson(FullStore(), ServerProductState::InstalledNotRunning);
    // Cut anywhere, the document is never taken for a report (nor as a partly filled one).
    for (std::size_t length = 0; length < document.size(); length += 7) {
        const Frontend::DiagnosticStoreRead read = DiagnosticStoreFromJson(document.substr(0, length));
        ASSERT_FALSE(read.ok) << "cut at " << length;
        EXPECT_EQ(Tessaly::ToUtf8(read.error), "The diagnostic report is not complete JSON (truncated or damaged)")
            << "cut at " << length;
        EXPECT_TRUE(read.store.pxeServerDetails.empty());
    }
}

// One way to spoil a valid report, with the exact message expected. The change edits the parsed
// document in place, so a case can remove a member, retype it or replace the whole value.
struct RefusedCase {
    const char* what;
    std::function<void(nlohmann::json&)> change;  // applied to a valid document
    std::string error;
};

TEST(DiagnosticJson, ForeignWrongVersionAndDamagedDocumentsAreRefusedWithTheirReason) {
    const std::vector<RefusedCase> cases = {
        {"not an object",
         [](nlohmann::json& d) {
             d = nlohmann::json::array({1, 2});
         },
         "The document is not a diagnostic report of this tool"},
        {"no format (the command line's own JSON)", [](nlohmann::json& d) { d.erase("format"); },
         "The document is not a diagnostic report of this tool"},
        {"another format", [](nlohmann::json& d) { d["format"] = "org.example/other"; },
         "The document is not a diagnostic report of this tool"},
        {"a later version", [](nlohmann::json& d) { d["version"] = 3; },
         "The diagnostic report has version 3, this program reads version 2"},
        {"the report of an earlier build", [](nlohmann::json& d) { d["version"] = 1; },
         "The diagnostic report has version 1, this program reads version 2"},
        {"a version as text", [](nlohmann::json& d) { d["version"] = "2"; },
         "The diagnostic report has version \"2\", this program reads version 2"},
        {"no version", [](nlohmann::json& d) { d.erase("version"); },
         "The diagnostic report has version (none), this program reads version 2"},
        {"a result missing", [](nlohmann::json& d) { d["results"].erase(2); },
         "The diagnostic report is not valid: member \"results\" has 3 entries, 4 wanted"},
        {"results per category",
         [](nlohmann::json& d) {
             d["results"] = {{"pxeServer", d["results"][0]}};
         },
         "The diagnostic report is not valid: member \"results\" has the wrong type"},
        {"an unknown kind", [](nlohmann::json& d) { d["results"][1]["kind"] = "fatal"; },
         "The diagnostic report is not valid: member \"results[1].kind\" has the unknown value \"fatal\""},
        {"a kind in lower case", [](nlohmann::json& d) { d["results"][0]["kind"] = "failure"; },
         "The diagnostic report is not valid: member \"results[0].kind\" has the unknown value \"failure\""},
        {"a code out of range", [](nlohmann::json& d) { d["results"][3]["code"] = 4294967296LL; },
         "The diagnostic report is not valid: member \"results[3].code\" is out of range"},
        {"a code as text", [](nlohmann::json& d) { d["results"][0]["code"] = "1"; },
         "The diagnostic report is not valid: member \"results[0].code\" has the wrong type"},
        {"no server product state", [](nlohmann::json& d) { d.erase("serverProductState"); },
         "The diagnostic report is not valid: member \"serverProductState\" is missing"},
        {"a server product state out of range", [](nlohmann::json& d) { d["serverProductState"] = 6; },
         "The diagnostic report is not valid: member \"serverProductState\" is out of range"},
        {"a detail row's member of the wrong type", [](nlohmann::json& d) { d["allowingRules"][1]["direction"] = 7; },
         "The diagnostic report is not valid: member \"allowingRules[1].direction\" has the wrong type"},
        {"a detail row that is not an object", [](nlohmann::json& d) { d["pxeServerDetails"][0] = "4242"; },
         "The diagnostic report is not valid: member \"pxeServerDetails[0].name\" is missing"},
        {"a list that is not a list", [](nlohmann::json& d) { d["blockingRules"] = nlohmann::json::object(); },
         "The diagnostic report is not valid: member \"blockingRules\" has the wrong type"},
        {"no media details", [](nlohmann::json& d) { d.erase("mediaDetails"); },
         "The diagnostic report is not valid: member \"mediaDetails\" is missing"},
    };
    for (const RefusedCase& c : cases) {
        nlohmann::json document =
            nlohmann::json::parse(DiagnosticStoreToJson(FullStore(), ServerProductState::InstalledNotRunning));
        c.change(document);
        const Frontend::DiagnosticStoreRead read = DiagnosticStoreFromJson(document.dump());
        EXPECT_FALSE(read.ok) << c.what;
        EXPECT_EQ(Tessaly::ToUtf8(read.error), c.error) << c.what;
        EXPECT_TRUE(read.store.pxeServerDetails.empty()) << c.what << ": nothing of a refused report is kept";
        EXPECT_EQ(read.store.pxeServerResult, DiagnosticResult()) << c.what;
    }
}

}  // namespace
