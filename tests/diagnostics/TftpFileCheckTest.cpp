// The probe's question to each TFTP server: is the file there, and how big is it.
#include "diagnostics/TftpFileCheck.h"

#include <gtest/gtest.h>

#include "FakeProbeLink.h"

namespace {

using namespace std::chrono_literals;
using namespace Diagnostics::Probe;
using TestDoubles::FakeProbeLink;
using TestDoubles::TftpBehaviour;

constexpr std::uint32_t kKea = 0xC0A83201;  // 192.168.50.1

TftpQuestion Question(std::string server, std::string file) {
    TftpQuestion q;
    q.server = std::move(server);
    q.file = std::move(file);
    return q;
}

TEST(TftpFileCheckTest, EachQuestionEndsAnsweredWithWhatTheServerSaidOrWhyNot) {
    FakeProbeLink link;
    link.hosts["tftp.example"] = kKea;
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
    AskTftpServers(link, questions, 300ms, {});
    // Each one is answered or says why not, the silent server too.
    for (const auto& q : questions) EXPECT_TRUE(q.answered || q.error) << q.server << " " << q.file;
    EXPECT_FALSE(questions[0].answered);
    EXPECT_EQ(questions[1].size, std::optional<std::uint64_t>(30832));
    EXPECT_FALSE(questions[1].error);
    EXPECT_EQ(questions[2].error, std::optional<std::wstring>(L"File not found"));
    EXPECT_EQ(questions[3].size, std::optional<std::uint64_t>(100)) << "a short first block is the whole file";
    EXPECT_EQ(questions[3].address, kKea) << "the name was looked up";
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

}  // namespace
