/*
 * Supplies wide-character constants that serve as printf-style formats, fixed messages and unit
 * names. The session code hands them to PrintLog, PrintErrorLog or Tessaly::FormatWide together
 * with arguments that must match the placeholders in number, order and kind, so changing a
 * placeholder means changing its callers as well. Some texts fill a slot in another:
 * kPopulatingScopes, for example, travels as the last argument of kUnitLine. ModeWriteTexts
 * bundles the messages of one boot mode, so that a mode's whole set can be passed around as one
 * object. There is no state here and no order of use.
 */
#pragma once
// What the DHCP subsystem writes to the log: the fixed texts of its units, in one place, so
// that what the program says can be read and checked without searching its code.

namespace Dhcp::LogTexts {

// ---- The DHCP core (PxeCore*.cpp, BootConfiguration.cpp) ----

/// The unit name the core's catch blocks log under.
inline constexpr wchar_t kCoreUnitName[] = L"PxeCore";
// Holds no placeholder, so it can be logged without arguments as a separator.
inline constexpr wchar_t kDashes[] =
    L"--------------------------------------------------------------------------------";
// Takes a unit name, a line number and the description of the exception, in that order.
inline constexpr wchar_t kUnhandledException[] = L"[%s:%d] Caught Unhandled exception  %s";
// Logs a finished text as an argument instead of as the format. A percent sign in a server's
// answer or a system message is then printed as it stands and not taken for a placeholder.
// DhcpSession::LogOn logs its failure messages this way.
inline constexpr wchar_t kMessage[] = L"%s";

// The boot configuration model (BootConfiguration.cpp).
inline constexpr wchar_t kOptionIdName[] = L"CPxeCore::GetOptionIdName() OptionId %d";
// The number comes first and its dotted text second, so that one record shows both the input and
// the result of the conversion.
inline constexpr wchar_t kConvertedAddress[] = L"CPxeCore::ConvertToIpAddress() Converted IP DWORD %d to String %s";

// The connection (PxeCoreConnection.cpp).
inline constexpr wchar_t kNoDhcpApi[] = L"Unable to load dhcpsapi.dll.";
// This text and the next three name the entry point that was not found. They take no arguments, so
// the name in the text is what tells the four cases apart.
inline constexpr wchar_t kNoCreateClass[] =
    L"CPxeCore::Unable to find the symbol for DhcpCreateClass in dll. Failed to create the class in dhcp server";
inline constexpr wchar_t kNoCreatePolicy[] =
    L"CPxeCore::Unable to find the symbol for DhcpV4CreatePolicy in dll. Failed to create the class in dhcp server";
inline constexpr wchar_t kNoSetOptionValueV4[] =
    L"CPxeCore::Unable to find the symbol for DhcpV4SetOptionValue in dll. Failed to create the class in dhcp server";
inline constexpr wchar_t kNoGetOptionValueV4[] =
    L"CPxeCore::Unable to find the symbol for DhcpV4GetOptionValue in dll. Failed to create the class in dhcp server";
inline constexpr wchar_t kInitializeFailed[] = L"CPxeCore::Initialize() %s";
// The placeholder is for the cause as text, not for a numeric code.
inline constexpr wchar_t kAdaptersUnreadable[] =
    L"Unable to get the adapters info. Failed to retrive the configuration settings. Cause : %s";
inline constexpr wchar_t kLocalAddress[] = L"CPxeCore::Initialize() Local Ip Address : %s";
inline constexpr wchar_t kDhcpServerAddress[] = L"CPxeCore::Initialize() DHCP Server IP Address : %s";
// Opens the block of one adapter. The index in this header is what ties the adapter lines below it
// to their adapter, because those lines carry no index of their own.
inline constexpr wchar_t kAdapterHeader[] =
    L"******************************* Adapter Info Index %d ******************************";
inline constexpr wchar_t kAdapterFriendlyName[] = L"\tFriendly Name: %s";
inline constexpr wchar_t kAdapterOperStatus[] = L"CPxeCore::Initialize()\tOperStatus: %ld";
inline constexpr wchar_t kAdapterName[] = L"CPxeCore::Initialize()\tAdapter name: %s";
inline constexpr wchar_t kAdapterDescription[] = L"CPxeCore::Initialize()\tDescription: %s";
inline constexpr wchar_t kAdapterMetric[] = L"CPxeCore::Initialize()\tMetric: %ld";
inline constexpr wchar_t kAdapterFlag[] = L"CPxeCore::Initialize()\tFlag: %ld";
inline constexpr wchar_t kAdapterRegisterSuffix[] = L"CPxeCore::Initialize()\tRegisterAdapterSuffix:  %ld";
inline constexpr wchar_t kAdapterConnectionType[] = L"CPxeCore::Initialize()\tConnectionType:  %ld";
inline constexpr wchar_t kAdapterTunnelType[] = L"CPxeCore::Initialize()\tTunnelType:  %d";
inline constexpr wchar_t kAdapterReceiveOnly[] = L"CPxeCore::Initialize()\tReceiveOnly: %ld";
inline constexpr wchar_t kAdapterIfType[] = L"CPxeCore::Initialize()\tIftype %ld";
// Opens the block of one unicast address inside an adapter's block. The address, flag, state and
// origin lines that follow rely on this index in the same way.
inline constexpr wchar_t kUnicastHeader[] =
    L"CPxeCore::Initialize()\t-------------------Unicast Index  %d ----------------------------------";
inline constexpr wchar_t kUnicastAddress[] = L"CPxeCore::Initialize()\tUnicast Address: %s";
inline constexpr wchar_t kUnicastFlag[] = L"CPxeCore::Initialize()\tUnicast Flag: %d";
inline constexpr wchar_t kUnicastDadState[] = L"CPxeCore::Initialize()\tDad State: %ld";
inline constexpr wchar_t kUnicastPrefixOrigin[] = L"CPxeCore::Initialize()\tPrefix Origin: %ld";
// Takes the user and the path. There is no placeholder for the password, and a change to this line
// must keep it out of the log.
inline constexpr wchar_t kConnecting[] = L"CPxeCore::ConnectToServer() User: %s, Path: %s";
inline constexpr wchar_t kConnectionFailed[] = L"CPxeCore::ConnectToServer() Add Connection Error: %d";
// Success is reported together with the last error value, so a number in this line does not by
// itself mean a failure.
inline constexpr wchar_t kConnected[] = L"CPxeCore::ConnectToServer() Success, Last Error (%d)";
inline constexpr wchar_t kLogon[] = L"CPxeCore::Server Username: %s , LastError (%d)";
inline constexpr wchar_t kLogonFailed[] = L"CPxeCore::Server User Error: %d";
inline constexpr wchar_t kImpersonation[] = L"IsSuccess %d, Retval(%d)";
// Old address first, new address second. The old one has to be read before it is overwritten, or
// both placeholders would show the same value. The same holds for kPxeAddressChange.
inline constexpr wchar_t kDhcpServerChange[] =
    L"CPxeCore::setDhcpServerIp() Current DHCP Server IP %s Changing DHCP Server IP %s";
inline constexpr wchar_t kPxeAddressChange[] = L"CPxeCore::SetPxeIpAddress() Current PXE IP %s Changing PXE IP %s";

// The read (PxeCoreRead.cpp).
inline constexpr wchar_t kSubnetsRead[] = L"DHCP IP Address %s, Elements read %d ";
// The count of subnets comes before the code. Both are %d, so swapped arguments would still format
// and would only show as a misleading record.
inline constexpr wchar_t kListingStopped[] =
    L"CPxeCore::LoadScopeConfigurations() Listing the subnets stopped after %d subnets. Code: %d";
inline constexpr wchar_t kUnknownBootName[] = L"Unknown boot name";
inline constexpr wchar_t kServerPolicyRead[] = L"CPxeCore::RetrieveConfigurationFromServerPolicies() %s";
inline constexpr wchar_t kSubnetPolicyRead[] = L"CPxeCore::RetrieveConfigurationFromSubnetPolicies() %s";
// Differs from kPolicyReadFailedBare only by the space at its end. They are separate constants so
// that each record keeps its exact text; merging them would change what a search for the whole
// line finds.
inline constexpr wchar_t kPolicyReadFailed[] = L"Failed to retrieve the configuration details. Code: %d ";
inline constexpr wchar_t kPolicyReadFailedBare[] = L"Failed to retrieve the configuration details. Code: %d";
inline constexpr wchar_t kNoPoliciesCause[] = L"Cause: No Policies configured ";
inline constexpr wchar_t kNoPolicies[] = L"No Policies configured ";
// The unspaced variant below has no space after the colon and one at its end. Anything that
// compares whole lines must treat the two as different texts.
inline constexpr wchar_t kScopeMissingCause[] = L"Cause: Specified Scope does not exist on the DHCP server";
inline constexpr wchar_t kScopeMissingCauseUnspaced[] = L"Cause:Specified Scope does not exist on the DHCP server ";
// Ends in a space and has no placeholder, so a cause can only be joined on behind it. kSpacedCause
// instead takes the cause as an argument.
inline constexpr wchar_t kCause[] = L"Cause: ";
inline constexpr wchar_t kSpacedCause[] = L"Cause : %s";
inline constexpr wchar_t kBootFileUnread[] = L"Failed to retrieve the Boot Filename value from the DHCP server";
inline constexpr wchar_t kTftpServerUnread[] = L"Failed to retrieve the TFTP Server's value from the DHCP server";
// Starts with a line break, so the words begin on a new line, apart from any prefix the log puts
// before the message.
inline constexpr wchar_t kScopeNotPresent[] = L"\nGiven Scope not Present in the server";
inline constexpr wchar_t kBootFileReadCode[] =
    L"CPxeCore::RetrieveConfigurationFromServerForSingleBoot() retrieving boot file name Return Code(%d)";
inline constexpr wchar_t kTftpServerReadCode[] =
    L"CPxeCore::RetrieveConfigurationFromServerForSingleBoot() retrieveing tftp server value Return Code(%d)";

// The write (PxeCoreWrite.cpp).
inline constexpr wchar_t kUpdateFailed[] = L"Failed to update the configuration in DHCP server";
inline constexpr wchar_t kUpdateResult[] = L"CPxeCore::UpdateConfiguration() RetCode(%d)";
// Code first, cause second. The code is a number and the cause a text, so swapping them would
// mismatch the placeholders.
inline constexpr wchar_t kCommitFailed[] =
    L"CPxeCore::CommitUpdateBatch() The changes could not be put in place on the DHCP server. Code: %d Cause: %s";
// This text and the two after it report that a whole mode failed, and they carry the code alone.
// The texts with a cause for the single steps are in ModeWriteTexts.
inline constexpr wchar_t kLegacyFailed[] =
    L"CPxeCore::UpdateMultipleBootConfiguration() UpdateConfigurationForLegacy() Failed Error Code(%d)";
inline constexpr wchar_t kUefiX86Failed[] =
    L"CPxeCore::UpdateMultipleBootConfiguration() UpdateConfigurationForUefiX86() Failed Error Code(%d)";
inline constexpr wchar_t kUefiX64Failed[] =
    L"CPxeCore::UpdateMultipleBootConfiguration() UpdateConfigurationForUefiX64() Failed Error Code(%d)";
inline constexpr wchar_t kVendorClassFailed[] = L"CPxeCore::CreateVendorClass() %s ";
// The class name comes first and the cause second. Both are %s, so a swap would go unnoticed until
// someone reads the log. kPolicyCause follows the same order.
inline constexpr wchar_t kVendorClassCause[] = L"Failed to create the %s class in DHCP server. Cause : %s";
inline constexpr wchar_t kVendorClassResult[] = L"CPxeCore::CreateVendorClass() Success Ret Code(%d)";
inline constexpr wchar_t kPolicyFailed[] = L"CPxeCore::CreatePolicy() %s ";
inline constexpr wchar_t kPolicyCause[] = L"Failed to create %s policy in DHCP server. Cause: %s";
inline constexpr wchar_t kPolicyResult[] = L"CPxeCore::CreatePolicy() Success Ret Code(%d)";
// Unlike the class and policy messages above, this one takes the numeric code in addition to the
// cause.
inline constexpr wchar_t kOptionFailed[] =
    L"CPxeCore::SetOptionValue() Failed to update the option value. Code: %d  Cause: %s";
inline constexpr wchar_t kOptionSet[] = L"CPxeCore::SetOptionValue() Success RetCode(%d).";
// The adjacent literals join into one string. The space that ends the first piece is needed,
// otherwise the code and the word "Cause" would run together. The other split texts here depend on
// the same detail.
inline constexpr wchar_t kSingleBootTftpFailed[] =
    L"CPxeCore::UpdateSingleBootConfiguration() Failed to update tftp server name in dhcp configuration. Code: %d "
    L"Cause: %s";
inline constexpr wchar_t kInvalidConfiguration[] =
    L"\nERROR: Invalid configuration. Failed to update the configuration in dhcp server";
inline constexpr wchar_t kSingleBootInvalidConfiguration[] =
    L"CPxeCore::UpdateSingleBootConfiguration() ERROR: Invalid configuration. Failed to update the configuration "
    L"in dhcp server";
// One text per mode from here on, because a direct write of the boot file has no policy name that
// would tell the modes apart. Each takes the code and then the cause.
inline constexpr wchar_t kSingleBootLegacyFileFailed[] =
    L"CPxeCore::UpdateSingleBootConfiguration() Failed to update bootfile name for legacy in dhcp configuration. "
    L"Code: %d Cause: %s";
inline constexpr wchar_t kSingleBootUefiX86FileFailed[] =
    L"CPxeCore::UpdateSingleBootConfiguration() Failed to update bootfile name for uefi 32 bit in dhcp "
    L"configuration. Code: %d Cause: %s";
inline constexpr wchar_t kSingleBootUefiX64FileFailed[] =
    L"CPxeCore::UpdateSingleBootConfiguration() Failed to update bootfile name for uefi 64 bit in dhcp "
    L"configuration. Code: %d Cause: %s";

/// The texts of the four steps of one mode's policy write.
struct ModeWriteTexts {
    // The four failure texts share one signature, a %d code followed by a %s cause, so the same
    // logging call can serve any step of any mode. A new text has to keep that signature.
    const wchar_t* classFailed;
    const wchar_t* policyFailed;
    const wchar_t* bootFileFailed;
    const wchar_t* tftpFailed;
    const wchar_t* success;  // null: no success line
};
// Filled by position, in the order class, policy, boot file, TFTP server, success. The first four
// members have the same type, so the compiler would accept them in the wrong order and a failure
// would then be logged under another step.
inline constexpr ModeWriteTexts kLegacyWriteTexts = {
    L"CPxeCore::UpdateConfigurationForLegacy() Failed to create vendor class for legacy in dhcp configuration. "
    L"Code: %d Cause: %s",
    L"CPxeCore::UpdateConfigurationForLegacy() Failed to create policy for legacy in dhcp configuration. Code: %d "
    L"Cause: %s",
    L"CPxeCore::UpdateConfigurationForLegacy() Failed to update boot file name for legacy in dhcp configuration. "
    L"Code: %d Cause: %s",
    L"CPxeCore::UpdateConfigurationForLegacy() Failed to update tftp server name for legacy in dhcp configuration. "
    L"Code: %d Cause: %s",
    nullptr};
// Ends in null like the Legacy set, so code that logs a success has to test the pointer first.
inline constexpr ModeWriteTexts kUefiX86WriteTexts = {
    L"CPxeCore::UpdateConfigurationForUefiX86() Failed to create vendor class for uefi 32 bit in dhcp "
    L"configuration. Code: %d Cause: %s",
    L"CPxeCore::UpdateConfigurationForUefiX86() Failed to create policy for uefi 32 bit in dhcp configuration. "
    L"Code: %d Cause: %s",
    L"CPxeCore::UpdateConfigurationForUefiX86() Failed to update bootfile name for uefi 32 bit in dhcp "
    L"configuration. Code: %d Cause: %s",
    L"CPxeCore::UpdateConfigurationForUefiX86() Failed to update tftp server for uefi 32 bit in dhcp "
    L"configuration. Code: %d Cause: %s",
    nullptr};
// The one set with a success text, which has no placeholders and therefore needs no arguments,
// unlike its four failure texts.
inline constexpr ModeWriteTexts kUefiX64WriteTexts = {
    L"CPxeCore::UpdateConfigurationForUefiX64() Failed to create vendor class for uefi 64 bit in dhcp "
    L"configuration. Code: %d Cause: %s",
    L"CPxeCore::UpdateConfigurationForUefiX64() Failed to create policy for uefi 64 bit in dhcp configuration. "
    L"Code: %d Cause: %s",
    L"CPxeCore::UpdateConfigurationForUefiX64() Failed to update boot file name for uefi 64 bit in dhcp "
    L"configuration. Code: %d Cause: %s",
    L"CPxeCore::UpdateConfigurationForUefiX64() Failed to update tftp server for uefi 64 bit in dhcp "
    L"configuration. Code: %d Cause: %s",
    L"CPxeCore::UpdateConfigurationForUefiX64() Success."};

// ---- The login and scope flow shared by the front ends (DhcpSession.cpp) ----

/// The unit name of the session's own records.
inline constexpr wchar_t kSessionUnitName[] = L"DhcpSession";
/// The main window's unit name, which the records of its login and scope steps carry.
inline constexpr wchar_t kWindowUnitName[] = L"IMVPXEConfiguratorDlg";
// Puts the unit name and source line before a text that is already complete. A text with
// placeholders of its own must be formatted first, as BeginLogin does with kDhcpServerAddressLine.
inline constexpr wchar_t kUnitLine[] = L"[%s:%d] %s";
// After the unit and line come the address that was rejected and then the one used in its place.
inline constexpr wchar_t kUnreachablePxeAddress[] =
    L"[%s:%d] PXE Server address %s cannot be reached by PXE clients; using this machine's address %s";
// Names the user and the server only; the password typed with them is deliberately absent from the
// format.
inline constexpr wchar_t kLoginGiven[] =
    L"CIMVPXEConfiguratorDlg::OnAuthPageLogin Given username: %s , DHCP Server IP: %s";
inline constexpr wchar_t kDhcpServerAddressLine[] = L"DHCP Server Address: %s";
inline constexpr wchar_t kPopulatingScopes[] = L"Populating Scopes Retrieved from DHCP Server";
// Placeholder order is address, boot configurations, TFTP servers, and PopulateScopes passes its
// arguments in that order. For a scope with no configured mode the last two can be empty.
inline constexpr wchar_t kScopeLine[] = L"Scope IP: %s, Boot Configurations: %s, TFTP Server Name: %s ";
/// Written by the front ends as an update of a scope starts, before UpdateScope.
inline constexpr wchar_t kUpdatingScope[] = L"Configuring/Updating Scope.";
inline constexpr wchar_t kSelectedScope[] = L"Selected DHCP IP: %s";
// The three selection texts have one signature, the PXE address as text, because UpdateScope picks
// one from a table and logs it through a single call.
inline constexpr wchar_t kLegacySelected[] = L"Legacy is Selected: PXE IP %s";
inline constexpr wchar_t kUefiX86Selected[] = L"UEFI X86 is Selected: PXE IP %s";
inline constexpr wchar_t kUefiX64Selected[] = L"UEFI X64 is Selected: PXE IP %s";
// The code is a %s because FormatErrorCode has already turned it into text, hexadecimal or decimal
// depending on the code.
inline constexpr wchar_t kReadFailureLine[] = L"[%s:%d] %s (code %s)";

}  // namespace Dhcp::LogTexts
