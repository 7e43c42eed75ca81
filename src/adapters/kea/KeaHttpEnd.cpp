/*
 * Turns the recorded end of one HTTP transfer into an error code, sometimes a sentence for a
 * person, and usually a log line when it failed. JudgeHttpEnd tests the possible ends in a fixed
 * order and the first match decides: oversized answer, cancel, anonymous probe, curl error,
 * refused credentials, other HTTP status, success. The helpers before it translate curl's codes
 * and choose the wording. No state is kept between calls, and the answer body is changed only when
 * it was too large.
 */
#include "adapters/kea/KeaHttpEnd.h"

#include <curl/curl.h>
#include <nlohmann/json.hpp>

#include "adapters/kea/KeaErrorCodes.h"
#include "adapters/kea/KeaLogTexts.h"
#include "foundation/LogWrapper.h"

namespace Platform::Linux {
namespace {

// Needs curl's error text as well as its code, because a failed read or write can be a TLS refusal
// or a plain network fault. CURLE_RECV_ERROR with "SSL" in the detail gives kKeaTlsSetupFailed;
// without it, the same code falls to the default and gives kErrorBadNetPath.
std::uint32_t MapCurlError(CURLcode code, const std::string& detail) {
    // With TLS 1.3 an agent that refuses the client certificate says so with an alert that
    // arrives as a failed read.
    if ((code == CURLE_RECV_ERROR || code == CURLE_SEND_ERROR) && detail.find("SSL") != std::string::npos) {
        return kKeaTlsSetupFailed;
    }
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT:
            return kErrorSemaphoreTimeout;
        case CURLE_PEER_FAILED_VERIFICATION:
            return kKeaTlsVerificationFailed;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_SSL_ENGINE_INITFAILED:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_SHUTDOWN_FAILED:
        case CURLE_USE_SSL_FAILED:
            return kKeaTlsSetupFailed;
        default:
            // Refused, unresolvable, reset or silent peers: the agent cannot be reached.
            return kErrorBadNetPath;
    }
}

/// The "text" of a Kea answer body, when it is one.
std::string KeaText(const std::string& body) {
    // Parsing runs with exceptions off: a body that is not JSON, such as a proxy's HTML page,
    // yields a discarded value, which is no object and so ends in the empty string.
    const nlohmann::json parsed = nlohmann::json::parse(body, nullptr, false);
    const nlohmann::json& answer = parsed.is_array() && !parsed.empty() ? parsed[0] : parsed;
    // The contains test must come first, since operator[] on a const object is undefined for a
    // missing key.
    if (answer.is_object() && answer.contains("text") && answer["text"].is_string())
        return answer["text"].get<std::string>();
    return {};
}

/// An OpenSSL handshake that met a plain HTTP answer.
bool IsPlainHttpAnswer(const std::string& detail) {
    // These are fragments of OpenSSL's own error texts; when none matches, the caller falls back
    // to its general wording.
    return detail.find("wrong version number") != std::string::npos ||
           detail.find("packet length too long") != std::string::npos ||
           detail.find("http request") != std::string::npos;
}

/// The words for a transfer curl ended with an error.
std::string TransferFailureNote(const KeaHttpEnd& end, CURLcode performed) {
    // A timeout is reported before the scheme is considered, because silence says nothing about
    // HTTP or HTTPS. The two mismatch guesses follow, and the last return covers the rest with
    // curl's words.
    const std::string& url = end.url;
    const bool https = url.rfind("https:", 0) == 0;
    if (performed == CURLE_OPERATION_TIMEDOUT) {
        const auto seconds = end.timeoutSeconds;
        return "No answer from " + url + " within " + std::to_string(seconds) +
               (seconds == 1 ? " second." : " seconds.");
    }
    if (https && IsPlainHttpAnswer(end.curlDetail))
        return url +
               " answers in plain HTTP, but the settings ask for HTTPS: the agent or control socket has no TLS set up.";
    if (!https && (performed == CURLE_GOT_NOTHING || performed == CURLE_UNSUPPORTED_PROTOCOL ||
                   performed == CURLE_WEIRD_SERVER_REPLY))
        return url + " gave no HTTP answer; the agent or control socket may expect HTTPS.";
    return url + ": " + PrintableAgentText(!end.curlDetail.empty() ? end.curlDetail : curl_easy_strerror(performed));
}

}  // namespace

// The limit counts input bytes, not output: each control byte grows to four characters, so 300 of
// them give 1200 plus the dots. A line feed (0x0a) becomes \x0a, from digits[0] and digits[10].
std::string PrintableAgentText(const std::string& text) {
    constexpr std::size_t kMost = 300;
    static const char* digits = "0123456789abcdef";
    std::string out;
    // The unsigned type matters: with a signed char, bytes from 0x80 up would be negative and be
    // escaped as control characters.
    for (unsigned char c : text.substr(0, kMost)) {
        if (c < 0x20 || c == 0x7f) {
            out += "\\x";
            out += digits[c >> 4];
            out += digits[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    if (text.size() > kMost) out += "...";
    return out;
}

KeaHttpVerdict JudgeHttpEnd(const KeaHttpEnd& end, std::string& body) {
    const std::string& url = end.url;
    // A cancel overrides whatever code curl ended with.
    const CURLcode performed = end.cancelled ? CURLE_ABORTED_BY_CALLBACK : static_cast<CURLcode>(end.curlCode);
    // Comes before the cancel checks, so an answer over the cap is reported as such even if the
    // call was also cancelled.
    if (end.tooLarge || performed == CURLE_FILESIZE_EXCEEDED) {
        body.clear();
        // clear alone keeps the capacity, which may be as large as the cap.
        body.shrink_to_fit();
        PrintErrorLog(KeaLogTexts::kAnswerTooLarge, url, static_cast<unsigned long long>(end.maxAnswerBytes));
        return {kKeaBadResponse, std::nullopt};
    }
    // A cancelled write is logged as an error, unlike other cancels, because the server may
    // already have acted on it.
    if (end.cancelled && end.write) {
        PrintErrorLog(KeaLogTexts::kWriteCancelledUnderWay, url, end.command);
        return {kErrorOperationAborted, "The " + end.command + " sent to " + url + " was cancelled while under way."};
    }
    if (end.cancelled) {
        PrintLog(KeaLogTexts::kCallCancelled, url);
        if (end.anonymous) return {kErrorOperationAborted, std::nullopt};
        return {kErrorOperationAborted, "The call to " + url + " was cancelled."};
    }
    // For a probe, 0 means the agent answered without credentials; every other end counts as a
    // logon failure. It returns before the logging below, since a refusal is an ordinary result
    // here.
    if (end.anonymous) return {performed == CURLE_OK && end.status == 200 ? 0 : kErrorLogonFailure, std::nullopt};
    if (performed != CURLE_OK) {
        const std::uint32_t code = MapCurlError(performed, end.curlDetail);
        PrintErrorLog(KeaLogTexts::kTransferFailed, url, curl_easy_strerror(performed), end.curlDetail,
                      static_cast<std::int32_t>(code));
        return {code, TransferFailureNote(end, performed)};
    }
    if (end.status == 401 || end.status == 403) {
        PrintErrorLog(KeaLogTexts::kCredentialsRefused, url, static_cast<std::int32_t>(end.status));
        return {kErrorLogonFailure,
                url + " refused the user name or password (HTTP " + std::to_string(end.status) + ")."};
    }
    if (end.status != 200) {
        // Only a refusal is parsed here: a whole configuration is parsed once, by the caller.
        const std::string said = PrintableAgentText(KeaText(body));
        // Built up piece by piece: a 302 with a target and a Kea text reads "answered HTTP 302, a
        // redirect to ..., which the tool does not follow: ...". The final full stop is added only
        // to the note, not to the log line.
        std::string answered = url + " answered HTTP " + std::to_string(end.status);
        if (end.status >= 300 && end.status < 400) {
            answered += end.location.empty() ? ", a redirect" : ", a redirect to " + PrintableAgentText(end.location);
            answered += ", which the tool does not follow";
        }
        if (!said.empty()) answered += ": " + said;
        PrintErrorLog(KeaLogTexts::kUnexpectedAnswer, answered);
        return {kKeaBadResponse, answered + "."};
    }
    // Only the HTTP exchange has succeeded; Kea's own result inside the body is still for the
    // caller to judge.
    return {0, std::nullopt};
}

}  // namespace Platform::Linux
