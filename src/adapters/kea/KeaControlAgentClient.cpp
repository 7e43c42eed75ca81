#include "adapters/kea/KeaControlAgentClient.h"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <optional>

#include "adapters/kea/KeaErrorCodes.h"
#include "adapters/kea/KeaHttpEnd.h"
#include "adapters/kea/KeaLogTexts.h"
#include "foundation/LogWrapper.h"
#include "foundation/TextEncoding.h"

namespace Platform::Linux {
namespace {

std::once_flag g_curlInit;

// The answer as it arrives, refused past the settings' cap: a hostile or broken agent
// must not fill memory (and then the parser's time) with an endless answer.
struct AnswerBody {
    std::string& text;
    std::uint64_t limit;
    CURL* curl;
    bool tooLarge = false;
    bool sized = false;
};

size_t AppendBody(char* data, size_t size, size_t count, void* target) {
    auto& body = *static_cast<AnswerBody*>(target);
    const size_t bytes = size * count;
    if (!body.sized) {
        // A configuration runs to megabytes: room for the announced length (within the cap)
        // spares growing and copying the text as it comes.
        body.sized = true;
        curl_off_t announced = -1;
        if (curl_easy_getinfo(body.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) == CURLE_OK && announced > 0 &&
            static_cast<std::uint64_t>(announced) <= body.limit)
            body.text.reserve(static_cast<size_t>(announced));
    }
    if (body.text.size() + bytes > body.limit) {
        body.tooLarge = true;
        return 0;  // curl ends the transfer with a write error
    }
    body.text.append(data, bytes);
    return bytes;
}

/// Sets every option of one POST of body to url on the (reset) handle: the answer goes to
/// answer, curl's words about a failure to detail (CURL_ERROR_SIZE bytes). Returns the
/// header list, which the caller frees after the transfer.
curl_slist* PrepareRequest(CURL* curl, const std::string& url, const KeaSettings& settings,
                           const KeaCredentials& credentials, const std::string& body, AnswerBody& answer,
                           char* detail) {
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    // A whole configuration is large enough for curl to ask "Expect: 100-continue" and wait a
    // second for an answer the agent never sends.
    headers = curl_slist_append(headers, "Expect:");
    const long timeoutMs = static_cast<long>(settings.timeoutSeconds) * 1000;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_PROXY, "");  // never hand credentials to a proxy from the environment
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeoutMs);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    if (!credentials.empty()) {
        curl_easy_setopt(curl, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
        curl_easy_setopt(curl, CURLOPT_USERNAME, credentials.user().c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, credentials.password().c_str());
    }
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!settings.caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, settings.caFile.c_str());
    if (!settings.certFile.empty()) curl_easy_setopt(curl, CURLOPT_SSLCERT, settings.certFile.c_str());
    if (!settings.keyFile.empty()) curl_easy_setopt(curl, CURLOPT_SSLKEY, settings.keyFile.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &AppendBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
    // An announced length past the cap is refused before the body comes.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(settings.maxAnswerBytes));
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, detail);
    return headers;
}

/// The request's command ("" when the body names none).
std::string CommandOf(const std::string& body) {
    const nlohmann::json request = nlohmann::json::parse(body, nullptr, false);
    if (!request.is_object() || !request.contains("command") || !request["command"].is_string()) return {};
    return request["command"].get<std::string>();
}

bool MentionsDhcp4Offline(const std::string& text) {
    return text.find("unable to forward command") != std::string::npos ||
           text.find("forwarding socket is not configured") != std::string::npos ||
           text.find("server is likely to be offline") != std::string::npos;
}

}  // namespace

bool IsLoopbackHost(const std::string& host) {
    if (host == "localhost") return true;
    in_addr v4{};
    if (::inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (::inet_pton(AF_INET6, host.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
    return false;
}

bool IsUsableHost(const std::string& host) {
    if (host.empty() || host.size() > 253) return false;
    in_addr v4{};
    in6_addr v6{};
    if (::inet_pton(AF_INET, host.c_str(), &v4) == 1 || ::inet_pton(AF_INET6, host.c_str(), &v6) == 1) return true;
    // A DNS name; anything else (user info, paths, ports, spaces) could change where the request goes.
    return std::all_of(host.begin(), host.end(),
                       [](unsigned char c) {
                           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                                  c == '-' || c == '.';
                       }) &&
           host.front() != '-' && host.front() != '.';
}

KeaControlAgentClient::KeaControlAgentClient(KeaSettings settings) : settings_(std::move(settings)) {
    std::call_once(g_curlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

KeaControlAgentClient::~KeaControlAgentClient() { Disconnect(); }

void KeaControlAgentClient::RefuseAll(std::string reason) { settingsError_ = std::move(reason); }

void KeaControlAgentClient::NoteFailure(std::string detail) {
    std::lock_guard lock(detailMutex_);
    lastFailureDetail_ = std::move(detail);
}

std::string KeaControlAgentClient::LastFailureDetail() const {
    std::lock_guard lock(detailMutex_);
    return lastFailureDetail_;
}

bool KeaControlAgentClient::AnswersWithoutCredentials(const std::string& host) {
    const nlohmann::json request = {{"command", "version-get"}, {"service", nlohmann::json::array({"dhcp4"})}};
    std::string body;
    if (PostRaw(host, KeaCredentials(), request.dump(), body) != 0) return false;
    const nlohmann::json parsed = nlohmann::json::parse(body, nullptr, false);
    const nlohmann::json& answer = parsed.is_array() && !parsed.empty() ? parsed[0] : parsed;
    return answer.is_object() && answer.contains("result") && answer["result"] == 0;
}

void KeaControlAgentClient::Cancel() {
    cancelled_ = true;
    // Wakes the transfer loop from its wait, so it sees the flag now, not at its next packet.
    std::lock_guard lock(multiMutex_);
    if (multi_ != nullptr) curl_multi_wakeup(static_cast<CURLM*>(multi_));
}

void KeaControlAgentClient::Disconnect() {
    std::lock_guard lock(mutex_);
    if (handle_ != nullptr) curl_easy_cleanup(static_cast<CURL*>(handle_));
    handle_ = nullptr;
    std::lock_guard multiLock(multiMutex_);
    if (multi_ != nullptr) curl_multi_cleanup(static_cast<CURLM*>(multi_));
    multi_ = nullptr;
}

int KeaControlAgentClient::Perform(void* handle, bool write) {
    CURL* curl = static_cast<CURL*>(handle);
    CURLM* multi = nullptr;
    {
        std::lock_guard lock(multiMutex_);
        if (multi_ == nullptr) multi_ = curl_multi_init();
        multi = static_cast<CURLM*>(multi_);
    }
    if (multi == nullptr) return CURLE_FAILED_INIT;
    if (curl_multi_add_handle(multi, curl) != CURLM_OK) return CURLE_FAILED_INIT;
    int result = CURLE_OK;
    // A write is given a short while after a cancel to finish; past it the program stops
    // waiting and says that the server may or may not have taken the change.
    constexpr auto kWriteGrace = std::chrono::milliseconds(400);
    std::optional<std::chrono::steady_clock::time_point> cancelSeen;
    for (;;) {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        if (running == 0) {
            int left = 0;
            while (CURLMsg* message = curl_multi_info_read(multi, &left))
                if (message->msg == CURLMSG_DONE && message->easy_handle == curl) result = message->data.result;
            break;
        }
        // A write whose request may be on its way is let finish: the agent gets all of it or none.
        if (cancelled_) {
            const auto now = std::chrono::steady_clock::now();
            if (!cancelSeen) cancelSeen = now;
            if (!write || now - *cancelSeen >= kWriteGrace) {
                result = kCancelled;
                break;
            }
        }
        const int waitMs = cancelSeen ? 20 : 1000;
        if (curl_multi_poll(multi, nullptr, 0, waitMs, nullptr) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
    }
    curl_multi_remove_handle(multi, curl);
    // An aborted transfer leaves its connection in an unknown state: the next call opens another.
    if (result == kCancelled) curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
    return result;
}

std::uint32_t KeaControlAgentClient::BuildUrl(const std::string& host, std::string& url) const {
    if (!IsUsableHost(host)) return kErrorInvalidNetName;
    const bool loopback = IsLoopbackHost(host);
    bool https = false;
    switch (settings_.scheme) {
        case KeaScheme::Auto:
            https = !loopback;
            break;
        case KeaScheme::Https:
            https = true;
            break;
        case KeaScheme::Http:
            if (!loopback) {
                if (!settings_.allowPlainHttp) return kKeaPlainHttpRefused;
                if (auto* logger = Tessaly::GetLoggerInstance()) {
                    logger->LogWarning(L"KeaControlAgentClient: plain HTTP to the non-loopback agent " +
                                       Tessaly::FromUtf8(host) +
                                       L" as the settings allow; credentials and configuration travel unencrypted");
                }
            }
            break;
    }
    const bool v6 = host.find(':') != std::string::npos;
    url = std::string(https ? "https://" : "http://") + (v6 ? "[" + host + "]" : host) + ":" +
          std::to_string(settings_.port) + "/";
    return 0;
}

std::uint32_t KeaControlAgentClient::PostRaw(const std::string& host, const KeaCredentials& credentials,
                                             const std::string& body, std::string& responseBody) {
    return Post(host, credentials, CommandOf(body), body, responseBody);
}

std::uint32_t KeaControlAgentClient::Post(const std::string& host, const KeaCredentials& credentials,
                                          const std::string& command, const std::string& body,
                                          std::string& responseBody) {
    responseBody.clear();
    // A request without credentials only probes the agent: its refusal is the expected answer,
    // and it must not hide the failure of the caller's last real call.
    const bool anonymous = credentials.empty();
    if (!anonymous) NoteFailure({});
    if (!settingsError_.empty()) {
        PrintErrorLog(KeaLogTexts::kSettingsUnusable, settingsError_);
        if (!anonymous) NoteFailure(PrintableAgentText(settingsError_));
        return kKeaSettingsInvalid;
    }
    std::string url;
    if (const std::uint32_t refused = BuildUrl(host, url); refused != 0) return refused;
    // After a cancel nothing new starts, except the save of a change that was already sent
    // (config-write stores what runs; it adds nothing of its own). A write in flight finishes.
    const bool write = command == "config-set" || command == "config-write";
    if (cancelled_ && command != "config-write") {
        PrintLog(KeaLogTexts::kNotSentCancelled, url);
        if (!anonymous) NoteFailure("The call to " + url + " was cancelled.");
        return kErrorOperationAborted;
    }

    std::lock_guard lock(mutex_);
    if (handle_ == nullptr) handle_ = curl_easy_init();
    CURL* curl = static_cast<CURL*>(handle_);
    if (curl == nullptr) return kErrorBadNetPath;
    curl_easy_reset(curl);  // keeps the open connection, drops every option of the last call

    AnswerBody answer{responseBody, settings_.maxAnswerBytes, curl};
    char detail[CURL_ERROR_SIZE] = {};
    curl_slist* headers = PrepareRequest(curl, url, settings_, credentials, body, answer, detail);

    const int transfer = Perform(curl, write);
    KeaHttpEnd end;
    end.url = url;
    end.command = command;
    end.write = write;
    end.anonymous = anonymous;
    end.cancelled = transfer == kCancelled;
    end.tooLarge = answer.tooLarge;
    end.curlCode = end.cancelled ? CURLE_ABORTED_BY_CALLBACK : transfer;
    end.curlDetail = detail;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &end.status);
    const char* redirect = nullptr;
    curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &redirect);
    if (redirect != nullptr) end.location = redirect;
    end.timeoutSeconds = settings_.timeoutSeconds;
    end.maxAnswerBytes = settings_.maxAnswerBytes;
    // Drop the handle's copies of the credentials now rather than at the next call.
    curl_easy_setopt(curl, CURLOPT_USERNAME, nullptr);
    curl_easy_setopt(curl, CURLOPT_PASSWORD, nullptr);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
    curl_slist_free_all(headers);

    const KeaHttpVerdict verdict = JudgeHttpEnd(end, responseBody);
    if (verdict.note) NoteFailure(*verdict.note);
    return verdict.code;
}

std::uint32_t KeaControlAgentClient::Execute(const std::string& host, const KeaCredentials& credentials,
                                             const std::string& command, const nlohmann::json& arguments,
                                             KeaCommandAnswer& answer, const JsonMemberFilter& keep) {
    return Send(host, credentials, command, arguments, answer, keep, true);
}

std::uint32_t KeaControlAgentClient::ExecuteOnEndpoint(const std::string& host, const KeaCredentials& credentials,
                                                       const std::string& command, KeaCommandAnswer& answer) {
    return Send(host, credentials, command, nullptr, answer, nullptr, false);
}

std::uint32_t KeaControlAgentClient::Send(const std::string& host, const KeaCredentials& credentials,
                                          const std::string& command, const nlohmann::json& arguments,
                                          KeaCommandAnswer& answer, const JsonMemberFilter& keep, bool forDhcp4) {
    answer = KeaCommandAnswer{};
    nlohmann::json request = {{"command", command}};
    if (forDhcp4) request["service"] = nlohmann::json::array({"dhcp4"});
    if (!arguments.is_null()) request["arguments"] = arguments;

    std::string body;
    if (const std::uint32_t code = Post(host, credentials, command, request.dump(), body); code != 0) return code;

    nlohmann::json parsed = keep ? ParseJsonSubset(body, keep) : nlohmann::json::parse(body, nullptr, false);
    // The agent answers with one entry per service; its own errors come as a bare object.
    if (parsed.is_array() && !parsed.empty()) parsed = std::move(parsed[0]);
    if (!parsed.is_object() || !parsed.contains("result") || !parsed["result"].is_number_integer()) {
        PrintErrorLog(KeaLogTexts::kNotACommandAnswer, command);
        NoteFailure("The answer of " + host + " to " + command + " is not a Kea command answer.");
        return kKeaBadResponse;
    }
    answer.result = parsed["result"].get<int>();
    if (parsed.contains("text") && parsed["text"].is_string()) answer.text = parsed["text"].get<std::string>();
    if (parsed.contains("arguments")) answer.arguments = std::move(parsed["arguments"]);

    if (answer.result == 0 || answer.result == 3) return 0;
    if (MentionsDhcp4Offline(answer.text)) {
        PrintErrorLog(KeaLogTexts::kDhcp4NotAnswering, command, PrintableAgentText(answer.text));
        NoteFailure("The agent on " + host + " said: " + PrintableAgentText(answer.text));
        return kKeaDhcp4NotRunning;
    }
    PrintErrorLog(KeaLogTexts::kCommandFailed, command, answer.result, PrintableAgentText(answer.text));
    NoteFailure("Kea answered " + command + " with result " + std::to_string(answer.result) + ": " +
                PrintableAgentText(answer.text));
    return kKeaCommandFailed;
}

}  // namespace Platform::Linux
