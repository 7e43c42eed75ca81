// TFTP packets of a client that asks a file's size and stops.
#include <gtest/gtest.h>

#include "wire/TftpPacket.h"

namespace {

using namespace Wire;

// Callers pass literals with the s suffix, because a plain literal would become a string ending at
// its first zero byte, which in these packets is mostly the very first one.
std::vector<std::uint8_t> Wire(const std::string& text) { return {text.begin(), text.end()}; }

TEST(TftpPacketTest, ReadRequestAndErrorOnTheWire) {
    using namespace std::string_literals;
    // The expected text is split before digits on purpose: an octal escape takes up to three
    // digits, so "\0" directly followed by "1468" would swallow the 1 and the 4. Options must come
    // out in the order given.
    EXPECT_EQ(BuildTftpReadRequest("EFI\\Boot\\bootx64.efi", {{"tsize", "0"}, {"blksize", "1468"}}),
              Wire("\0\1EFI\\Boot\\bootx64.efi\0octet\0tsize\0"s
                   "0\0blksize\0"s
                   "1468\0"s));
    EXPECT_EQ(BuildTftpError(kTftpOptionRefused, "size only"), Wire("\0\5\0\x08size only\0"s));
}

TEST(TftpPacketTest, ReadsWhatServersSend) {
    using namespace std::string_literals;
    TftpPacket p;
    auto bytes = Wire(
        "\0\6TSIZE\0"s
        "123456\0blksize\0"s
        "1468\0"s);
    ASSERT_TRUE(ParseTftpPacket(bytes.data(), bytes.size(), p));
    EXPECT_EQ(p.opcode, TftpOpcode::OptionAck);
    EXPECT_EQ(p.options, (std::vector<std::pair<std::string, std::string>>{{"tsize", "123456"}, {"blksize", "1468"}}))
        << "option names are case-insensitive, in the order sent";
    ASSERT_NE(p.Option("blksize"), nullptr);
    EXPECT_EQ(*p.Option("blksize"), "1468");
    EXPECT_EQ(p.Option("TSIZE"), nullptr) << "looked up by the lower-case name";

    // Sent twice: both are kept in order, the last one counts.
    bytes = Wire(
        "\0\6blksize\0"s
        "1024\0tsize\0"s
        "9\0BLKSIZE\0"s
        "512\0"s);
    ASSERT_TRUE(ParseTftpPacket(bytes.data(), bytes.size(), p));
    EXPECT_EQ(p.options, (std::vector<std::pair<std::string, std::string>>{
                             {"blksize", "1024"}, {"tsize", "9"}, {"blksize", "512"}}));
    EXPECT_EQ(*p.Option("blksize"), "512");

    bytes = Wire("\0\5\0\1file /srv/tftp/x not found\0"s);
    ASSERT_TRUE(ParseTftpPacket(bytes.data(), bytes.size(), p));
    EXPECT_EQ(p.opcode, TftpOpcode::Error);
    EXPECT_EQ(p.errorCode, kTftpFileNotFound);
    EXPECT_EQ(p.errorMessage, "file /srv/tftp/x not found");

    bytes = Wire("\0\3\0\1"s + std::string(100, 'z'));
    ASSERT_TRUE(ParseTftpPacket(bytes.data(), bytes.size(), p));
    EXPECT_EQ(p.opcode, TftpOpcode::Data);
    EXPECT_EQ(p.block, 1);
    EXPECT_EQ(p.dataSize, 100u);

    bytes = Wire("\0\3\0\1"s);  // an empty last block: a file of a multiple of the block size
    ASSERT_TRUE(ParseTftpPacket(bytes.data(), bytes.size(), p));
    EXPECT_EQ(p.dataSize, 0u);
}

// Requests are well formed but refused here, since ParseTftpRequest reads those. The opcode 0x0106
// checks that both bytes count: its low byte alone would pass as an option acknowledgement.
TEST(TftpPacketTest, RejectsMalformedAndRequests) {
    using namespace std::string_literals;
    struct Case {
        const char* what;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {"one byte", "\0"s},
        {"opcode above 255",
         "\1\6tsize\0"
         "1\0"s},
        {"unknown opcode", "\0\7"s},
        {"read request", "\0\1file\0octet\0"s},
        {"write request", "\0\2file\0octet\0"s},
        {"short data", "\0\3\0"s},
        {"ack with data", "\0\4\0\1x"s},
        {"option value missing", "\0\6tsize\0"s},
        {"option without NUL",
         "\0\6tsize\0"
         "12"s},
        {"error without its code", "\0\5\0"s},
    };
    for (const auto& c : cases) {
        TftpPacket p;
        const auto bytes = Wire(c.bytes);
        EXPECT_FALSE(ParseTftpPacket(bytes.data(), bytes.size(), p)) << c.what;
    }
}

// The code must be complete, which takes four bytes; the text is optional. It ends at the first
// NUL or at the packet's end, so "gone" is kept and the junk behind its NUL dropped.
TEST(TftpPacketTest, AnErrorNeedsOnlyItsCodeAsFirmwareReadsIt) {
    using namespace std::string_literals;
    struct Case {
        const char* what;
        std::string bytes;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"four bytes: no text at all", "\0\5\0\1"s, ""},
        {"text without its NUL", "\0\5\0\1no such file"s, "no such file"},
        {"text, NUL and padding", "\0\5\0\1gone\0\0junk"s, "gone"},
    };
    for (const auto& c : cases) {
        TftpPacket p;
        const auto bytes = Wire(c.bytes);
        ASSERT_TRUE(ParseTftpPacket(bytes.data(), bytes.size(), p)) << c.what;
        EXPECT_EQ(p.opcode, TftpOpcode::Error) << c.what;
        EXPECT_EQ(p.errorCode, kTftpFileNotFound) << c.what;
        EXPECT_EQ(p.errorMessage, c.message) << c.what;
    }
}

TEST(TftpPacketTest, ErrorNames) {
    EXPECT_EQ(TftpErrorName(kTftpFileNotFound), "File not found");
    EXPECT_EQ(TftpErrorName(kTftpAccessViolation), "Access violation");
    EXPECT_EQ(TftpErrorName(kTftpOptionRefused), "Option negotiation refused");
    // A code without a name falls back to its number.
    EXPECT_EQ(TftpErrorName(42), "Error 42");
}

TEST(TftpPacketTest, ReadsWhatClientsAsk) {
    using namespace std::string_literals;
    TftpRequest r;
    auto bytes = BuildTftpReadRequest("boot\\pxeboot.n12", {{"tsize", "0"}, {"blksize", "1468"}});
    ASSERT_TRUE(ParseTftpRequest(bytes.data(), bytes.size(), r));
    EXPECT_EQ(r.opcode, TftpOpcode::ReadRequest);
    EXPECT_EQ(r.file, "boot\\pxeboot.n12");
    EXPECT_EQ(r.mode, "octet");
    // Request options are a list of pairs and keep the client's order, while those of a server's
    // reply above are a map.
    EXPECT_EQ(r.options, (std::vector<std::pair<std::string, std::string>>{{"tsize", "0"}, {"blksize", "1468"}}));

    // Mode and option names are both folded to lower case. A name without a value is tolerated in
    // a request, though the same flaw makes an option acknowledgement invalid. Since r is reused,
    // the earlier options must be gone too.
    bytes = Wire(
        "\0\1f\0OCTET\0BLKSIZE\0"s
        "512\0tsize\0"s);
    ASSERT_TRUE(ParseTftpRequest(bytes.data(), bytes.size(), r)) << "a last name without value is left out";
    EXPECT_EQ(r.mode, "octet");
    EXPECT_EQ(r.options, (std::vector<std::pair<std::string, std::string>>{{"blksize", "512"}}));

    // In order: an opcode alone, a data packet, an empty file name, no mode, and a mode without
    // its NUL.
    const std::vector<std::string> refused = {"\0\1"s, "\0\3\0\1xx"s, "\0\1\0octet\0"s, "\0\1file\0"s,
                                              "\0\1file\0octet"s};
    for (const auto& text : refused) {
        bytes = Wire(text);
        // The texts contain zero bytes and print badly; their lengths all differ, so the length
        // names the failing case.
        EXPECT_FALSE(ParseTftpRequest(bytes.data(), bytes.size(), r)) << text.size();
    }
}

}  // namespace
