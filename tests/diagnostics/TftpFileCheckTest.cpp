// The probe's question to each TFTP server: is the file there, and how big is it.
#include "diagnostics/TftpFileCheck.h"

#include <gtest/gtest.h>

#include "FakeProbeLink.h"

namespace {

using namespace std::chrono_literals;
using namespace Diagnostics::Probe;
using TestDoubles::FakeProbeLink;
using TestDoubles::TftpBehaviour;

// The first part of the address is in the highest byte: C0 A8 32 01 is 192, 168, 50, 1.
constexpr std::uint32_t kKea = 0xC0A83201;  // 192.168.50.1

// Sets only what the caller asks for; address, channel and answer fields keep their defaults until
// the check fills them in.
TftpQuestion Question(std::string server, std::string file) {
    TftpQuestion q;
    q.server = std::move(server);
    q.file = std::move(file);
    return q;
}

TEST(TftpFileCheckTest, EachQuestionEndsAnsweredWithWhatTheServerSaidOrWhyNot) {
    FakeProbeLink link;
    // The only name the fake link can look up, so nowhere.example further down must fail to
    // resolve.
    link.hosts["tftp.example"] = kKea;
    // Behaviours belong to an address and a file together. silent.0 gets none, and so never
    // answers.
    link.SetTftp(kKea, "there.0", {TftpBehaviour::OptionAck, 30832});
    link.SetTftp(kKea, "missing.0", {TftpBehaviour::Error, 0, 1, "File not found"});
    link.SetTftp(kKea, "plain.0", {TftpBehaviour::DataOnly, 100});
    link.SetTftp(kKea, "bare.0", {TftpBehaviour::EmptyOptionAck});
    // The silent server is asked first: its wait is the whole timeout however slowly the
    // others are asked.
    std::vector<TftpQuestion> questions = {
        Question("192.168.50.1", "silent.0"),   Question("192.168.50.1", "there.0"),
        Question("192.168.50.1", "missing.0"),  Question("tftp.example", "plain.0"),
        Question("192.168.50.1", "bare.0"),     Question("127.0.0.1", "there.0"),
        Question("nowhere.example", "there.0"),
    };
    // Writes its results into the same vector, so questions[i] below is still the i-th question
    // asked. Only three of the seven leave a transfer to end: there.0, plain.0 and bare.0. The
    // others were silent, refused by the server, or never sent.
    AskTftpServers(link, questions, 300ms, {});
    // Each one is answered or says why not, the silent server too.
    for (const auto& q : questions) EXPECT_TRUE(q.answered || q.error) << q.server << " " << q.file;
    EXPECT_FALSE(questions[0].answered);
    EXPECT_EQ(questions[1].size, std::optional<std::uint64_t>(30832));
    EXPECT_FALSE(questions[1].error);
    // The server's text equals the name of the error code, so it is told once and not repeated in
    // brackets.
    EXPECT_EQ(questions[2].error, std::optional<std::wstring>(L"File not found"));
    EXPECT_EQ(questions[3].size, std::optional<std::uint64_t>(100)) << "a short first block is the whole file";
    EXPECT_EQ(questions[3].address, kKea) << "the name was looked up";
    // An answer without a size: the question counts as answered, but the size stays empty rather
    // than 0.
    EXPECT_TRUE(questions[4].emptyOptionAck);
    EXPECT_FALSE(questions[4].size);
    EXPECT_EQ(questions[5].error, std::optional<std::wstring>(L"the address 127.0.0.1 is a loopback address: no "
                                                              L"client can reach a TFTP server there"));
    EXPECT_EQ(questions[6].error,
              std::optional<std::wstring>(L"The TFTP server name nowhere.example cannot be resolved"));
    EXPECT_EQ(questions[0].error, std::optional<std::wstring>(L"No answer from the TFTP server within 300 ms"));
    // Every transfer that started is ended before its data: the size was all that was wanted.
    EXPECT_EQ(link.SentToTransfers().size(), 3u);
}

TEST(TftpFileCheckTest, EachAnswerIsTakenOnceAndEveryTransferEndsBeforeItsData) {
    // Builds a data packet: two bytes of opcode 3, the block number with its high byte first, then
    // the contents. data(1, 512) is 0, 3, 0, 1 and 512 times x, 516 bytes in all.
    auto data = [](std::uint16_t block, std::size_t size) {
        std::vector<std::uint8_t> p = {0, 3, static_cast<std::uint8_t>(block >> 8), static_cast<std::uint8_t>(block)};
        p.resize(4 + size, 'x');
        return p;
    };
    // The acknowledgement of block 1, which ends a transfer normally when that block was the last.
    const std::vector<std::uint8_t> ack1 = {0, 4, 0, 1};
    const auto sizeOnly = Wire::BuildTftpError(Wire::kTftpOptionRefused, "transfer not wanted, size only");
    const auto notWanted = Wire::BuildTftpError(Wire::kTftpNotDefined, "transfer not wanted");
    struct Case {
        const char* name;
        std::vector<std::uint8_t> packet;
        bool answered;
        std::optional<std::uint64_t> size;
        std::optional<std::wstring> error;
        bool emptyOptionAck;
        std::optional<std::vector<std::uint8_t>> reply;  ///< sent back to the transfer's port
    };
    // Not every odd size is an overflow: 12345678901234567890 would fit into 64 bits and is still
    // refused, and "12a" is not read as 12. A block of 100 bytes is shorter than the usual 512 and
    // so is the whole file, while a full one says nothing about what follows. Error packets get no
    // reply, since they already end the transfer.
    const std::vector<Case> cases = {
        {"option ack with the size", Wire::BuildTftpOptionAck({{"tsize", "30832"}, {"blksize", "1468"}}), true, 30832,
         std::nullopt, false, sizeOnly},
        {"option ack without options", {0, 6}, true, std::nullopt, std::nullopt, true, sizeOnly},
        {"size that is no number", Wire::BuildTftpOptionAck({{"tsize", "12a"}}), true, std::nullopt, std::nullopt,
         false, sizeOnly},
        {"size of 20 digits", Wire::BuildTftpOptionAck({{"tsize", "12345678901234567890"}}), true, std::nullopt,
         std::nullopt, false, sizeOnly},
        {"short first block: the whole file", data(1, 100), true, 100, std::nullopt, false, ack1},
        {"full first block", data(1, 512), true, std::nullopt, std::nullopt, false, notWanted},
        {"a later block first", data(2, 100), false, std::nullopt, std::nullopt, false, notWanted},
        {"error with its own name", Wire::BuildTftpError(1, "File not found"), true, std::nullopt, L"File not found",
         false, std::nullopt},
        {"error with a text", Wire::BuildTftpError(2, "no\x1b[2J"), true, std::nullopt,
         L"Access violation (no\\x1b[2J)", false, std::nullopt},
        {"no TFTP packet", {0, 9, 1}, false, std::nullopt, std::nullopt, false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeProbeLink link;
        TftpQuestion q = Question("192.168.50.1", "pxe.0");
        // Set by hand because TakeTftpAnswer is called directly here, without the asking step that
        // goes before it.
        q.address = kKea;
        q.channel = 3;
        // The server sends from a port of its own for the transfer, here 40003, and the reply has
        // to go back to that port, not to the one the question went to.
        const Platform::ProbeDatagram datagram{3, kKea, 40003, c.packet};
        TakeTftpAnswer(link, q, datagram);
        EXPECT_EQ(q.answered, c.answered);
        EXPECT_EQ(q.size, c.size);
        EXPECT_EQ(q.error, c.error);
        EXPECT_EQ(q.emptyOptionAck, c.emptyOptionAck);
        // Stops the test on a wrong count, because element 0 is read next.
        ASSERT_EQ(link.tftpSent.size(), c.reply ? 1u : 0u);
        if (c.reply) {
            EXPECT_EQ(link.tftpSent[0].channel, 3);
            EXPECT_EQ(link.tftpSent[0].source, kKea);
            EXPECT_EQ(link.tftpSent[0].sourcePort, 40003);
            EXPECT_EQ(link.tftpSent[0].payload, *c.reply);
        }

        // A question is answered once: a later answer is still ended, but changes nothing.
        if (!c.answered) continue;
        // A copy taken before the late answers, so that the comparison is with the first answer.
        const TftpQuestion before = q;
        TakeTftpAnswer(link, q, {3, kKea, 40003, Wire::BuildTftpOptionAck({{"tsize", "1"}})});
        TakeTftpAnswer(link, q, {3, kKea, 40003, Wire::BuildTftpError(1, "")});
        EXPECT_EQ(q.size, before.size);
        EXPECT_EQ(q.error, before.error);
        // The late option ack is refused with one more packet, the late error gets none. A case
        // that had a reply thus ends at 2, the error cases at 1.
        EXPECT_EQ(link.tftpSent.size(), (c.reply ? 1u : 0u) + 1u);
    }
}

}  // namespace
