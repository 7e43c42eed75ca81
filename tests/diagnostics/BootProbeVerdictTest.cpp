// The probe's verdict for one firmware type, from its answers and the TFTP server's word.
#include "diagnostics/BootProbeVerdict.h"

#include <gtest/gtest.h>

#include "foundation/TextEncoding.h"

namespace {

using namespace std::chrono_literals;
using namespace Diagnostics;
using namespace Diagnostics::Probe;
using Dhcp::BootMode;
using Tessaly::ToUtf8;

// The one address fills the server id, the sender, siaddr and the TFTP server, so an answer agrees
// with itself until a test changes a field. A proxy answer gets no client address, as a proxyDHCP
// server gives none.
BootProbeAnswer Answer(std::wstring server, std::string file, bool proxy = false) {
    BootProbeAnswer a;
    a.mode = BootMode::Legacy;
    a.serverId = server;
    a.sender = server;
    a.proxy = proxy;
    a.yiaddr = proxy ? L"" : L"192.168.50.100";
    a.rawBootFile = std::move(file);
    a.rawTftpServer = ToUtf8(server);
    a.siaddr = server;
    return a;
}

// Both values come back in the remarks: the timeout as "within 2 seconds" and the name as "c0 has
// no IPv4 address".
BootProbeRequest Request() {
    BootProbeRequest r;
    r.interfaceName = L"c0";
    r.timeout = 2000ms;
    return r;
}

TEST(BootProbeVerdictTest, TheAnswersAloneDecideWhetherAClientCanBoot) {
    const BootProbeAnswer kea = Answer(L"192.168.50.1", "pxe.0");
    const BootProbeAnswer proxy = Answer(L"192.168.50.3", "ipxe.efi", true);
    const BootProbeAnswer noFile = Answer(L"192.168.50.1", "");
    BootProbeAnswer noServer = kea;
    // Only rawTftpServer is cleared and siaddr keeps its address. The expected remark shows that
    // the judgement reads the former, which ToAnswer has already filled from option 66 or siaddr.
    noServer.rawTftpServer.clear();
    struct Case {
        const char* name;
        // The pointers refer to the answers declared above, which must outlive the table.
        std::vector<const BootProbeAnswer*> answers;
        VerdictKind kind;
        std::string remarks;
    };
    const std::vector<Case> cases = {
        {"none", {}, VerdictKind::Failure, "No DHCP server answered within 2 seconds."},
        {"no file", {&noFile}, VerdictKind::Failure, "1 server answered but none offered a boot file."},
        {"proxy only",
         {&proxy},
         VerdictKind::Failure,
         "Only the proxyDHCP server 192.168.50.3 offers a boot file; no DHCP server offered an address."},
        {"no TFTP server",
         {&noServer},
         VerdictKind::Failure,
         "192.168.50.1 offers pxe.0 but names no TFTP server (option 66 or siaddr)."},
        {"DHCP file first", {&proxy, &kea}, VerdictKind::Success, "192.168.50.1 offers pxe.0 on 192.168.50.1."},
        {"proxy file when DHCP has none",
         {&noFile, &proxy},
         VerdictKind::Success,
         "192.168.50.3 offers ipxe.efi on 192.168.50.3."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const FirmwareVerdict v = JudgeAnswers(BootMode::Legacy, c.answers, Request());
        EXPECT_EQ(v.mode, BootMode::Legacy);
        EXPECT_EQ(v.kind, c.kind);
        EXPECT_EQ(ToUtf8(v.remarks), c.remarks);
    }
    // The pointers are compared, so the result must be the very answer passed in. A DHCP answer
    // with a file wins even when it comes last, after a proxy with a file; without any file there
    // is nothing to choose.
    EXPECT_EQ(ChooseBootAnswer({&noFile, &proxy, &kea}), &kea);
    EXPECT_EQ(ChooseBootAnswer({&noFile}), nullptr);
}

TEST(BootProbeVerdictTest, TheFileCheckCompletesAVerdictThatCouldBoot) {
    const BootProbeAnswer kea = Answer(L"192.168.50.1", "pxe.0");
    const std::vector<const BootProbeAnswer*> answers = {&kea};
    // Each question built here was answered. What differs is whether a size, an error or an empty
    // option acknowledgement came with it; with none of these the file counts as there with its
    // size unknown.
    auto asked = [](std::optional<std::uint64_t> size, std::optional<std::wstring> error, bool emptyOack = false) {
        TftpQuestion q;
        q.answered = true;
        q.size = size;
        q.error = std::move(error);
        q.emptyOptionAck = emptyOack;
        return q;
    };
    const TftpQuestion there = asked(30832, std::nullopt), empty = asked(0, std::nullopt),
                       missing = asked(std::nullopt, L"File not found"), sizeless = asked(std::nullopt, std::nullopt),
                       bare = asked(std::nullopt, std::nullopt, true);
    struct Case {
        const char* name;
        // Null means that no question was put to the TFTP server. checkTftp then tells the two
        // reasons apart: the check was not wanted, or there was no address to ask from.
        const TftpQuestion* question;
        bool checkTftp;
        VerdictKind kind;
        std::string added;
    };
    const std::vector<Case> cases = {
        {"there", &there, true, VerdictKind::Success, " The file is there (30832 bytes)."},
        {"empty", &empty, true, VerdictKind::Failure, " The file is empty (0 bytes): a client cannot boot from it."},
        {"missing", &missing, true, VerdictKind::Failure, " The TFTP server cannot give the file: File not found."},
        {"no size told", &sizeless, true, VerdictKind::Success,
         " The file is there; the server did not tell its size."},
        {"no option acknowledged", &bare, true, VerdictKind::Warning,
         " The TFTP server acknowledged none of the options asked: the file's size is unknown and a client may not "
         "get it."},
        {"not to be checked", nullptr, false, VerdictKind::Warning, " The file was not checked."},
        {"nowhere to ask from", nullptr, true, VerdictKind::Warning,
         " The file was not checked: c0 has no IPv4 address to ask the TFTP server from."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BootProbeRequest request = Request();
        request.checkTftp = c.checkTftp;
        FirmwareVerdict v = JudgeAnswers(BootMode::Legacy, answers, request);
        // CompleteVerdict adds to the remarks and leaves what is there, so the length before the
        // call marks where the added text begins.
        const std::wstring before = v.remarks;
        CompleteVerdict(v, answers, request, c.question);
        EXPECT_EQ(v.kind, c.kind);
        EXPECT_EQ(ToUtf8(v.remarks.substr(before.size())), c.added);
        // The two cases without a question have no size to compare. For the others the size is
        // carried over as it is, so an unknown size stays unset and doesn't become 0.
        if (c.question) {
            EXPECT_EQ(v.fileSize, c.question->size);
        }
    }

    // A Failure stays as it was; disagreement and a siaddr beside option 66 are added after.
    FirmwareVerdict failed = JudgeAnswers(BootMode::Legacy, {}, Request());
    // The question says the file is there, yet nothing is added: a good file can't rescue a
    // verdict that found no server.
    CompleteVerdict(failed, {}, Request(), &there);
    EXPECT_EQ(ToUtf8(failed.remarks), "No DHCP server answered within 2 seconds.");
    BootProbeAnswer split = kea;
    split.option66 = L"192.168.50.7";
    BootProbeAnswer other = Answer(L"192.168.50.9", "other.0");
    const std::vector<const BootProbeAnswer*> two = {&split, &other};
    FirmwareVerdict v = JudgeAnswers(BootMode::Legacy, two, Request());
    CompleteVerdict(v, two, Request(), &there);
    // The file alone would leave a Success, as in the first case above; the disagreement and the
    // siaddr note lower it to a Warning.
    EXPECT_EQ(v.kind, VerdictKind::Warning);
    EXPECT_EQ(ToUtf8(v.remarks),
              "192.168.50.1 offers pxe.0 on 192.168.50.1. The file is there (30832 bytes). Servers disagree: "
              "192.168.50.9 offers other.0 on 192.168.50.9. siaddr 192.168.50.1 differs from option 66 "
              "192.168.50.7: firmware that ignores option 66 will ask 192.168.50.1.");
}

}  // namespace
