#pragma once
// What the Control Agent client makes of the end of one HTTP transfer: the code the call
// returns and the words LastFailureDetail gives a person, from what curl reported (its
// code and error text, the HTTP status, a redirect, the answer body). Pure but for the log
// lines it writes, so that each way a call can end is tested without an agent.

#include <cstdint>
#include <optional>
#include <string>

namespace Platform::Linux {

/// How one POST to the agent ended.
struct KeaHttpEnd {
    std::string url;
    std::string command;     ///< the request's command, "" when the body names none
    bool write = false;      ///< config-set or config-write: a cancel may have cut it under way
    bool anonymous = false;  ///< sent without credentials, only to probe the agent
    bool cancelled = false;  ///< ended by Cancel
    bool tooLarge = false;   ///< the answer passed the settings' cap
    int curlCode = 0;        ///< the transfer's CURLcode (CURLE_OK when it completed)
    std::string curlDetail;  ///< curl's error buffer, "" when it said nothing
    long status = 0;         ///< the HTTP status, 0 when no answer came
    std::string location;    ///< a redirect's target, "" when none
    std::uint32_t timeoutSeconds = 0;
    std::uint64_t maxAnswerBytes = 0;
};

/// The code of the call and, when there is one, the note for LastFailureDetail.
struct KeaHttpVerdict {
    std::uint32_t code = 0;
    std::optional<std::string> note;

    bool operator==(const KeaHttpVerdict&) const = default;
};

/// Judges a transfer that ended so; body is the answer as received, emptied (and its
/// memory given back) when it passed the cap. Logs the failure it finds.
KeaHttpVerdict JudgeHttpEnd(const KeaHttpEnd& end, std::string& body);

/// Outside text (the agent's words, a redirect target) made safe for a log line or a
/// terminal: control characters escaped, cut at a few hundred bytes.
std::string PrintableAgentText(const std::string& text);

}  // namespace Platform::Linux
