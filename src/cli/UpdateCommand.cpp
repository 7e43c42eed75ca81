/*
 * Writes the boot configuration of the chosen modes into one scope and shows how the scope stands
 * afterwards. CheckOptions refuses what can be judged from the arguments alone; ExecuteLoggedIn
 * then checks what needs the server's data, asks for confirmation, calls UpdateScope and reports.
 * Two outcomes are kept apart throughout: the code of each mode's write, and whether the server
 * could be read again after it. Success needs both.
 */
#include "cli/UpdateCommand.h"

#include <algorithm>
#include <cstdio>

#include "cli/CommandLine.h"
#include "cli/DhcpLogin.h"
#include "cli/JsonReport.h"
#include "cli/ScopeTable.h"
#include "cli/Utils.h"
#include "dhcp/DhcpLogTexts.h"
#include "foundation/LogWrapper.h"
#include "foundation/TextEncoding.h"

using namespace Dhcp;

namespace po = boost::program_options;
using Tessaly::FromUtf8;
using Tessaly::ToUtf8;

namespace Cli {
namespace {

constexpr const char* kConfirmQuestion =
    "The Selected values will be updated in the DHCP Server. Are you sure to proceed?";

}  // namespace

void UpdateCommand::AddOptions(po::options_description& options) const {
    // clang-format off
    options.add_options()
        ("scope", po::value<std::string>()->required()->value_name("ADDRESS"), "the scope's subnet address, or the DHCP server's address for the server scope")
        ("pxe-server", po::value<std::string>()->required()->value_name("IPV4"), "the PXE server address handed out as TFTP server (option 66)")
        ("mode", po::value<std::vector<std::string>>()->required()->composing()->value_name("MODE"), "legacy, uefi-x86 or uefi-x64; repeat for several")
        ("yes", po::bool_switch(), "write without asking for confirmation");
    // clang-format on
}

std::string UpdateCommand::Explanation() const {
    return "Writes the PXE boot configuration of the chosen boot modes into one scope (the server\n"
           "scope when ADDRESS is the DHCP server's address), with IPV4 as the TFTP server, then\n"
           "reads the server again and shows the scope as it now stands. Without a terminal it\n"
           "writes only with --yes.\n";
}

// Tests the addresses, then the mode words, then the confirmation; the first failure is the one
// reported.
std::optional<CommandError> UpdateCommand::CheckOptions(const po::variables_map& given) const {
    const std::string scope = given["scope"].as<std::string>();
    const std::string pxeServer = given["pxe-server"].as<std::string>();
    if (!IsDottedQuad(scope))
        return CommandError{kExitBadUsage,
                            "invalid scope address '" + scope + "': expected four numbers 0-255 separated by dots"};
    if (!IsDottedQuad(pxeServer) || pxeServer == "0.0.0.0")
        return CommandError{kExitBadUsage, "invalid PXE server address '" + pxeServer + "': Invalid IP Address."};
    // The modes themselves are dropped here; ExecuteLoggedIn converts the same words again.
    std::string unknown;
    if (!BootModesOf(given["mode"].as<std::vector<std::string>>(), unknown))
        return CommandError{kExitBadUsage, UnknownModeText(unknown)};
    // Asking needs a terminal; a script has to say --yes.
    if (!given["yes"].as<bool>() && !IsTerminal(stdin))
        return CommandError{kExitBadUsage, "not writing without confirmation: no terminal to ask, use --yes"};
    return std::nullopt;
}

int UpdateCommand::ExecuteLoggedIn(Dhcp::DhcpSession& session, const po::variables_map& given) {
    const std::string scope = given["scope"].as<std::string>();
    const std::string pxeServer = given["pxe-server"].as<std::string>();
    std::string unknown;
    // CheckOptions has already accepted these words, so the empty fallback is not reached through
    // Execute.
    const std::vector<BootMode> modes =
        BootModesOf(given["mode"].as<std::vector<std::string>>(), unknown).value_or(std::vector<BootMode>{});
    const bool json = WantsJson(given);

    PrintLog(Dhcp::LogTexts::kUpdatingScope);
    PrintLog(Dhcp::LogTexts::kSelectedScope, FromUtf8(scope));
    // This can be checked only now, since the scopes are known after the logon. The lookup
    // compares text, so the address has to be written as the map's key has it.
    if (session.ScopeConfigurations().count(FromUtf8(scope)) == 0)
        return Fail(kExitBadUsage, "the DHCP server has no scope '" + scope + "'");
    // BootModesOf keeps each mode once, so giving --mode legacy twice counts as one mode and
    // passes.
    if (session.Core().IsPolicyApiUnavailable() && modes.size() > 1)
        return Fail(kExitBadUsage, "this DHCP server takes one boot configuration per scope: give one --mode");

    // The question comes after all refusals, so the user confirms only an update that will be
    // tried. Declining is a choice, not an error, and ends with success.
    if (!given["yes"].as<bool>() && !Confirm(kConfirmQuestion)) {
        std::fprintf(stderr, "Nothing was written.\n");
        return kExitSuccess;
    }

    const std::vector<Dhcp::ModeUpdateResult> results =
        session.UpdateScope(FromUtf8(scope), FromUtf8(pxeServer), modes);
    const bool allWritten = std::all_of(results.begin(), results.end(), [](const auto& r) { return r.code == 0; });
    // After a failed read-back the scopes are those of the login, which no longer tell how the
    // scope stands: show none.
    const bool readBack = !session.LastReadFailed();
    // stands points into the session's own map, so the session must not be updated or read again
    // before its last use below. It equals end() when the read-back failed or the scope is no
    // longer in the map.
    const auto stands =
        readBack ? session.ScopeConfigurations().find(FromUtf8(scope)) : session.ScopeConfigurations().end();

    if (json) {
        nlohmann::json document;
        document["results"] = nlohmann::json::array();
        for (const auto& result : results)
            document["results"].push_back({{"mode", ToUtf8(BootModeWord(result.mode))},
                                           {"code", result.code},
                                           {"message", ToUtf8(result.message)}});
        // scope is null when there is no current state to show; readBackError is present only
        // after a failed read-back, which tells the two cases apart.
        document["scope"] = stands != session.ScopeConfigurations().end()
                                ? ScopeToJson(stands->second, session.Core().GetNextServerMap())
                                : nlohmann::json();
        if (!readBack) document["readBackError"] = ToUtf8(session.LastReadFailure());
        std::printf("%s\n", document.dump(2).c_str());
    } else {
        // Modes are reported one by one, because one can be written while another fails.
        for (const auto& result : results) {
            if (result.code == 0)
                std::printf("%-9s written\n", ToUtf8(BootModeWord(result.mode)).c_str());
            else
                std::printf("%-9s failed (code %s) %s\n", ToUtf8(BootModeWord(result.mode)).c_str(),
                            ToUtf8(Dhcp::FormatErrorCode(result.code)).c_str(),
                            Printable(ToUtf8(result.message)).c_str());
        }
        std::printf("\n");
        if (stands != session.ScopeConfigurations().end()) {
            // PrintScopeTable takes a map, so the scope is copied into one with a single entry.
            ScopeConfigurationMap one{{stands->first, stands->second}};
            PrintScopeTable(one, stdout, IsTerminal(stdout));
        }
    }
    // The results are printed before this return, so the user still learns which modes were
    // written. A failed read-back gives kExitProblem even when every write succeeded.
    if (!readBack) {
        return Fail(kExitProblem, ToUtf8(session.LastReadFailure()) + " (code " +
                                      ToUtf8(Dhcp::FormatErrorCode(session.LastReadCode())) + ")");
    }
    return allWritten ? kExitSuccess : kExitProblem;
}

}  // namespace Cli
