#pragma once
// One client's boot attempt as the watch follows it: the answers it was given, its
// TFTP read, and the verdict and report fields that follow from them.

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "diagnostics/BootWatch.h"

namespace Diagnostics::Watch {

using Platform::ProbeClock;

constexpr std::uint32_t kDefaultBlockSize = 512;

/// One DHCP or proxyDHCP answer to a client.
struct Answer {
    std::uint32_t serverId = 0;
    bool proxy = false;
    std::string bootFile;      ///< option 67, else file
    std::string tftpServer;    ///< option 66, else siaddr
    bool ack = false;          ///< an ACK: the client took it
    std::uint32_t sender = 0;  ///< the address it came from
};

/// The scheme of a boot file that is a URL the client fetches by other means than TFTP
/// ("HTTP" for "http://..."), empty for a file name or a tftp:// URL (read over TFTP, where
/// the watch follows it).
std::wstring HandoverScheme(const std::string& bootFile);

/// Whether the client took the answer it boots from, and that answer hands it over to a URL the
/// watch does not follow: its attempt is over as far as the watch can see.
bool HandedOver(const std::vector<Answer>& answers);

enum class TransferEnd { Open, Complete, ServerError, ClientError, SizeOnly, Timeout };

/// One TFTP read: the client's request and what followed.
struct Transfer {
    std::uint32_t clientAddress = 0;
    std::uint16_t clientPort = 0;
    std::uint32_t server = 0;
    /// The port of the server's first answer: its transfer id. A second answer from another
    /// port (a server that forked twice for a request sent again) is another transfer.
    std::uint16_t serverPort = 0;
    /// The address of the server's first answer: the server asked, or another address of its
    /// host (a multi-homed tftpd answering from the wrong one), which firmware may refuse.
    std::uint32_t answerAddress = 0;
    /// The client acknowledged an answer of this transfer: it took them.
    bool acknowledged = false;
    /// The last block came from another address than the one asked, before the client
    /// acknowledged anything: the transfer ends when it does.
    bool lastBlockUnacknowledged = false;
    std::string file;
    std::uint32_t blockSize = kDefaultBlockSize;
    bool answered = false;
    bool dataStarted = false;
    std::uint16_t lastBlock = 0;
    /// After block 65535 servers go on with block 0 or, by the other convention, with block 1;
    /// the first rollover seen tells which.
    bool wrapsToOne = false;
    std::uint64_t blocks = 0;
    std::uint64_t bytes = 0;
    std::uint64_t retransmissions = 0;
    std::uint64_t missedBlocks = 0;  ///< blocks the capture did not see
    TransferEnd end = TransferEnd::Open;
    std::wstring error;  ///< the ERROR's code, name and text
    ProbeClock::time_point lastFrame{};
};

/// Whether the transfer's answers came from another address than the one its read request
/// went to.
bool FromElsewhere(const Transfer& t);

/// Whether the client took the transfer's answers: always for answers from the address it
/// asked, for answers from another only once it acknowledged one of them.
bool Taken(const Transfer& t);

/// A DHCP server's refusal of a REQUEST.
struct Nak {
    std::uint32_t server = 0;
    std::string message;  ///< option 56
    ProbeClock::time_point time{};
};

/// What an attempt that reached its end was judged.
struct EarlierVerdict {
    VerdictKind kind = VerdictKind::None;
    std::wstring remarks;
};

/// How many of a client's transaction ids are remembered.
constexpr std::size_t kXidsKept = 8;

/// A followed client: what is shown of it and what its attempt needs.
struct Client {
    BootWatchClient shown;
    std::array<std::uint32_t, kXidsKept> xids{};  ///< the transactions it started, newest last
    std::size_t xidCount = 0;
    std::size_t order = 0;
    ProbeClock::time_point lastSeen{};
    bool judged = false;
    std::size_t discovers = 0;
    std::vector<Answer> answers;
    std::size_t droppedAnswers = 0;
    std::optional<Transfer> transfer;
    std::uint32_t address = 0;  ///< the address its ACK gave it
    /// The NAK that refused its REQUEST, when no ACK came after.
    std::optional<Nak> nak;
    /// The verdict of its last attempt that reached its end, kept while a newer one goes on.
    std::optional<EarlierVerdict> lastVerdict;
    std::string loopFile;       ///< the file its last complete transfer read, or the URL it was last handed
    std::size_t loopCount = 0;  ///< attempts in a row that read, or were handed, loopFile
};

/// From this many complete transfers in a row of the same file on, a client is said to loop.
constexpr std::size_t kLoopTold = 3;

/// The answer a client boots from: the file of the DHCP server it takes its address from,
/// otherwise a proxyDHCP server's. Null when no answer names a file.
const Answer* BootAnswer(const std::vector<Answer>& answers);

/// Counts an attempt that read file to its end, or was handed it, towards a loop.
void CountBoot(Client& c, const std::string& file);

/// Brings the report fields (servers, boot file, TFTP server, bytes, error) in line with the
/// attempt's state.
void Refresh(Client& c);

/// Judges the attempt as it stands at now: sets the shown verdict and remarks and marks it
/// judged. timeout is the idle limit: a stopped transfer is told by it, and an attempt that
/// has not reached its own end (a transfer still open; an offer, an ACK or a size query not
/// followed yet; a first DISCOVER not answered yet) and had a frame within it is in progress.
/// An attempt in progress keeps the kind and remarks of the client's last attempt that reached
/// its end, if any, and says how far it got.
void Judge(Client& c, std::chrono::milliseconds timeout, ProbeClock::time_point now);

}  // namespace Diagnostics::Watch
