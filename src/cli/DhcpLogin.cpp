/*
 * Takes the connection options from the command line to a logged-on DHCP session. The order is
 * fixed: AddConnectionOptions binds the fields that parsing fills, ReadConnectionValues copies the
 * optional ones, ValidateConnectionOptions refuses bad values, and Run then loads the settings,
 * reads the password and logs on. Failures come back as a CommandError for the caller to report,
 * and nullopt means go on.
 */
#include "cli/DhcpLogin.h"

#include <cstdio>
#include <regex>

#include "cli/Utils.h"
#include "foundation/SecretText.h"
#include "foundation/TextEncoding.h"

namespace po = boost::program_options;

namespace Cli {
void AddConnectionOptions(po::options_description& options, ConnectionOptions& values) {
    // clang-format off
    options.add_options()
        ("server", po::value(&values.server)->required()->value_name("IPV4"), "address of the DHCP server (host of its Kea Control Agent or HTTP control socket)")
        ("user", po::value(&values.user)->required()->value_name("NAME"), "account on the DHCP server")
        ("password-file", po::value<std::string>()->value_name("FILE"), "read the password from the first line of FILE")
        ("password-stdin", po::bool_switch(&values.passwordStdin), "read the password from the first line of standard input")
        ("port", po::value<std::string>()->value_name("PORT"), "port of the Control Agent or of the server's HTTP control socket (default from the settings file, else 8000)")
        ("ca-file", po::value<std::string>()->value_name("FILE"), "CA certificates that verify the HTTPS certificate of the agent or socket")
        ("json", po::bool_switch(&values.json), "print one JSON document on standard output");
    // clang-format on
}

void ReadConnectionValues(const po::variables_map& given, ConnectionOptions& values) {
    if (given.count("password-file")) values.passwordFile = given["password-file"].as<std::string>();
    // A malformed port leaves the field empty, as if none had been given;
    // ValidateConnectionOptions tells the two apart by looking at the parsed options again.
    if (given.count("port")) values.port = ParsePort(given["port"].as<std::string>());
    if (given.count("ca-file")) values.caFile = given["ca-file"].as<std::string>();
}

std::optional<unsigned> ParsePort(const std::string& text) {
    // Digits only: a sign or a suffix would be wrapped or cut into another port than typed.
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    // At most five digits get here, so the largest value is 99999 and stoul cannot overflow; 65536
    // and 0 are then refused, while 00080 gives 80.
    const unsigned port = static_cast<unsigned>(std::stoul(text));
    if (port == 0 || port > 65535) return std::nullopt;
    return port;
}

bool IsDottedQuad(const std::string& text) {
    // Each number is 250-255, 200-249, 100-199 or 0-99 without a leading zero, so 256 and 01 both
    // fail. The pattern is compiled once, on the first call.
    static const std::regex pattern(
        R"((25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])(\.(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])){3})");
    return std::regex_match(text, pattern);
}

std::optional<CommandError> ValidateConnectionOptions(const ConnectionOptions& values, const po::variables_map& given) {
    if (!IsDottedQuad(values.server))
        return CommandError{kExitBadUsage, "invalid DHCP server address '" + values.server +
                                               "': expected four numbers 0-255 separated by dots"};
    if (values.user.empty()) return CommandError{kExitBadUsage, "the user name is empty"};
    if (given.count("password-file") && values.passwordStdin)
        return CommandError{kExitBadUsage, "use either --password-file or --password-stdin, not both"};
    if (given.count("port") && !values.port)
        return CommandError{kExitBadUsage,
                            "invalid port '" + given["port"].as<std::string>() + "': expected a number 1-65535"};
    return std::nullopt;
}

std::optional<CommandError> DhcpLogin::Run(const ConnectionOptions& options) {
    Frontend::KeaSettingsOverrides overrides;
    // The narrowing loses nothing, since ParsePort gives no value above 65535.
    if (options.port) overrides.port = static_cast<std::uint16_t>(*options.port);
    overrides.caFile = options.caFile;
    const Frontend::DhcpServerPortsLoad load = machine_.dhcpServer(overrides);
    // Checked before the password is read, so an unusable settings file ends the run without
    // consuming standard input.
    if (!load.ok) return CommandError{kExitCannotRun, "cannot use the settings file: " + load.error};

    std::string passwordError;
    std::optional<std::wstring> password = ReadPassword(options.passwordFile, options.passwordStdin, passwordError);
    if (!password) return CommandError{kExitBadUsage, passwordError};

    // Session and Core go through this pointer, which is null until here: use them only after Run
    // has returned nullopt.
    wiring_ = std::make_unique<Frontend::DhcpWiring>(load.ports, machine_);
    StderrStatusSink statusSink;
    const Dhcp::LoginOutcome outcome =
        wiring_->Login(Tessaly::FromUtf8(options.user), *password, Tessaly::FromUtf8(options.server), statusSink);
    // Wiped straight after the login, ahead of the returns below.
    Tessaly::WipeSecret(*password);
    // Warnings go to standard error whatever the outcome: they are about the server, not the run.
    for (const std::wstring& warning : outcome.warnings)
        std::fprintf(stderr, "imv-pxe-cli: warning: %s\n", Tessaly::ToUtf8(warning).c_str());
    const std::string code = " (code " + Tessaly::ToUtf8(Dhcp::FormatErrorCode(outcome.code)) + ")";
    // The kind picks the exit status: missing input is a usage error (2), a failed connection,
    // logon or read is a problem (1), and a kind not named here means the job could not run (3).
    switch (outcome.kind) {
        case Dhcp::LoginOutcome::Kind::InputMissing:
            return CommandError{kExitBadUsage, Tessaly::ToUtf8(outcome.message)};
        case Dhcp::LoginOutcome::Kind::ConnectFailed:
        case Dhcp::LoginOutcome::Kind::LogonFailed:
        case Dhcp::LoginOutcome::Kind::ReadFailed:
            return CommandError{kExitProblem, Tessaly::ToUtf8(outcome.message) + code};
        case Dhcp::LoginOutcome::Kind::Connected:
            if (!options.json) std::fprintf(stderr, "%s\n", Tessaly::ToUtf8(outcome.message).c_str());
            return std::nullopt;
        default:
            return CommandError{kExitCannotRun, "the login could not start"};
    }
}

}  // namespace Cli
