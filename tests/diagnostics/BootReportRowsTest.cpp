// The rows both front ends show for a probe and a watch.
#include "diagnostics/BootReportRows.h"

#include <gtest/gtest.h>

using namespace Diagnostics;

namespace {

TEST(BootReportRowsTest, FirmwareRowSaysTheSizeElseWhyTheFileCannotBeRead) {
    FirmwareVerdict v;
    v.mode = Dhcp::BootMode::UefiX64;
    v.kind = VerdictKind::Failure;
    v.serverId = L"192.168.50.1";
    v.tftpServer = L"192.168.50.1";
    v.bootFile = L"EFI\\Boot\\bootx64.efi";
    // With an error and no size, the size column stays a dash and only the combined column carries
    // the error.
    v.tftpError = L"File not found";
    v.remarks = L"remarks";
    ProbeFirmwareRow row = MakeProbeFirmwareRow(v);
    EXPECT_EQ(row.status, L"Failure");
    EXPECT_EQ(row.size, L"-");
    EXPECT_EQ(row.sizeOrError, L"File not found");
    EXPECT_EQ(Dhcp::BootModeFirmwareName(row.mode), L"UEFI x64");
    EXPECT_EQ(Dhcp::BootModeWord(row.mode), L"uefi-x64");

    // The same verdict is turned into a success: the error goes and a size comes, so both columns
    // now show the number.
    v.kind = VerdictKind::Success;
    v.tftpError.reset();
    v.fileSize = 30832;
    row = MakeProbeFirmwareRow(v);
    EXPECT_EQ(row.status, L"Success");
    EXPECT_EQ(row.size, L"30832");
    EXPECT_EQ(row.sizeOrError, L"30832");

    v.fileSize.reset();
    EXPECT_EQ(MakeProbeFirmwareRow(v).sizeOrError, L"-") << "not checked: neither size nor error";
}

TEST(BootReportRowsTest, AnswerKindSaysWhatAProxyDhcpServerSaidOnPort4011) {
    // The file asked for on port 4011 shows only once the server has answered. NotAsked and
    // CannotAsk both leave the plain word proxyDHCP, while silence is told, since there a question
    // did go out.
    const struct {
        bool proxy;
        BootServerQuery port4011;
        const wchar_t* file;
        const wchar_t* kind;
    } cases[] = {
        {false, BootServerQuery::NotAsked, L"", L"DHCP"},
        {true, BootServerQuery::NotAsked, L"", L"proxyDHCP"},
        {true, BootServerQuery::CannotAsk, L"", L"proxyDHCP"},
        {true, BootServerQuery::Answered, L"ipxe.efi", L"proxyDHCP, 4011: ipxe.efi"},
        {true, BootServerQuery::Answered, L"", L"proxyDHCP, 4011: no file"},
        {true, BootServerQuery::Silent, L"", L"proxyDHCP, 4011: no answer"},
    };
    for (const auto& c : cases) {
        BootProbeAnswer a;
        a.proxy = c.proxy;
        a.port4011 = c.port4011;
        a.port4011File = c.file;
        // A proxyDHCP server assigns no address, so its row must have an empty one.
        a.yiaddr = c.proxy ? L"" : L"192.168.50.100";
        const ProbeAnswerRow row = MakeProbeAnswerRow(a);
        EXPECT_EQ(row.kind, c.kind);
        EXPECT_EQ(row.proxy, c.proxy);
        EXPECT_EQ(row.address, a.yiaddr);
    }
}

TEST(BootReportRowsTest, WatchRowsNameTheFirmwareAndAnAttemptNotYetJudged) {
    BootWatchClient c;
    // The kind is left at its default, which the row must show as In Progress; setting it to
    // Warning below replaces that word.
    c.mac = {0x52, 0x54, 0x00, 0x0b, 0x10, 0x01};
    c.architecture = 7;
    c.bytes = 4096;
    WatchClientRow row = MakeWatchClientRow(c);
    EXPECT_EQ(row.mac, L"52:54:00:0b:10:01");
    EXPECT_EQ(Dhcp::BootModeFirmwareName(row.mode), L"UEFI x64");
    EXPECT_EQ(row.status, L"In Progress");
    EXPECT_EQ(row.bytes, L"4096");
    c.kind = VerdictKind::Warning;
    // A client that never told its architecture still gets a row, with its mode under "other".
    c.architecture.reset();
    row = MakeWatchClientRow(c);
    EXPECT_EQ(row.status, L"Warning");
    EXPECT_EQ(Dhcp::BootModeWord(row.mode), L"other");

    // The time is cut to milliseconds: 1.2594 shows as 1.259.
    const WatchEventRow event = MakeWatchEventRow(BootWatchEvent{1.2594, L"OFFER", L"a", L"b", L"d"});
    EXPECT_EQ(event.time, L"1.259");
    EXPECT_EQ(event.what, L"OFFER");
}

}  // namespace
