// What the probe concludes from the answers on the link, against a stand-in link.
#include "diagnostics/BootProbe.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <stop_token>
#include <thread>

#include "FakeProbeLink.h"
#include "foundation/TextEncoding.h"
#include "platform/WindowsErrorCodes.h"

using namespace Dhcp;

using namespace Diagnostics;

namespace {

using namespace std::chrono_literals;
using TestDoubles::FakeProbeLink;
using TestDoubles::TftpBehaviour;
using Wire::DhcpMessage;

constexpr std::uint32_t kKea = 0xC0A83201;    // 192.168.50.1
constexpr std::uint32_t kProxy = 0xC0A83203;  // 192.168.50.3

// Reads the option as a 16-bit number, high byte first: the bytes 00 07 give 7. The casts to
// unsigned char keep a byte of 0x80 or more from being sign-extended into the upper bits. An
// absent option or one of another length gives 0xFFFF, which no test uses as an architecture.
std::uint16_t Architecture(const DhcpMessage& discover) {
    const std::string a = discover.Option(Wire::kOptionClientArchitecture);
    return a.size() == 2
               ? static_cast<std::uint16_t>((static_cast<unsigned char>(a[0]) << 8) | static_cast<unsigned char>(a[1]))
               : 0xFFFF;
}

// The fields in which the tests' offers differ. A default one, written {} in the tables, hands out
// an address and says nothing about booting. Addresses are in host byte order, like the constants
// above.
struct OfferSpec {
    std::uint32_t yiaddr = 0xC0A83264;
    std::string option66;
    std::string option67;
    std::uint32_t siaddr = 0;
    std::string file;
    bool pxeClient = false;  ///< "PXEClient" in option 60, as a proxyDHCP answer has
};

/// An address offer with options 66 and 67, and option 66's address as siaddr beside them (none
/// for a name), as a server configured by the tool sends it.
OfferSpec BootOptions(std::string tftp, std::string bootFile) {
    OfferSpec spec;
    in_addr address{};
    // inet_pton returns 1 just for a complete dotted address, so a name, an empty string or an
    // address with a trailing tab leaves siaddr at 0. The parse has to come before tftp is moved
    // from on the next line.
    if (::inet_pton(AF_INET, tftp.c_str(), &address) == 1) spec.siaddr = ntohl(address.s_addr);
    spec.option66 = std::move(tftp);
    spec.option67 = std::move(bootFile);
    return spec;
}

/// An address offer naming the TFTP server in siaddr and the boot file in file.
OfferSpec NextServer(std::uint32_t siaddr, std::string file) {
    OfferSpec spec;
    spec.siaddr = siaddr;
    spec.file = std::move(file);
    return spec;
}

/// A proxyDHCP answer: no address, "PXEClient", the boot file in siaddr and file.
OfferSpec ProxyAnswer(std::uint32_t siaddr, std::string file) {
    OfferSpec spec = NextServer(siaddr, std::move(file));
    // Has to be cleared by hand, because NextServer keeps the default address of OfferSpec.
    spec.yiaddr = 0;
    spec.pxeClient = true;
    return spec;
}

// Builds the reply to one DISCOVER. The transaction id and hardware address are copied from it,
// since the probe drops answers in which either differs. The server argument goes into option 54
// alone; the sender's address is given separately to AddDhcpServer, so a test can make the two
// disagree.
DhcpMessage Offer(const DhcpMessage& discover, std::uint32_t server, const OfferSpec& spec) {
    DhcpMessage m;
    m.op = 2;
    m.xid = discover.xid;
    m.chaddr = discover.chaddr;
    m.yiaddr = spec.yiaddr;
    m.siaddr = spec.siaddr;
    m.file = spec.file;
    // 2 is DHCPOFFER. BootServerAck overwrites this value after calling Offer.
    m.options[Wire::kOptionMessageType] = std::string(1, '\x02');
    // Network byte order, high byte first: 0xC0A83201 becomes C0 A8 32 01. The list of characters
    // also keeps zero bytes, as in 10.0.0.1.
    m.options[Wire::kOptionServerId] = {static_cast<char>(server >> 24), static_cast<char>(server >> 16),
                                        static_cast<char>(server >> 8), static_cast<char>(server)};
    // An empty string leaves the option out altogether, so these specs cannot express an option
    // that is present but empty.
    if (!spec.option66.empty()) m.options[Wire::kOptionTftpServer] = spec.option66;
    if (!spec.option67.empty()) m.options[Wire::kOptionBootFile] = spec.option67;
    if (spec.pxeClient) m.options[Wire::kOptionVendorClass] = "PXEClient";
    return m;
}

/// A server that answers every architecture with the same offer.
FakeProbeLink::DhcpServer Answers(std::uint32_t server, OfferSpec spec) {
    // Captured by value, because the link calls the function long after Answers has returned.
    return [server, spec](const DhcpMessage& d) { return std::optional<DhcpMessage>(Offer(d, server, spec)); };
}

BootProbeRequest Request(std::vector<BootMode> modes = {BootMode::Legacy}) {
    BootProbeRequest r;
    r.interfaceName = L"c0";
    r.modes = std::move(modes);
    r.timeout = 300ms;
    return r;
}

bool Contains(const std::wstring& text, const std::wstring& part) { return text.find(part) != std::wstring::npos; }

// Each row sets up a network on a new link, runs a single Legacy probe and compares the verdict
// field by field. Of the remarks just a part is compared, so a row pins the sentence it is about
// and leaves the rest of the text free.
TEST(BootProbeTest, VerdictPerSituation) {
    // The usual good offer, with siaddr equal to option 66 so that no remark about a difference
    // appears. The rows capture it by reference, so it must outlive the table.
    const OfferSpec kea = BootOptions("192.168.50.1", "boot\\pxeboot.n12");
    struct Case {
        const char* what;
        std::function<void(FakeProbeLink&)> network;
        bool checkTftp;
        VerdictKind kind;
        std::wstring remarkPart;
        std::wstring tftpServer;
        std::wstring bootFile;
        // Empty means that the size is unknown or was never learned, which is different from a
        // known size of 0.
        std::optional<std::uint64_t> size;
        // Set when the TFTP step itself failed. It stays empty when no boot file or no server was
        // offered, when the file was not checked, and on success.
        std::optional<std::wstring> tftpError;
    };
    const std::vector<Case> cases = {
        {"nobody answers", [](FakeProbeLink&) {}, true, VerdictKind::Failure, L"No DHCP server answered within 300 ms",
         L"", L"", std::nullopt, std::nullopt},
        {"an address but no boot file", [](FakeProbeLink& l) { l.AddDhcpServer(kKea, Answers(kKea, {})); }, true,
         VerdictKind::Failure, L"1 server answered but none offered a boot file", L"", L"", std::nullopt, std::nullopt},
        {"only a proxyDHCP server",
         [](FakeProbeLink& l) { l.AddDhcpServer(kProxy, Answers(kProxy, ProxyAnswer(kProxy, "ipxe.efi"))); }, true,
         VerdictKind::Failure, L"no DHCP server offered an address", L"192.168.50.3", L"ipxe.efi", std::nullopt,
         std::nullopt},
        {"a boot file but no TFTP server",
         [](FakeProbeLink& l) { l.AddDhcpServer(kKea, Answers(kKea, BootOptions("", "boot\\pxeboot.n12"))); }, true,
         VerdictKind::Failure, L"names no TFTP server", L"", L"boot\\pxeboot.n12", std::nullopt, std::nullopt},
        {"the file is there",
         [&](FakeProbeLink& l) {
             l.AddDhcpServer(kKea, Answers(kKea, kea));
             l.SetTftp(kKea, "boot\\pxeboot.n12", {TftpBehaviour::OptionAck, 30832});
         },
         true, VerdictKind::Success, L"The file is there (30832 bytes)", L"192.168.50.1", L"boot\\pxeboot.n12", 30832,
         std::nullopt},
        {"option 66 without siaddr: firmware that reads only the siaddr has no server to ask",
         [&](FakeProbeLink& l) {
             OfferSpec without = kea;
             // BootOptions filled siaddr from option 66; clearing it leaves option 66 as the one
             // place that names the server. The probe still finds the file, and the remark warns
             // about firmware that looks elsewhere.
             without.siaddr = 0;
             l.AddDhcpServer(kKea, Answers(kKea, without));
             l.SetTftp(kKea, "boot\\pxeboot.n12", {TftpBehaviour::OptionAck, 7});
         },
         true, VerdictKind::Success,
         L"(7 bytes). siaddr 0.0.0.0 differs from option 66 192.168.50.1: firmware that ignores option 66 will ask "
         L"no server, or the DHCP server 192.168.50.1.",
         L"192.168.50.1", L"boot\\pxeboot.n12", 7, std::nullopt},
        {"siaddr names another server than option 66",
         [&](FakeProbeLink& l) {
             OfferSpec elsewhere = kea;
             elsewhere.siaddr = 0xC0A83209;
             l.AddDhcpServer(kKea, Answers(kKea, elsewhere));
             l.SetTftp(kKea, "boot\\pxeboot.n12", {TftpBehaviour::OptionAck, 7});
         },
         true, VerdictKind::Success,
         L"siaddr 192.168.50.9 differs from option 66 192.168.50.1: firmware that ignores option 66 will ask "
         L"192.168.50.9.",
         L"192.168.50.1", L"boot\\pxeboot.n12", 7, std::nullopt},
        {"siaddr and file instead of options 66 and 67",
         [](FakeProbeLink& l) {
             l.AddDhcpServer(kKea, Answers(kKea, NextServer(0xC0A83209, "pxelinux.0")));
             l.SetTftp(0xC0A83209, "pxelinux.0", {TftpBehaviour::OptionAck, 42});
         },
         true, VerdictKind::Success, L"offers pxelinux.0 on 192.168.50.9", L"192.168.50.9", L"pxelinux.0", 42,
         std::nullopt},
        {"a server that does not say the size",
         [&](FakeProbeLink& l) {
             l.AddDhcpServer(kKea, Answers(kKea, kea));
             // The server accepts the request without stating a size. That proves the file exists,
             // so the verdict stays a success with the size left empty.
             l.SetTftp(kKea, "boot\\pxeboot.n12", {TftpBehaviour::OptionAckWithoutSize});
         },
         true, VerdictKind::Success, L"did not tell its size", L"192.168.50.1", L"boot\\pxeboot.n12", std::nullopt,
         std::nullopt},
        {"a server without options sends a short first block: that is the whole file",
         [&](FakeProbeLink& l) {
             l.AddDhcpServer(kKea, Answers(kKea, kea));
             // Without options a TFTP block holds 512 bytes, and a shorter one ends the transfer.
             // A first block of 100 bytes is thus the last, and the size is known to be 100.
             l.SetTftp(kKea, "boot\\pxeboot.n12", {TftpBehaviour::DataOnly, 100});
         },
         true, VerdictKind::Success, L"(100 bytes)", L"192.168.50.1", L"boot\\pxeboot.n12", 100, std::nullopt},
        {"a server without options sends a full first block: size unknown",
         [&](FakeProbeLink& l) {
             l.AddDhcpServer(kKea, Answers(kKea, kea));
             // Exactly 512 bytes is a full block, after which more may follow, so the probe must
             // not report 512 as the size.
             l.SetTftp(kKea, "boot\\pxeboot.n12", {TftpBehaviour::DataOnly, 512});
         },
         true, VerdictKind::Success, L"did not tell its size", L"192.168.50.1", L"boot\\pxeboot.n12", std::nullopt,
         std::nullopt},
        {"file not found",
         [&](FakeProbeLink& l) {
             l.AddDhcpServer(kKea, Answers(kKea, kea));
             // The values are the behaviour, an unused size, the error code and the server's
             // message. Code 1 supplies "File not found", and a message that says something else
             // is appended in brackets.
             l.SetTftp(kKea, "boot\\pxeboot.n12", {TftpBehaviour::Error, 0, 1, "file boot/pxeboot.n12 not found"});
         },
         true, VerdictKind::Failure, L"cannot give the file", L"192.168.50.1", L"boot\\pxeboot.n12", std::nullopt,
         L"File not found (file boot/pxeboot.n12 not found)"},
        {"access violation with the standard text only",
         [&](FakeProbeLink& l) {
             l.AddDhcpServer(kKea, Answers(kKea, kea));
             // The message equals the standard text for code 2, so it must not be repeated in
             // brackets after it.
             l.SetTftp(kKea, "boot\\pxeboot.n12", {TftpBehaviour::Error, 0, 2, "Access violation"});
         },
         true, VerdictKind::Failure, L"Access violation.", L"192.168.50.1", L"boot\\pxeboot.n12", std::nullopt,
         L"Access violation"},
        {"the TFTP server is silent", [&](FakeProbeLink& l) { l.AddDhcpServer(kKea, Answers(kKea, kea)); }, true,
         VerdictKind::Failure, L"No answer from the TFTP server within 300 ms", L"192.168.50.1", L"boot\\pxeboot.n12",
         std::nullopt, L"No answer from the TFTP server within 300 ms"},
        {"a TFTP server name that does not resolve",
         [](FakeProbeLink& l) {
             l.AddDhcpServer(kKea, Answers(kKea, BootOptions("nowhere.invalid", "boot\\pxeboot.n12")));
         },
         true, VerdictKind::Failure, L"cannot be resolved", L"nowhere.invalid", L"boot\\pxeboot.n12", std::nullopt,
         L"The TFTP server name nowhere.invalid cannot be resolved"},
        {"not checked on request", [&](FakeProbeLink& l) { l.AddDhcpServer(kKea, Answers(kKea, kea)); }, false,
         VerdictKind::Warning, L"The file was not checked.", L"192.168.50.1", L"boot\\pxeboot.n12", std::nullopt,
         std::nullopt},
        {"servers disagree",
         [&](FakeProbeLink& l) {
             // The file of the DHCP server is the one that is checked and reported. The proxyDHCP
             // answer changes the verdict from Success to Warning even though that file is there.
             l.AddDhcpServer(kKea, Answers(kKea, kea));
             l.AddDhcpServer(kProxy, Answers(kProxy, ProxyAnswer(kProxy, "ipxe.efi")));
             l.SetTftp(kKea, "boot\\pxeboot.n12", {TftpBehaviour::OptionAck, 7});
         },
         true, VerdictKind::Warning, L"Servers disagree: 192.168.50.3 (proxyDHCP) offers ipxe.efi on 192.168.50.3.",
         L"192.168.50.1", L"boot\\pxeboot.n12", 7, std::nullopt},
        {"servers disagree and the file is missing: the failure wins",
         [&](FakeProbeLink& l) {
             l.AddDhcpServer(kKea, Answers(kKea, kea));
             l.AddDhcpServer(kProxy, Answers(kKea + 5, BootOptions("192.168.50.1", "other.0")));
             // With an empty message the error is the standard text alone, without empty brackets.
             l.SetTftp(kKea, "boot\\pxeboot.n12", {TftpBehaviour::Error, 0, 1, ""});
         },
         true, VerdictKind::Failure, L"Servers disagree: 192.168.50.6 offers other.0", L"192.168.50.1",
         L"boot\\pxeboot.n12", std::nullopt, L"File not found"},
        {"a proxyDHCP server answers without a boot file: a second source of boot files",
         [&](FakeProbeLink& l) {
             l.AddDhcpServer(kKea, Answers(kKea, kea));
             // The answer offers no file that could differ, yet its "PXEClient" marks it as
             // another source of boot files, and that is enough for a warning. The next row is the
             // counterpart.
             l.AddDhcpServer(kProxy, Answers(kProxy, ProxyAnswer(kProxy, "")));
             l.SetTftp(kKea, "boot\\pxeboot.n12", {TftpBehaviour::OptionAck, 7});
         },
         true, VerdictKind::Warning, L"Servers disagree: 192.168.50.3 also answers as proxyDHCP, without a boot file",
         L"192.168.50.1", L"boot\\pxeboot.n12", 7, std::nullopt},
        {"a plain DHCP server without PXE information is no disagreement",
         [&](FakeProbeLink& l) {
             l.AddDhcpServer(kKea, Answers(kKea, kea));
             // A default offer carries neither a boot file nor "PXEClient", so this server has no
             // say about booting and must not turn the success into a warning.
             l.AddDhcpServer(kProxy, Answers(kProxy, {}));
             l.SetTftp(kKea, "boot\\pxeboot.n12", {TftpBehaviour::OptionAck, 7});
         },
         true, VerdictKind::Success, L"The file is there (7 bytes).", L"192.168.50.1", L"boot\\pxeboot.n12", 7,
         std::nullopt},
        {"two DHCP servers that agree",
         [&](FakeProbeLink& l) {
             l.AddDhcpServer(kKea, Answers(kKea, kea));
             // Both name the same file on the same TFTP server. The remark names the first to
             // answer, and the second adds no disagreement.
             l.AddDhcpServer(kKea + 5, Answers(kKea + 5, kea));
             l.SetTftp(kKea, "boot\\pxeboot.n12", {TftpBehaviour::OptionAck, 7});
         },
         true, VerdictKind::Success, L"192.168.50.1 offers boot\\pxeboot.n12 on 192.168.50.1.", L"192.168.50.1",
         L"boot\\pxeboot.n12", 7, std::nullopt},
        {"the address from DHCP, the boot file from proxyDHCP",
         [](FakeProbeLink& l) {
             // The first server gives just an address and the second just a boot file. Together
             // they are enough to boot, so the verdict has to combine the two answers.
             l.AddDhcpServer(kKea, Answers(kKea, {}));
             l.AddDhcpServer(kProxy, Answers(kProxy, ProxyAnswer(kProxy, "ipxe.efi")));
             l.SetTftp(kProxy, "ipxe.efi", {TftpBehaviour::OptionAck, 1024});
         },
         true, VerdictKind::Success, L"192.168.50.3 offers ipxe.efi", L"192.168.50.3", L"ipxe.efi", 1024, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new link for each row, so that neither servers nor recorded datagrams carry over to
        // the next one.
        FakeProbeLink link;
        c.network(link);
        BootProbeRequest request = Request();
        request.checkTftp = c.checkTftp;
        const BootProbeReport report = RunBootProbe(link, request);
        ASSERT_EQ(report.code, 0);
        // Guards the index on the line after the next. As a failed ASSERT returns from the test,
        // the remaining rows are then not run.
        ASSERT_EQ(report.firmware.size(), 1u);
        const FirmwareVerdict& v = report.firmware[0];
        EXPECT_EQ(v.mode, BootMode::Legacy);
        EXPECT_EQ(v.kind, c.kind) << Tessaly::ToUtf8(v.remarks);
        EXPECT_TRUE(Contains(v.remarks, c.remarkPart)) << Tessaly::ToUtf8(v.remarks);
        EXPECT_EQ(v.tftpServer, c.tftpServer);
        EXPECT_EQ(v.bootFile, c.bootFile);
        EXPECT_EQ(v.fileSize, c.size);
        EXPECT_EQ(v.tftpError, c.tftpError);
        if (!c.checkTftp) {
            EXPECT_TRUE(link.tftpSent.empty());
        }
    }
}

/// A proxyDHCP answer without a boot file, with a PXE boot menu of one item (type 0x8000)
/// in option 43, as dnsmasq sends it for a pxe-service.
FakeProbeLink::DhcpServer ProxyWithMenu(std::uint32_t server) {
    return [server](const DhcpMessage& d) {
        // An answer with siaddr 0 and an empty file; the option set on the next line is all it
        // says about booting.
        DhcpMessage m = Offer(d, server, ProxyAnswer(0, ""));
        // The length is given explicitly because the item type 0x8000 contains a zero byte, where
        // a plain C string would end.
        m.options[Wire::kOptionVendorSpecific] = std::string("\x06\x01\x08\x09\x0f\x80\x00\x0cNetwork Boot\xff", 20);
        return std::optional<DhcpMessage>(m);
    };
}

/// A boot server's DHCPACK on port 4011 naming file, on the server itself (siaddr).
FakeProbeLink::DhcpServer BootServerAck(std::uint32_t server, std::string file) {
    // Offer does the common work, and the lines after it turn the result into an acknowledgement.
    // They have to follow the call, because Offer writes an address and message type 2.
    return [server, file](const DhcpMessage& request) {
        DhcpMessage m = Offer(request, server, NextServer(server, file));
        m.yiaddr = 0;
        // 5 is DHCPACK.
        m.options[Wire::kOptionMessageType] = std::string(1, '\x05');
        m.options[Wire::kOptionVendorClass] = "PXEClient";
        return std::optional<DhcpMessage>(m);
    };
}

// One row per way a hostile or odd network made the probe tell something untrue.
TEST(BootProbeTest, TellsTheTruthOnHostileAndOddNetworks) {
    constexpr std::uint32_t kRogue = 0xC0A83242;  // 192.168.50.66
    using namespace std::string_literals;
    // Holds references to the report and link of the current row, so a check must not keep it
    // beyond its own call.
    struct Outcome {
        const BootProbeReport& report;
        const FakeProbeLink& link;
        std::chrono::milliseconds took;
    };
    struct Case {
        const char* what;
        std::function<void(FakeProbeLink&)> network;
        VerdictKind kind;
        std::wstring remarkPart;
        // May be nullptr, for rows in which kind and remark say enough; the loop tests it before
        // the call.
        std::function<void(const Outcome&)> check;
    };
    // Builds an offer whose option 54 claims the given server, whoever sends it. The real sender
    // is the address passed to AddDhcpServer. Both offers name the same TFTP server, so they
    // differ in the file alone.
    auto copiesServerId = [](std::uint32_t claimed, std::string file) {
        return Answers(claimed, BootOptions("192.168.50.1", std::move(file)));
    };
    // For addresses that cannot belong to a TFTP server: no read request may go out, and the probe
    // may not wait for a reply. In the link's record sourcePort holds the port a datagram was sent
    // to, so comparing it with the TFTP port finds read requests.
    auto noAddressToTftp = [](const Outcome& o) {
        for (const auto& sent : o.link.tftpSent) EXPECT_NE(sent.sourcePort, Wire::kTftpServerPort);
        EXPECT_EQ(std::count(o.link.calls.begin(), o.link.calls.end(), "receive-tftp"), 0)
            << "said at once, without a TFTP wait";
    };
    const std::vector<Case> cases = {
        {"a name the DNS does not answer is given up at the run's deadline",
         [](FakeProbeLink& l) {
             l.AddDhcpServer(kKea, Answers(kKea, BootOptions("slow.tftp.test", "a.efi")));
             // Far longer than the limit of 2.6 s checked below (twice 300 ms plus 2 s), so a
             // probe that waited for the lookup to finish would fail the test.
             l.slowHosts["slow.tftp.test"] = 10s;
         },
         VerdictKind::Failure, L"the name slow.tftp.test could not be resolved in 0.3 s",
         [](const Outcome& o) {
             // Two timeouts and a margin for a busy machine; the lookup alone would take ten seconds.
             EXPECT_LT(o.took, 2 * 300ms + 2s) << "two timeouts at most";
             ASSERT_EQ(o.link.lookupDeadlines.size(), 1u);
         }},
        {"a rogue copying the server id answers second",
         [&](FakeProbeLink& l) {
             // The genuine server is added first and so answers first. The row after this one
             // swaps the two, and the remark has to follow the order of arrival.
             l.AddDhcpServer(kKea, copiesServerId(kKea, "good.efi"));
             l.AddDhcpServer(kRogue, copiesServerId(kKea, "evil.efi"));
             l.SetTftp(kKea, "good.efi", {TftpBehaviour::OptionAck, 5});
         },
         VerdictKind::Warning,
         L"Two senders claim the server id 192.168.50.1: 192.168.50.1 offers good.efi; 192.168.50.66 offers evil.efi.",
         [](const Outcome& o) {
             // Answers are told apart by sender as well as by server id. Matching on the id alone
             // would merge the two and hide the second sender.
             ASSERT_EQ(o.report.answers.size(), 2u);
             EXPECT_EQ(o.report.answers[1].sender, L"192.168.50.66");
             EXPECT_EQ(o.report.answers[1].serverId, L"192.168.50.1");
         }},
        {"a rogue copying the server id answers first",
         [&](FakeProbeLink& l) {
             l.AddDhcpServer(kRogue, copiesServerId(kKea, "evil.efi"));
             l.AddDhcpServer(kKea, copiesServerId(kKea, "good.efi"));
             // The probe follows the first answer, here the rogue's. That file exists, so the
             // warning can come only from the two senders with one id.
             l.SetTftp(kKea, "evil.efi", {TftpBehaviour::OptionAck, 5});
         },
         VerdictKind::Warning,
         L"Two senders claim the server id 192.168.50.1: 192.168.50.66 offers evil.efi; 192.168.50.1 offers good.efi.",
         nullptr},
        {"an offer without an address that is no proxyDHCP answer",
         [](FakeProbeLink& l) {
             OfferSpec spec = BootOptions("192.168.50.1", "a.efi");
             // BootOptions leaves pxeClient false, so with no address either this is neither a
             // usable lease nor a proxyDHCP answer. The file is made available below to show that
             // the failure does not come from TFTP.
             spec.yiaddr = 0;
             l.AddDhcpServer(kKea, Answers(kKea, spec));
             l.SetTftp(kKea, "a.efi", {TftpBehaviour::OptionAck, 5});
         },
         VerdictKind::Failure,
         L"192.168.50.1 offers no address (yiaddr 0.0.0.0) and is no proxyDHCP server: a client gets no address from "
         L"it.",
         [](const Outcome& o) { EXPECT_TRUE(o.report.firmware[0].bootFile.empty()); }},
        {"a proxyDHCP server names its boot file only on port 4011",
         [](FakeProbeLink& l) {
             // Takes the whole path: an address from the first server, a menu without a file from
             // the second, a request to port 4011, an acknowledgement that names the file, and
             // then the TFTP check.
             l.AddDhcpServer(kKea, Answers(kKea, {}));
             l.AddDhcpServer(kProxy, ProxyWithMenu(kProxy));
             l.AddBootServer(kProxy, BootServerAck(kProxy, "ipxe.efi"));
             l.SetTftp(kProxy, "ipxe.efi", {TftpBehaviour::OptionAck, 1024});
         },
         VerdictKind::Success, L"192.168.50.3 offers ipxe.efi on 192.168.50.3 (its answer on port 4011).",
         [](const Outcome& o) {
             EXPECT_EQ(o.report.firmware[0].fileSize, 1024u);
             ASSERT_EQ(o.link.bootRequests.size(), 1u);
             const DhcpMessage& request = o.link.bootRequests[0];
             EXPECT_EQ(request.MessageType(), static_cast<std::uint8_t>(Wire::DhcpMessageType::Request));
             // The request carries the interface's own address as the client's, unlike a DISCOVER
             // from a client that has none yet.
             EXPECT_EQ(request.ciaddr, o.link.interface.address);
             // Same transaction as the DISCOVER, which lets the acknowledgement be matched to this
             // boot mode.
             EXPECT_EQ(request.xid, o.link.discovers[0].xid);
             // Tag 0x47, length 4, the type 0x8000 taken from the menu, two bytes for layer 0 and
             // the end mark 0xFF. The s suffix keeps the zero bytes in the expected string.
             EXPECT_EQ(request.Option(Wire::kOptionVendorSpecific), "\x47\x04\x80\x00\x00\x00\xff"s)
                 << "the menu's first item, layer 0";
             // The options that describe the client have to be the same as in the DISCOVER, so
             // that the boot server chooses for the same machine and architecture.
             for (auto code : {Wire::kOptionParameterList, Wire::kOptionVendorClass, Wire::kOptionClientArchitecture,
                               Wire::kOptionNetworkInterfaceId, Wire::kOptionClientGuid})
                 EXPECT_EQ(request.Option(code), o.link.discovers[0].Option(code)) << int(code);
         }},
        {"a proxyDHCP server that does not answer on port 4011",
         [](FakeProbeLink& l) {
             l.AddDhcpServer(kKea, Answers(kKea, {}));
             // No boot server is added, so the request to port 4011 stays unanswered.
             l.AddDhcpServer(kProxy, ProxyWithMenu(kProxy));
         },
         VerdictKind::Failure,
         L"2 servers answered but none offered a boot file. The proxyDHCP server 192.168.50.3 did not answer on port "
         L"4011 within 300 ms.",
         [](const Outcome& o) {
             EXPECT_EQ(std::count_if(o.link.tftpSent.begin(), o.link.tftpSent.end(),
                                     [](const auto& d) { return d.sourcePort == Wire::kPxeBootServerPort; }),
                       1)
                 << "asked within the DHCP wait: no second wait for it";
         }},
        {"a TFTP error without its terminating NUL",
         [](FakeProbeLink& l) {
             l.AddDhcpServer(kKea, Answers(kKea, BootOptions("192.168.50.1", "a.efi")));
             // Opcode 5 and error code 1, each in two bytes, then text that runs to the end of the
             // datagram. The parser has to stop at the datagram's length, since there is no NUL to
             // find. The s suffix keeps the leading zero byte in the literal.
             l.SetTftp(kKea, "a.efi", {TftpBehaviour::Raw, 0, 0, "\0\5\0\1no such file"s});
         },
         VerdictKind::Failure, L"File not found (no such file)", nullptr},
        {"a TFTP error of four bytes",
         [](FakeProbeLink& l) {
             l.AddDhcpServer(kKea, Answers(kKea, BootOptions("192.168.50.1", "a.efi")));
             // Opcode and code with nothing after them. The error still counts, and the remark
             // falls back to the standard text without brackets.
             l.SetTftp(kKea, "a.efi", {TftpBehaviour::Raw, 0, 0, "\0\5\0\1"s});
         },
         VerdictKind::Failure, L"cannot give the file: File not found.", nullptr},
        {"a flood of offers from distinct server ids",
         [](FakeProbeLink& l) {
             for (std::uint32_t i = 0; i < 1000; ++i)
                 l.AddDhcpServer(0x0A000000 + i, Answers(0x0A000000 + i, BootOptions("10.0.0.1", "flood.efi")));
         },
         VerdictKind::Failure, L"",
         [](const Outcome& o) {
             // The list stops at the limit while the rest are still counted, so the two numbers
             // add up to 1000.
             EXPECT_EQ(o.report.answers.size(), kMaxAnswersPerMode);
             EXPECT_EQ(o.report.answersNotShown, 1000 - kMaxAnswersPerMode);
         }},
        {"a tab after the TFTP server's address in option 66",
         [](FakeProbeLink& l) {
             // 0xC0A84D01 is 192.168.77.1. The address has to be used without the tab, while the
             // list of answers shows the tab in escaped form.
             l.AddDhcpServer(0xC0A84D01, Answers(0xC0A84D01, BootOptions("192.168.77.1\t", "a.efi")));
             l.SetTftp(0xC0A84D01, "a.efi", {TftpBehaviour::OptionAck, 5});
         },
         VerdictKind::Success, L"The file is there (5 bytes).",
         [](const Outcome& o) {
             EXPECT_TRUE(o.link.lookedUp.empty()) << "an address needs no lookup";
             EXPECT_EQ(o.report.firmware[0].tftpServer, L"192.168.77.1");
             EXPECT_EQ(o.report.answers[0].option66, L"192.168.77.1\\x09") << "shown as sent";
         }},
        {"a host name in option 66 with a NUL and blanks after it",
         [](FakeProbeLink& l) {
             l.hosts["tftp.lan"] = kKea;
             l.AddDhcpServer(kKea, Answers(kKea, BootOptions("tftp.lan \0"s, "a.efi")));
             l.SetTftp(kKea, "a.efi", {TftpBehaviour::OptionAck, 5});
         },
         VerdictKind::Success, L"The file is there (5 bytes).",
         [](const Outcome& o) { EXPECT_EQ(o.link.lookedUp, std::vector<std::string>{"tftp.lan"}); }},
        {"a right-to-left override in the file name",
         [](FakeProbeLink& l) {
             // Such characters can make a name look different from what it is, here by reversing
             // the order in which the letters are shown. The report spells them out as escapes,
             // while the TFTP file is registered under the raw name and so must be asked for by
             // that.
             l.AddDhcpServer(kKea, Answers(kKea, BootOptions("192.168.50.1", "boot\u202Eife.exe\u2066\u2028")));
             l.SetTftp(kKea, "boot\u202Eife.exe\u2066\u2028", {TftpBehaviour::OptionAck, 5});
         },
         VerdictKind::Success, L"offers boot\\u202eife.exe\\u2066\\u2028 on",
         [](const Outcome& o) {
             EXPECT_EQ(o.report.firmware[0].bootFile, L"boot\\u202eife.exe\\u2066\\u2028");
             EXPECT_EQ(o.report.answers[0].option67, L"boot\\u202eife.exe\\u2066\\u2028");
         }},
        {"option 54 of 0.0.0.0: the sender names the server",
         [](FakeProbeLink& l) {
             l.AddDhcpServer(kKea, Answers(0, BootOptions("192.168.50.1", "a.efi")));
             l.SetTftp(kKea, "a.efi", {TftpBehaviour::OptionAck, 5});
         },
         VerdictKind::Success, L"192.168.50.1 offers a.efi", nullptr},
        {"neither option 54 nor a source address",
         [](FakeProbeLink& l) {
             l.AddDhcpServer(0, [](const DhcpMessage& d) {
                 DhcpMessage m = Offer(d, 0, BootOptions("192.168.50.1", "a.efi"));
                 m.options.erase(Wire::kOptionServerId);
                 return std::optional<DhcpMessage>(m);
             });
             l.SetTftp(kKea, "a.efi", {TftpBehaviour::OptionAck, 5});
         },
         VerdictKind::Success, L"0.0.0.0 offers a.efi", nullptr},
        {"a size of 0 from tsize",
         [](FakeProbeLink& l) {
             l.AddDhcpServer(kKea, Answers(kKea, BootOptions("192.168.50.1", "a.efi")));
             // A stated size of 0 is a known size and a failure. It must not be taken for the case
             // in which the server gives no size.
             l.SetTftp(kKea, "a.efi", {TftpBehaviour::OptionAck, 0});
         },
         VerdictKind::Failure, L"The file is empty (0 bytes): a client cannot boot from it.", nullptr},
        {"an empty first data block",
         [](FakeProbeLink& l) {
             l.AddDhcpServer(kKea, Answers(kKea, BootOptions("192.168.50.1", "a.efi")));
             // A block of 0 bytes is shorter than 512, so it is also the last one, and the file is
             // known to be empty.
             l.SetTftp(kKea, "a.efi", {TftpBehaviour::DataOnly, 0});
         },
         VerdictKind::Failure, L"The file is empty (0 bytes)", nullptr},
        {"an empty option acknowledgement",
         [](FakeProbeLink& l) {
             l.AddDhcpServer(kKea, Answers(kKea, BootOptions("192.168.50.1", "a.efi")));
             // Different from an acknowledgement that merely lacks the size, which the first table
             // counts as a success.
             l.SetTftp(kKea, "a.efi", {TftpBehaviour::EmptyOptionAck});
         },
         VerdictKind::Warning, L"acknowledged none of the options asked", nullptr},
        {"the broadcast address as TFTP server",
         [](FakeProbeLink& l) { l.AddDhcpServer(kKea, Answers(kKea, BootOptions("255.255.255.255", "a.efi"))); },
         VerdictKind::Failure, L"the address 255.255.255.255 is the broadcast address", noAddressToTftp},
        {"a loopback address as TFTP server",
         [](FakeProbeLink& l) { l.AddDhcpServer(kKea, Answers(kKea, BootOptions("127.0.0.1", "a.efi"))); },
         VerdictKind::Failure, L"the address 127.0.0.1 is a loopback address", noAddressToTftp},
        {"a read request the link cannot send",
         [](FakeProbeLink& l) {
             l.AddDhcpServer(kKea, Answers(kKea, BootOptions("192.168.50.1", "a.efi")));
             // Fails the TFTP send alone; the DISCOVER still goes out, so the report's own code
             // stays 0. The constant's value, 1231, is the code quoted in the remark.
             l.tftpSendCode = Platform::kErrorNetworkUnreachable;
         },
         VerdictKind::Failure, L"The read request could not be sent to 192.168.50.1 (code 1231)",
         [](const Outcome& o) {
             EXPECT_EQ(std::count(o.link.calls.begin(), o.link.calls.end(), "receive-tftp"), 0)
                 << "said at once, without a TFTP wait";
         }},
        {"0.0.0.0 as TFTP server",
         [](FakeProbeLink& l) { l.AddDhcpServer(kKea, Answers(kKea, BootOptions("0.0.0.0", "a.efi"))); },
         VerdictKind::Failure, L"the address 0.0.0.0 is the unspecified address", noAddressToTftp},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeProbeLink link;
        c.network(link);
        // A steady clock, so that an adjustment of the system time cannot distort the measurement.
        // Building the link is left out of it.
        const auto start = std::chrono::steady_clock::now();
        const BootProbeReport report = RunBootProbe(link, Request());
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        ASSERT_EQ(report.code, 0);
        ASSERT_EQ(report.firmware.size(), 1u);
        const FirmwareVerdict& v = report.firmware[0];
        EXPECT_EQ(v.kind, c.kind) << Tessaly::ToUtf8(v.remarks);
        EXPECT_TRUE(Contains(v.remarks, c.remarkPart)) << Tessaly::ToUtf8(v.remarks);
        if (c.check) c.check({report, link, took});
    }
}

// Probes several modes in one run. Every DISCOVER has to be sent before the first wait, so the
// modes share that wait, and the transaction id then assigns each answer to its mode.
TEST(BootProbeTest, SendsAllDiscoversFirstAndMatchesAnswersByTransaction) {
    FakeProbeLink link;
    // One server answers each architecture with its own file; noise arrives first.
    link.AddDhcpServer(kKea, [](const DhcpMessage& d) {
        // The architecture becomes part of the file name, so an answer assigned to the wrong mode
        // shows up as a wrong file.
        const std::uint16_t arch = Architecture(d);
        return std::optional<DhcpMessage>(Offer(d, kKea, BootOptions("192.168.50.1", "file-" + std::to_string(arch))));
    });
    DhcpMessage stranger;
    stranger.op = 2;
    // An id that was not taken from any DISCOVER. The message is otherwise well formed, so this
    // field is what marks it as foreign.
    stranger.xid = 0x1234;
    stranger.options[Wire::kOptionMessageType] = "\x02";
    stranger.options[Wire::kOptionBootFile] = "stranger";
    // Both are queued before the probe starts and so are read before any real answer. Three bytes
    // are too few for a DHCP message and test that garbage is skipped without ending the wait.
    link.InjectDhcp(kProxy, Wire::BuildDhcpMessage(stranger));
    link.InjectDhcp(kProxy, {1, 2, 3});
    link.interface.address = 0;  // no TFTP: this test is about DHCP
    // Legacy appears twice, leaving three distinct modes. The results are expected in the order of
    // first mention.
    BootProbeRequest request = Request({BootMode::UefiX64, BootMode::Legacy, BootMode::UefiX86, BootMode::Legacy});

    const BootProbeReport report = RunBootProbe(link, request);

    ASSERT_GE(link.calls.size(), 5u);
    EXPECT_EQ((std::vector<std::string>(link.calls.begin(), link.calls.begin() + 5)),
              (std::vector<std::string>{"open", "broadcast", "broadcast", "broadcast", "receive"}))
        << "a repeated mode is probed once, and every DISCOVER leaves before the first wait";
    EXPECT_EQ(link.calls.back(), "close");
    ASSERT_EQ(link.discovers.size(), 3u);
    // Equal ids would make it impossible to tell which architecture an answer belongs to.
    EXPECT_NE(link.discovers[0].xid, link.discovers[1].xid);
    EXPECT_NE(link.discovers[1].xid, link.discovers[2].xid);
    // The number after "Arch:" is the architecture with five digits; 7 matches the "file-7"
    // expected for this mode below.
    EXPECT_EQ(link.discovers[0].Option(Wire::kOptionVendorClass), "PXEClient:Arch:00007:UNDI:002001");
    EXPECT_EQ(link.discovers[0].Option(Wire::kOptionClientGuid), link.discovers[2].Option(Wire::kOptionClientGuid))
        << "one machine, one GUID";
    EXPECT_EQ(link.discovers[0].chaddr, link.interface.mac);

    ASSERT_EQ(report.firmware.size(), 3u);
    const std::vector<std::pair<BootMode, std::wstring>> expected = {
        {BootMode::UefiX64, L"file-7"}, {BootMode::Legacy, L"file-0"}, {BootMode::UefiX86, L"file-6"}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(report.firmware[i].mode, expected[i].first);
        EXPECT_EQ(report.firmware[i].bootFile, expected[i].second);
        EXPECT_EQ(report.firmware[i].kind, VerdictKind::Warning) << "no address on the interface: not checked";
    }
    ASSERT_EQ(report.answers.size(), 3u) << "the stranger's answer and the garbage are not ours";
    for (const auto& a : report.answers) {
        EXPECT_EQ(a.serverId, L"192.168.50.1");
        EXPECT_FALSE(a.proxy);
        EXPECT_EQ(a.yiaddr, L"192.168.50.100");
        EXPECT_EQ(a.option66, L"192.168.50.1");
    }
}

// A MAC address given in the request replaces the interface's own in the DISCOVER, and answers are
// then matched against the given one.
TEST(BootProbeTest, GivenMacIsTheClientsAndAnswersForOthersAreIgnored) {
    FakeProbeLink link;
    const Wire::MacAddress given{0x52, 0x54, 0, 0x12, 0x34, 0x56};
    link.AddDhcpServer(kKea, Answers(kKea, BootOptions("192.168.50.1", "a")));
    link.AddDhcpServer(kProxy, [](const DhcpMessage& d) {  // answers some other client's hardware address
        DhcpMessage m = Offer(d, kProxy, BootOptions("192.168.50.3", "b"));
        // Flips the lowest bit of the last byte, 0x56 to 0x57. The transaction id still matches,
        // so the hardware address alone shows that the answer is for another client.
        m.chaddr[5] ^= 1;
        return std::optional<DhcpMessage>(m);
    });
    link.SetTftp(kKea, "a", {TftpBehaviour::OptionAck, 1});
    BootProbeRequest request = Request();
    request.mac = given;
    const BootProbeReport report = RunBootProbe(link, request);
    ASSERT_EQ(link.discovers.size(), 1u);
    EXPECT_EQ(link.discovers[0].chaddr, given);
    ASSERT_EQ(report.answers.size(), 1u);
    EXPECT_EQ(report.answers[0].serverId, L"192.168.50.1");
    EXPECT_EQ(report.firmware[0].kind, VerdictKind::Success);
}

// Three modes with two distinct files. Two transfers are enough, and the modes with the same file
// share the result. Each transfer is ended with an error packet once the first reply has told what
// the probe needs.
TEST(BootProbeTest, EndsEachTransferAtTheServersTransferPortAndTrustsOnlyTheServerAsked) {
    FakeProbeLink link;
    link.AddDhcpServer(kKea, [](const DhcpMessage& d) {
        // Architecture 0 is Legacy; both UEFI modes get the same file.
        return std::optional<DhcpMessage>(
            Offer(d, kKea, BootOptions("192.168.50.1", Architecture(d) == 0 ? "bios" : "efi")));
    });
    link.SetTftp(kKea, "bios", {TftpBehaviour::OptionAck, 11});
    link.SetTftp(kKea, "efi", {TftpBehaviour::OptionAck, 22});
    // Before any real answer: a forged "file not found" from another host on the first channel.
    link.tftpQueue.push_back({0, kProxy, 40000, Wire::BuildTftpError(1, "forged")});

    const BootProbeReport report =
        RunBootProbe(link, Request({BootMode::Legacy, BootMode::UefiX86, BootMode::UefiX64}));

    ASSERT_EQ(report.firmware.size(), 3u);
    EXPECT_EQ(report.firmware[0].fileSize, 11u);
    EXPECT_EQ(report.firmware[1].fileSize, 22u);
    EXPECT_EQ(report.firmware[2].fileSize, 22u);
    for (const auto& v : report.firmware) EXPECT_EQ(v.kind, VerdictKind::Success) << Tessaly::ToUtf8(v.remarks);
    // Counts the datagrams sent to the TFTP port itself, which are the read requests; the closing
    // errors go to the transfer ports and are checked below.
    const auto requests = std::count_if(link.tftpSent.begin(), link.tftpSent.end(),
                                        [](const auto& d) { return d.sourcePort == Wire::kTftpServerPort; });
    EXPECT_EQ(requests, 2) << "one read request per distinct server and file";
    const auto ends = link.SentToTransfers();
    ASSERT_EQ(ends.size(), 2u);
    for (const auto& end : ends) {
        EXPECT_EQ(end.sourcePort, 40000 + end.channel) << "the error goes to the transfer's port, not 69";
        Wire::TftpPacket packet;
        ASSERT_TRUE(Wire::ParseTftpPacket(end.payload.data(), end.payload.size(), packet));
        EXPECT_EQ(packet.opcode, Wire::TftpOpcode::Error);
        EXPECT_EQ(packet.errorCode, Wire::kTftpOptionRefused);
    }
    // The read request asks for the size and an Ethernet-sized block.
    const auto& rrq = link.tftpSent.front().payload;
    const std::string text(rrq.begin(), rrq.end());
    using namespace std::string_literals;
    // The literal is split because digits straight after \0 would be read as part of the octal
    // escape: "\01468" would begin with the single character \014. The value 1468 plus 4 bytes of
    // TFTP, 8 of UDP and 20 of IPv4 header makes 1500.
    EXPECT_NE(text.find("octet\0tsize\0"s
                        "0\0blksize\0"s
                        "1468\0"s),
              std::string::npos);
}

TEST(BootProbeTest, ShowsControlCharactersFromTheNetworkEscapedButAsksForTheFileAsOffered) {
    FakeProbeLink link;
    // C2 9B is the UTF-8 form of U+009B. The report shows it as \x9b, so escaping works on decoded
    // characters and not on the raw bytes.
    const std::string file = "boot\x1b]0;owned\x07\xc2\x9b.efi";  // a terminal title change and a C1 CSI
    link.AddDhcpServer(kKea, Answers(kKea, BootOptions("192.168.50.1", file)));
    // Registered under the raw name. The carriage return in the message tests that the server's
    // error text is escaped as well.
    link.SetTftp(kKea, file, {TftpBehaviour::Error, 0, 2, "no\rway"});
    const BootProbeReport report = RunBootProbe(link, Request());
    ASSERT_EQ(report.firmware.size(), 1u);
    const FirmwareVerdict& v = report.firmware[0];
    EXPECT_EQ(v.bootFile, L"boot\\x1b]0;owned\\x07\\x9b.efi");
    EXPECT_EQ(v.tftpError, L"Access violation (no\\x0dway)");
    EXPECT_EQ(report.answers.at(0).option67, v.bootFile);
    // Covers the control characters below 0x20, DEL at 0x7F and the range 0x80 to 0x9F. None may
    // remain in a text meant for display.
    for (const auto* text : {&v.remarks, &v.bootFile, &report.answers[0].option67})
        EXPECT_EQ(
            std::count_if(text->begin(), text->end(), [](wchar_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }),
            0);
    // Guards the call to front() on the next line.
    ASSERT_FALSE(link.tftpSent.empty());
    const auto& rrq = link.tftpSent.front().payload;
    // The file name begins after the two opcode bytes. Escaping must affect the report alone:
    // asking for the escaped name would test a file that no client requests.
    EXPECT_EQ(std::string(rrq.begin() + 2, rrq.begin() + 2 + static_cast<std::ptrdiff_t>(file.size())), file)
        << "the TFTP server is asked for the bytes the client would send";
}

TEST(BootProbeTest, AsksAgainWhenTheFirstDiscoverGetsNoAnswer) {
    FakeProbeLink link;
    int seen = 0;
    // Returning nullopt means silence. The counter lives in the test and is captured by reference,
    // so it keeps its value from one DISCOVER to the next.
    link.AddDhcpServer(kKea, [&seen](const DhcpMessage& d) {
        return ++seen == 1 ? std::nullopt
                           : std::optional<DhcpMessage>(Offer(d, kKea, BootOptions("192.168.50.1", "a")));
    });
    link.SetTftp(kKea, "a", {TftpBehaviour::OptionAck, 1});
    BootProbeRequest request = Request();
    // Longer than the usual 300 ms, to leave time for a second DISCOVER within the wait.
    request.timeout = 2500ms;
    const BootProbeReport report = RunBootProbe(link, request);
    // A lower bound, because the number of repeats in 2.5 s depends on the probe's timing.
    EXPECT_GE(link.discovers.size(), 2u);
    EXPECT_EQ(link.discovers.front().xid, link.discovers.back().xid) << "a repeat is the same transaction";
    ASSERT_EQ(report.answers.size(), 1u) << "repeated answers of one server are kept once";
    EXPECT_EQ(report.firmware[0].kind, VerdictKind::Success);
}

// Both failures concern the link itself. They end the run with the link's code and an empty
// report, and no verdict blames the network.
TEST(BootProbeTest, ALinkThatCannotBeOpenedOrCannotSendEndsTheProbe) {
    for (const bool failOpen : {true, false}) {
        SCOPED_TRACE(failOpen ? "open" : "send");
        FakeProbeLink link;
        (failOpen ? link.openCode : link.sendCode) =
            failOpen ? Platform::kErrorAccessDenied : Platform::kErrorNetworkUnreachable;
        const BootProbeReport report = RunBootProbe(link, Request());
        EXPECT_EQ(report.code, failOpen ? Platform::kErrorAccessDenied : Platform::kErrorNetworkUnreachable);
        EXPECT_TRUE(report.firmware.empty());
        EXPECT_TRUE(report.answers.empty());
        EXPECT_TRUE(link.discovers.empty());
        EXPECT_EQ(link.openedName, L"c0");
        EXPECT_EQ(std::count(link.calls.begin(), link.calls.end(), "receive"), 0) << "no wait for answers";
    }
}

}  // namespace

// A stop from another thread ends the probe at once, in the wait for offers and in the wait
// for the TFTP server: the answers seen so far are kept, nothing is judged.
TEST(BootProbeTest, StopEndsTheProbeAtOnceInEitherWait) {
    // The delays decide which wait the stop hits. In the first row 300 ms falls well inside the 30
    // s wait for offers. In the second the wait for offers is over after 2 s, so a stop at 2.5 s
    // falls into the TFTP wait that follows.
    const struct {
        const char* what;
        std::chrono::milliseconds timeout;
        std::chrono::milliseconds stopAfter;
    } cases[] = {{"waiting for offers", 30s, 300ms}, {"waiting for the TFTP server", 2s, 2500ms}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeProbeLink link;
        link.AddDhcpServer(kKea, Answers(kKea, BootOptions("192.168.50.1", "boot.efi")));  // a silent TFTP server
        BootProbeRequest request = Request();
        request.timeout = c.timeout;
        std::stop_source stop;
        const auto start = std::chrono::steady_clock::now();
        // Uses the row and the stop source by reference, so it has to be joined before either goes
        // out of scope.
        std::thread stopper([&] {
            std::this_thread::sleep_for(c.stopAfter);
            stop.request_stop();
        });
        const BootProbeReport report = RunBootProbe(link, request, stop.get_token());
        // Taken before the join, so that it measures the probe and not the end of the helper
        // thread.
        const auto took = std::chrono::steady_clock::now() - start;
        // Comes before the first ASSERT: a failed one returns from the test, and destroying a
        // thread that was not joined terminates the program.
        stopper.join();
        EXPECT_EQ(report.code, Platform::kErrorCancelled);
        EXPECT_TRUE(report.firmware.empty()) << "a stopped probe judges nothing";
        ASSERT_EQ(report.answers.size(), 1u) << "the offer that came is kept";
        EXPECT_EQ(report.answers[0].option67, L"boot.efi");
        // For the first row the limit is 1.8 s, against a timeout of 30 s.
        EXPECT_LT(took, c.stopAfter + 1500ms) << "the wait ends with the stop, not with its timeout";
        EXPECT_EQ(link.calls.back(), "close");
        const bool askedTftp = std::count(link.calls.begin(), link.calls.end(), "receive-tftp") > 0;
        // Confirms that the stop fell into the intended wait: 2 s is less than 2.5 s, so TFTP was
        // being waited for, while 30 s is not less than 300 ms, so it was not.
        EXPECT_EQ(askedTftp, c.timeout < c.stopAfter);
    }
}
