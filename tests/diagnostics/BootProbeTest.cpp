// What the probe concludes from the answers on the link, against a stand-in link.
#include "diagnostics/BootProbe.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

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

std::uint16_t Architecture(const DhcpMessage& discover) {
    const std::string a = discover.Option(Wire::kOptionClientArchitecture);
    return a.size() == 2
               ? static_cast<std::uint16_t>((static_cast<unsigned char>(a[0]) << 8) | static_cast<unsigned char>(a[1]))
               : 0xFFFF;
}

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
    spec.yiaddr = 0;
    spec.pxeClient = true;
    return spec;
}

DhcpMessage Offer(const DhcpMessage& discover, std::uint32_t server, const OfferSpec& spec) {
    DhcpMessage m;
    m.op = 2;
    m.xid = discover.xid;
    m.chaddr = discover.chaddr;
    m.yiaddr = spec.yiaddr;
    m.siaddr = spec.siaddr;
    m.file = spec.file;
    m.options[Wire::kOptionMessageType] = std::string(1, '\x02');
    m.options[Wire::kOptionServerId] = {static_cast<char>(server >> 24), static_cast<char>(server >> 16),
                                        static_cast<char>(server >> 8), static_cast<char>(server)};
    if (!spec.option66.empty()) m.options[Wire::kOptionTftpServer] = spec.option66;
    if (!spec.option67.empty()) m.options[Wire::kOptionBootFile] = spec.option67;
    if (spec.pxeClient) m.options[Wire::kOptionVendorClass] = "PXEClient";
    return m;
}

/// A server that answers every architecture with the same offer.
FakeProbeLink::DhcpServer Answers(std::uint32_t server, OfferSpec spec) {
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

TEST(BootProbeTest, VerdictPerSituation) {
    const OfferSpec kea = BootOptions("192.168.50.1", "boot\\pxeboot.n12");
    struct Case {
        const char* what;
        std::function<void(FakeProbeLink&)> network;
        bool checkTftp;
        VerdictKind kind;
        std::wstring remarkPart;
        std::wstring tftpServer;
        std::wstring bootFile;
        std::optional<std::uint64_t> size;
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
             without.siaddr = 0;
             l.AddDhcpServer(kKea, Answers(kKea, without));
             l.SetTftp(kKea, "boot\\pxeboot.n12", {TftpBehaviour::OptionAck, 7});
         },
         true, VerdictKind::Warning,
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
         true, VerdictKind::Warning,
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
             l.SetTftp(kKea, "boot\\pxeboot.n12", {TftpBehaviour::OptionAckWithoutSize});
         },
         true, VerdictKind::Success, L"did not tell its size", L"192.168.50.1", L"boot\\pxeboot.n12", std::nullopt,
         std::nullopt},
        {"a server without options sends a short first block: that is the whole file",
         [&](FakeProbeLink& l) {
             l.AddDhcpServer(kKea, Answers(kKea, kea));
             l.SetTftp(kKea, "boot\\pxeboot.n12", {TftpBehaviour::DataOnly, 100});
         },
         true, VerdictKind::Success, L"(100 bytes)", L"192.168.50.1", L"boot\\pxeboot.n12", 100, std::nullopt},
        {"a server without options sends a full first block: size unknown",
         [&](FakeProbeLink& l) {
             l.AddDhcpServer(kKea, Answers(kKea, kea));
             l.SetTftp(kKea, "boot\\pxeboot.n12", {TftpBehaviour::DataOnly, 512});
         },
         true, VerdictKind::Success, L"did not tell its size", L"192.168.50.1", L"boot\\pxeboot.n12", std::nullopt,
         std::nullopt},
        {"file not found",
         [&](FakeProbeLink& l) {
             l.AddDhcpServer(kKea, Answers(kKea, kea));
             l.SetTftp(kKea, "boot\\pxeboot.n12", {TftpBehaviour::Error, 0, 1, "file boot/pxeboot.n12 not found"});
         },
         true, VerdictKind::Failure, L"cannot give the file", L"192.168.50.1", L"boot\\pxeboot.n12", std::nullopt,
         L"File not found (file boot/pxeboot.n12 not found)"},
        {"access violation with the standard text only",
         [&](FakeProbeLink& l) {
             l.AddDhcpServer(kKea, Answers(kKea, kea));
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
             l.SetTftp(kKea, "boot\\pxeboot.n12", {TftpBehaviour::Error, 0, 1, ""});
         },
         true, VerdictKind::Failure, L"Servers disagree: 192.168.50.6 offers other.0", L"192.168.50.1",
         L"boot\\pxeboot.n12", std::nullopt, L"File not found"},
        {"a proxyDHCP server answers without a boot file: a second source of boot files",
         [&](FakeProbeLink& l) {
             l.AddDhcpServer(kKea, Answers(kKea, kea));
             l.AddDhcpServer(kProxy, Answers(kProxy, ProxyAnswer(kProxy, "")));
             l.SetTftp(kKea, "boot\\pxeboot.n12", {TftpBehaviour::OptionAck, 7});
         },
         true, VerdictKind::Warning, L"Servers disagree: 192.168.50.3 also answers as proxyDHCP, without a boot file",
         L"192.168.50.1", L"boot\\pxeboot.n12", 7, std::nullopt},
        {"a plain DHCP server without PXE information is no disagreement",
         [&](FakeProbeLink& l) {
             l.AddDhcpServer(kKea, Answers(kKea, kea));
             l.AddDhcpServer(kProxy, Answers(kProxy, {}));
             l.SetTftp(kKea, "boot\\pxeboot.n12", {TftpBehaviour::OptionAck, 7});
         },
         true, VerdictKind::Success, L"The file is there (7 bytes).", L"192.168.50.1", L"boot\\pxeboot.n12", 7,
         std::nullopt},
        {"two DHCP servers that agree",
         [&](FakeProbeLink& l) {
             l.AddDhcpServer(kKea, Answers(kKea, kea));
             l.AddDhcpServer(kKea + 5, Answers(kKea + 5, kea));
             l.SetTftp(kKea, "boot\\pxeboot.n12", {TftpBehaviour::OptionAck, 7});
         },
         true, VerdictKind::Success, L"192.168.50.1 offers boot\\pxeboot.n12 on 192.168.50.1.", L"192.168.50.1",
         L"boot\\pxeboot.n12", 7, std::nullopt},
        {"the address from DHCP, the boot file from proxyDHCP",
         [](FakeProbeLink& l) {
             l.AddDhcpServer(kKea, Answers(kKea, {}));
             l.AddDhcpServer(kProxy, Answers(kProxy, ProxyAnswer(kProxy, "ipxe.efi")));
             l.SetTftp(kProxy, "ipxe.efi", {TftpBehaviour::OptionAck, 1024});
         },
         true, VerdictKind::Success, L"192.168.50.3 offers ipxe.efi", L"192.168.50.3", L"ipxe.efi", 1024, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeProbeLink link;
        c.network(link);
        BootProbeRequest request = Request();
        request.checkTftp = c.checkTftp;
        const BootProbeReport report = RunBootProbe(link, request);
        ASSERT_EQ(report.code, 0);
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

TEST(BootProbeTest, SendsAllDiscoversFirstAndMatchesAnswersByTransaction) {
    FakeProbeLink link;
    // One server answers each architecture with its own file; noise arrives first.
    link.AddDhcpServer(kKea, [](const DhcpMessage& d) {
        const std::uint16_t arch = Architecture(d);
        return std::optional<DhcpMessage>(Offer(d, kKea, BootOptions("192.168.50.1", "file-" + std::to_string(arch))));
    });
    DhcpMessage stranger;
    stranger.op = 2;
    stranger.xid = 0x1234;
    stranger.options[Wire::kOptionMessageType] = "\x02";
    stranger.options[Wire::kOptionBootFile] = "stranger";
    link.InjectDhcp(kProxy, Wire::BuildDhcpMessage(stranger));
    link.InjectDhcp(kProxy, {1, 2, 3});
    link.interface.address = 0;  // no TFTP: this test is about DHCP
    BootProbeRequest request = Request({BootMode::UefiX64, BootMode::Legacy, BootMode::UefiX86, BootMode::Legacy});

    const BootProbeReport report = RunBootProbe(link, request);

    ASSERT_GE(link.calls.size(), 5u);
    EXPECT_EQ((std::vector<std::string>(link.calls.begin(), link.calls.begin() + 5)),
              (std::vector<std::string>{"open", "broadcast", "broadcast", "broadcast", "receive"}))
        << "a repeated mode is probed once, and every DISCOVER leaves before the first wait";
    EXPECT_EQ(link.calls.back(), "close");
    ASSERT_EQ(link.discovers.size(), 3u);
    EXPECT_NE(link.discovers[0].xid, link.discovers[1].xid);
    EXPECT_NE(link.discovers[1].xid, link.discovers[2].xid);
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

TEST(BootProbeTest, GivenMacIsTheClientsAndAnswersForOthersAreIgnored) {
    FakeProbeLink link;
    const Wire::MacAddress given{0x52, 0x54, 0, 0x12, 0x34, 0x56};
    link.AddDhcpServer(kKea, Answers(kKea, BootOptions("192.168.50.1", "a")));
    link.AddDhcpServer(kProxy, [](const DhcpMessage& d) {  // answers some other client's hardware address
        DhcpMessage m = Offer(d, kProxy, BootOptions("192.168.50.3", "b"));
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

TEST(BootProbeTest, EndsEachTransferAtTheServersTransferPortAndTrustsOnlyTheServerAsked) {
    FakeProbeLink link;
    link.AddDhcpServer(kKea, [](const DhcpMessage& d) {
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
    EXPECT_NE(text.find("octet\0tsize\0"s
                        "0\0blksize\0"s
                        "1468\0"s),
              std::string::npos);
}

TEST(BootProbeTest, ShowsControlCharactersFromTheNetworkEscapedButAsksForTheFileAsOffered) {
    FakeProbeLink link;
    const std::string file = "boot\x1b]0;owned\x07\xc2\x9b.efi";  // a terminal title change and a C1 CSI
    link.AddDhcpServer(kKea, Answers(kKea, BootOptions("192.168.50.1", file)));
    link.SetTftp(kKea, file, {TftpBehaviour::Error, 0, 2, "no\rway"});
    const BootProbeReport report = RunBootProbe(link, Request());
    ASSERT_EQ(report.firmware.size(), 1u);
    const FirmwareVerdict& v = report.firmware[0];
    EXPECT_EQ(v.bootFile, L"boot\\x1b]0;owned\\x07\\x9b.efi");
    EXPECT_EQ(v.tftpError, L"Access violation (no\\x0dway)");
    EXPECT_EQ(report.answers.at(0).option67, v.bootFile);
    for (const auto* text : {&v.remarks, &v.bootFile, &report.answers[0].option67})
        EXPECT_EQ(
            std::count_if(text->begin(), text->end(), [](wchar_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }),
            0);
    ASSERT_FALSE(link.tftpSent.empty());
    const auto& rrq = link.tftpSent.front().payload;
    EXPECT_EQ(std::string(rrq.begin() + 2, rrq.begin() + 2 + static_cast<std::ptrdiff_t>(file.size())), file)
        << "the TFTP server is asked for the bytes the client would send";
}

TEST(BootProbeTest, AsksAgainWhenTheFirstDiscoverGetsNoAnswer) {
    FakeProbeLink link;
    int seen = 0;
    link.AddDhcpServer(kKea, [&seen](const DhcpMessage& d) {
        return ++seen == 1 ? std::nullopt
                           : std::optional<DhcpMessage>(Offer(d, kKea, BootOptions("192.168.50.1", "a")));
    });
    link.SetTftp(kKea, "a", {TftpBehaviour::OptionAck, 1});
    BootProbeRequest request = Request();
    request.timeout = 2500ms;
    const BootProbeReport report = RunBootProbe(link, request);
    EXPECT_GE(link.discovers.size(), 2u);
    EXPECT_EQ(link.discovers.front().xid, link.discovers.back().xid) << "a repeat is the same transaction";
    ASSERT_EQ(report.answers.size(), 1u) << "repeated answers of one server are kept once";
    EXPECT_EQ(report.firmware[0].kind, VerdictKind::Success);
}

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
