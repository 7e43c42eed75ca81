#pragma once
// What the Kea adapter writes to the log: the fixed texts of its units, in one place, so that
// what the program says about a Kea server can be read and checked without searching its code.
// Texts that are shown as well as logged (the refusals and failure notes a front end shows)
// stay with the code that makes them.

namespace Platform::Linux::KeaLogTexts {

// The session with a server (KeaServerSession.cpp).
inline constexpr wchar_t kConnectFailed[] = L"KeaServerSession::AddConnection() %S failed. Code: %d";
inline constexpr wchar_t kAgentAndServerVersionsDiffer[] =
    L"KeaServerSession::AddConnection() %S: the Control Agent is Kea %S and the DHCPv4 server behind it Kea "
    L"%S; the configuration is written in the names of the DHCPv4 server's version";
inline constexpr wchar_t kCredentialsAccepted[] =
    L"KeaServerSession::AddConnection() %S: the agent accepted the credentials; dhcp4 answers: %S";

// The command channel over HTTP (KeaControlAgentClient.cpp).
inline constexpr wchar_t kSettingsUnusable[] = L"KeaControlAgentClient::PostRaw() the settings cannot be used: %S";
inline constexpr wchar_t kNotSentCancelled[] = L"KeaControlAgentClient::PostRaw() %S not sent: the call was cancelled";
inline constexpr wchar_t kNotACommandAnswer[] =
    L"KeaControlAgentClient::Execute() %S: the answer is not a Kea command answer";
inline constexpr wchar_t kDhcp4NotAnswering[] =
    L"KeaControlAgentClient::Execute() %S: the dhcp4 service does not answer: %S";
inline constexpr wchar_t kCommandFailed[] = L"KeaControlAgentClient::Execute() %S failed, Kea result %d: %S";

// How a call ended (KeaHttpEnd.cpp). These lines close the client's PostRaw, so they carry its
// name: a call's whole story is found under one name.
inline constexpr wchar_t kAnswerTooLarge[] =
    L"KeaControlAgentClient::PostRaw() %S answered with more than %llu bytes (max-answer-mib)";
inline constexpr wchar_t kWriteCancelledUnderWay[] =
    L"KeaControlAgentClient::PostRaw() %S: %S cancelled while under way; the server may or may not "
    L"have taken it";
inline constexpr wchar_t kCallCancelled[] = L"KeaControlAgentClient::PostRaw() %S cancelled";
inline constexpr wchar_t kTransferFailed[] = L"KeaControlAgentClient::PostRaw() %S failed: %S %S (Code: %d)";
inline constexpr wchar_t kCredentialsRefused[] =
    L"KeaControlAgentClient::PostRaw() %S refused the credentials (HTTP %d)";
inline constexpr wchar_t kUnexpectedAnswer[] = L"KeaControlAgentClient::PostRaw() %S";

// The DHCP server API over the command channel (KeaDhcpServerApi.cpp). Most lines name the
// operation they belong to as their first argument.
inline constexpr wchar_t kNoDhcp4Configuration[] =
    L"KeaDhcpServerApi::FetchConfiguration() config-get of %s holds no Dhcp4 configuration";
inline constexpr wchar_t kRefused[] = L"KeaDhcpServerApi::%S() %s: %S Code: %d";
inline constexpr wchar_t kVersionUnreadWritingNamesInUse[] =
    L"KeaDhcpServerApi::PrepareWrite() %s: the version of the DHCP server could not be read (\"%S\"); "
    L"writing in the key names its configuration carries";
inline constexpr wchar_t kReadPassWarning[] = L"KeaDhcpServerApi::BeginReadPass() %s";
inline constexpr wchar_t kCannotRemake[] = L"KeaDhcpServerApi::%S() cannot be made again on %s. Code: %d";
inline constexpr wchar_t kChangedSinceRead[] =
    L"KeaDhcpServerApi::%S() the configuration of %s changed since it was read; making the change "
    L"again on it (attempt %d of %d)";
inline constexpr wchar_t kNoConfigTest[] = L"KeaDhcpServerApi::%S() %s does not offer config-test";
inline constexpr wchar_t kConfigTestFailed[] = L"KeaDhcpServerApi::%S() config-test on %s failed. Code: %d";
inline constexpr wchar_t kConfigSetFailed[] = L"KeaDhcpServerApi::%S() config-set on %s failed. Code: %d %S";
inline constexpr wchar_t kConfigWriteFailed[] =
    L"KeaDhcpServerApi::%S() the change is active on %s but config-write failed. Code: "
    L"%d %S";
inline constexpr wchar_t kSavedCancelledBeforeReadBack[] =
    L"KeaDhcpServerApi::%S() the change is saved on %s; cancelled before it was read back";
inline constexpr wchar_t kAppliedAndSaved[] = L"KeaDhcpServerApi::%S() applied and saved on %s";
inline constexpr wchar_t kReplacedMakingAgain[] =
    L"KeaDhcpServerApi::%S() another change to %s replaced this one; making it again (attempt %d "
    L"of %d)";
inline constexpr wchar_t kKeptBeingReplaced[] =
    L"KeaDhcpServerApi::%S() other changes to %s kept replacing this one; giving up after %d attempts";
inline constexpr wchar_t kCancelledNotSaved[] =
    L"KeaDhcpServerApi::%S() cancelled: the change is active on %s but could not be saved (config-write). "
    L"Code: %d %S";
inline constexpr wchar_t kCancelledSavedNotReadBack[] =
    L"KeaDhcpServerApi::%S() cancelled after the change was sent: it is active and saved on %s, not read back";
inline constexpr wchar_t kPolicyRangeNotWritten[] =
    L"KeaDhcpServerApi::V4CreatePolicy() policy %s has an address range; Kea policies are "
    L"written without ranges";

// The mapping of boot settings onto Kea's configuration (KeaConfigMapping.cpp).
inline constexpr wchar_t kOwnNextServerKept[] =
    L"KeaConfigMapping: %S keeps its own next-server %S; firmware that ignores option 66 will ask "
    L"%S, not %S";

// The wiring of the ports from the settings file (KeaPorts.cpp).
inline constexpr wchar_t kPortsSettingsUnusable[] = L"MakeKeaPorts() the Kea settings cannot be used: %S";

}  // namespace Platform::Linux::KeaLogTexts
