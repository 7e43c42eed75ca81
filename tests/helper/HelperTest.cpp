// The privileged helper program: one word from a closed set, anything else refused;
// its report read back as the window reads it, and its log where the product logs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/TextEncoding.h"
#include "frontend/DiagnosticJson.h"
#include "frontend/TroubleshootRunner.h"
#include "support/NamedNetworkNamespace.h"

using namespace Diagnostics;

namespace {

const std::string kHelper = IMV_HELPER_BUILT;

std::vector<std::string> Helper(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), kHelper);
    return arguments;
}

TEST(Helper, RefusesEveryArgumentListButTroubleshoot) {
    const std::vector<std::vector<std::string>> refused = {
        {},  {"troubleshoot", "--json"}, {"probe"}, {"--help"}, {"/bin/sh"}, {"TROUBLESHOOT"}, {"troubleshoot", ""},
        {""}};
    for (const auto& arguments : refused) {
        const auto run = Frontend::RunHelperProcess(Helper(arguments));
        ASSERT_TRUE(run.started);
        EXPECT_EQ(run.exitStatus, 2) << arguments.size();
        EXPECT_EQ(run.output, "") << "nothing is run, nothing reported";
        EXPECT_EQ(run.errors, "usage: imv-pxe-helper troubleshoot\n");
    }
}

TEST(Helper, TroubleshootWritesAReportTheWindowReadsAndLogsBesideItself) {
    TestSupport::NamedNetworkNamespace netns;  // no ruleset, no port 69 owner
    const auto run = Frontend::RunHelperProcess(Helper({"troubleshoot"}));
    ASSERT_TRUE(run.started);
    ASSERT_EQ(run.exitStatus, 0) << run.errors;
    const Frontend::DiagnosticStoreRead read = Frontend::DiagnosticStoreFromJson(run.output);
    ASSERT_TRUE(read.ok) << Tessaly::ToUtf8(read.error);
    for (std::size_t i = 0; i < kDiagnosticCategoryCount; ++i) {
        const auto category = static_cast<DiagnosticCategory>(i);
        EXPECT_EQ(read.store.Result(category).name, DiagnosticCategoryName(category));
        EXPECT_NE(read.store.Result(category).status, L"") << i;
    }
    EXPECT_EQ(read.store.firewallResult.remarks, L"Firewall Not Enabled for Currently Active Network Profiles");

    // The test machines have no product installed: Logs/IMV_PXE_Tool beside the program, whatever the
    // current folder was.
    const auto folder = std::filesystem::path(kHelper).parent_path() / "Logs" / "IMV_PXE_Tool";
    bool found = false;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::ifstream file(entry.path());
        const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        found = found || (text.find("imv-pxe-helper troubleshoot started") != std::string::npos &&
                          text.find("Firewall Status: Success") != std::string::npos);
    }
    EXPECT_TRUE(found) << folder;
}

}  // namespace
