// The text of `imv-pxe-cli troubleshoot`, printed from the walk that also gives the JSON
// document: tables aligned by display width, actions after the verdicts, the allowing rules
// (JSON only) left out, outside text made printable, colour only when asked for.
#include "cli/DiagnosticStoreText.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "foundation/TextEncoding.h"

using namespace Diagnostics;

namespace {

// The printer writes to a FILE*, so its output goes through an unnamed temporary file and is read
// back after the rewind. The character is held in an int so that the byte 0xFF stays distinct from
// EOF. When no temporary file can be made, the test is marked failed and the result is empty.
std::string Printed(const DiagnosticStore& store, bool useColour) {
    std::FILE* file = std::tmpfile();
    EXPECT_NE(file, nullptr);
    if (file == nullptr) return {};
    Cli::PrintDiagnosticStore(file, store, useColour);
    std::rewind(file);
    std::string text;
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) text.push_back(static_cast<char>(c));
    std::fclose(file);
    return text;
}

// The values are chosen to reach the printer's separate cases: a verdict left unset, rows without
// remarks or action, an escape byte, a line break, a letter of two UTF-8 bytes. The expected
// strings below spell these values out, so both must change together.
DiagnosticStore FullStore() {
    DiagnosticStore store;
    store.pxeServerResult = {L"PXE Server", 1, VerdictKind::Failure, L"Not running", L"Overridden", L"Stop tftpd"};
    store.antivirusResult = {L"Antivirus", 0, VerdictKind::Warning, L"Warning", L"1 Antivirus detected", L""};
    store.firewallResult = {L"Firewall", 0, VerdictKind::Success, L"Success", L"", L"Open UDP 4011"};
    store.mediaResult = {L"PXE Media", 0, VerdictKind::None, L"", L"", L""};
    store.pxeServerDetails = {{L"Application PID", L"4242"}, {L"Application Path", L"/opt/x\x1b[2J/tftpd"}};
    store.antivirusProducts = {{L"Sophos Ü", L"{6D5A1A6C}"}, {L"ClamAV", L""}};
    store.blockingRules = {{L"drop tftp", L"UDP", L"Public", L"69", L"", L"Inbound Rule"}};
    store.allowingRules = {{L"allow pxe", L"UDP", L"Public", L"4011", L"All Ports", L"Outbound Rule"}};
    store.mediaDetails = {L"Media_01", L"Local\nOffice"};
    return store;
}

// A column is as wide as its widest cell plus two blanks: "PXE Server" has 10 characters, so
// Status starts at offset 12. "Sophos Ü" counts as 8 although it has 9 bytes. Empty cells at the
// end of a row leave no blanks; one in the middle, as under Remote Ports, keeps its padding.
TEST(DiagnosticStoreText, PrintsEverySectionOfTheTextInItsPlace) {
    const std::string expected =
        "Check       Status       Remarks\n"
        "PXE Server  Not running  Overridden\n"
        "Antivirus   Warning      1 Antivirus detected\n"
        "Firewall    Success\n"
        "PXE Media\n"
        "\n"
        "PXE Server: Stop tftpd\n"
        "Firewall: Open UDP 4011\n"
        "\n"
        "PXE Server\n"
        "Name              Value\n"
        "Application PID   4242\n"
        "Application Path  /opt/x\\x1b[2J/tftpd\n"
        "\n"
        "Antivirus\n"
        "Product   Instance\n"
        "Sophos Ü  {6D5A1A6C}\n"
        "ClamAV\n"
        "\n"
        "Firewall rules blocking PXE ports\n"
        "Name       Protocol  Profiles  Local Ports  Remote Ports  Direction\n"
        "drop tftp  UDP       Public    69                         Inbound Rule\n"
        "\n"
        "PXE Media\n"
        "Media: Media_01\n"
        "Office: Local\\nOffice\n";
    EXPECT_EQ(Printed(FullStore(), false), expected);
}

// The four checks still print one row each; without names they are the four blank lines after the
// header. With no actions to list, the blank lines on both sides of that block remain.
TEST(DiagnosticStoreText, AnEmptyStoreSaysNoneUnderEachHeading) {
    const std::string expected =
        "Check  Status  Remarks\n\n\n\n\n"
        "\n"
        "\n"
        "PXE Server\nName  Value\n(none)\n"
        "\n"
        "Antivirus\nProduct  Instance\n(none)\n"
        "\n"
        "Firewall rules blocking PXE ports\nName  Protocol  Profiles  Local Ports  Remote Ports  Direction\n(none)\n"
        "\n"
        "PXE Media\nMedia: \nOffice: \n";
    EXPECT_EQ(Printed(DiagnosticStore(), false), expected);
}

TEST(DiagnosticStoreText, OnlyTheStatusIsPaintedInItsVerdictsColour) {
    const std::string text = Printed(FullStore(), true);
    EXPECT_NE(text.find("PXE Server  \033[31mNot running\033[0m  Overridden\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Antivirus   \033[33mWarning\033[0m      1 Antivirus detected\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Firewall    \033[32mSuccess\033[0m\n"), std::string::npos) << text;
    // A verdict not set is grey, even when its status is empty.
    EXPECT_NE(text.find("PXE Media   \033[90m\033[0m\n"), std::string::npos) << text;
    // Taking the colour codes out again must give the uncoloured text, which shows that padding is
    // computed without counting the codes. Each erase shortens the string, so the inner search
    // comes to an end.
    std::string plain = text;
    for (const char* code : {"\033[31m", "\033[33m", "\033[32m", "\033[90m", "\033[0m"})
        for (std::size_t at = plain.find(code); at != std::string::npos; at = plain.find(code))
            plain.erase(at, std::string(code).size());
    // Without its colour the painted empty status leaves the padding before it.
    const std::string padded = "\nPXE Media   \n";
    ASSERT_NE(plain.find(padded), std::string::npos) << plain;
    // The one permitted difference: the uncoloured row drops its trailing blanks.
    plain.replace(plain.find(padded), padded.size(), "\nPXE Media\n");
    EXPECT_EQ(plain, Printed(FullStore(), false));
}

}  // namespace
