// How the Control Agent client judges the end of one HTTP transfer: every way a call can
// end, without an agent, as curl would report it.
#include "adapters/kea/KeaHttpEnd.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "adapters/kea/KeaErrorCodes.h"
#include "diagnostics/LogCapture.h"

using namespace Platform;
using namespace Platform::Linux;

namespace {

// Nothing here connects to either address. The expected notes quote the URL exactly as given,
// trailing slash included, so changing a constant changes both the input and the expected words.
const std::string kHttps = "https://192.0.2.7:8000/";
const std::string kHttp = "http://127.0.0.1:8000/";

// Builds the plain baseline of one finished transfer. Fields left unset keep their defaults, and
// the table relies on that: a row that sets no curlDetail, location or flag stands for a transfer
// that had none. A status of 0 means that no HTTP status arrived.
KeaHttpEnd Ended(const std::string& url, int curlCode, long status) {
    KeaHttpEnd end;
    end.url = url;
    end.command = "config-get";
    end.curlCode = curlCode;
    end.status = status;
    // Ten gives the plural "within 10 seconds."; one row overrides it with 1 to get "within 1
    // second."
    end.timeoutSeconds = 10;
    end.maxAnswerBytes = 1024;
    return end;
}

// One row of the table: how the transfer ended, the body received by then, and what the judge must
// make of both. A verdict of code 0 without a note is a success.
struct EndCase {
    const char* what;
    KeaHttpEnd end;
    std::string body;
    KeaHttpVerdict verdict;
};

// Runs one table of endings through JudgeHttpEnd and checks three results per row: the code, the
// note and what is left of the body. The curl code alone does not settle the verdict: CURLE_OK
// with status 401 is a logon failure, and CURLE_OK with the cancelled flag is an aborted
// operation.
TEST(KeaHttpEnd, EachWayACallEndsHasItsCodeAndWords) {
    // Takes the baseline by value and returns the changed copy, so a row can set further fields
    // inside the array initialiser. Both parameters and result are copies, so no row can affect
    // another.
    auto with = [](KeaHttpEnd end, auto change) {
        change(end);
        return end;
    };
    // Curl's code can be broader than the cause, so some rows depend on curlDetail. Under TLS 1.3
    // the client finishes its handshake before the server rejects its certificate, so the refusal
    // shows up as a receive error, yet it must still count as a TLS setup failure. Where curl left
    // no detail, the expected note uses curl_easy_strerror, which keeps the row independent of the
    // library version's wording.
    const EndCase cases[] = {
        {"an answer", Ended(kHttps, CURLE_OK, 200), R"({"result":0})", {0, std::nullopt}},
        {"no answer in time",
         Ended(kHttps, CURLE_OPERATION_TIMEDOUT, 0),
         "",
         {kErrorSemaphoreTimeout, "No answer from " + kHttps + " within 10 seconds."}},
        {"no answer within the one second",
         with(Ended(kHttps, CURLE_OPERATION_TIMEDOUT, 0), [](KeaHttpEnd& e) { e.timeoutSeconds = 1; }),
         "",
         {kErrorSemaphoreTimeout, "No answer from " + kHttps + " within 1 second."}},
        {"an agent without TLS asked for HTTPS",
         with(Ended(kHttps, CURLE_SSL_CONNECT_ERROR, 0),
              [](KeaHttpEnd& e) { e.curlDetail = "error:0A00010B:SSL routines::wrong version number"; }),
         "",
         {kKeaTlsSetupFailed, kHttps + " answers in plain HTTP, but the settings ask for HTTPS: the agent or control "
                                       "socket has no TLS set up."}},
        {"a client certificate refused under TLS 1.3",
         with(Ended(kHttps, CURLE_RECV_ERROR, 0),
              [](KeaHttpEnd& e) { e.curlDetail = "OpenSSL SSL_read: tlsv13 alert certificate required"; }),
         "",
         {kKeaTlsSetupFailed, kHttps + ": OpenSSL SSL_read: tlsv13 alert certificate required"}},
        {"a certificate not trusted",
         with(Ended(kHttps, CURLE_PEER_FAILED_VERIFICATION, 0),
              [](KeaHttpEnd& e) { e.curlDetail = "SSL certificate problem: self-signed certificate"; }),
         "",
         {kKeaTlsVerificationFailed, kHttps + ": SSL certificate problem: self-signed certificate"}},
        {"plain HTTP to an agent that expects HTTPS",
         Ended(kHttp, CURLE_GOT_NOTHING, 0),
         "",
         {kErrorBadNetPath, kHttp + " gave no HTTP answer; the agent or control socket may expect HTTPS."}},
        {"nobody listening, curl's own words",
         with(Ended(kHttp, CURLE_COULDNT_CONNECT, 0),
              [](KeaHttpEnd& e) { e.curlDetail = "Failed to connect to 127.0.0.1 port 8000: Connection refused"; }),
         "",
         {kErrorBadNetPath, kHttp + ": Failed to connect to 127.0.0.1 port 8000: Connection refused"}},
        {"nobody listening, curl silent",
         Ended(kHttp, CURLE_COULDNT_CONNECT, 0),
         "",
         {kErrorBadNetPath, kHttp + ": " + curl_easy_strerror(CURLE_COULDNT_CONNECT)}},
        {"credentials refused",
         Ended(kHttps, CURLE_OK, 401),
         "",
         {kErrorLogonFailure, kHttps + " refused the user name or password (HTTP 401)."}},
        {"credentials forbidden",
         Ended(kHttps, CURLE_OK, 403),
         "",
         {kErrorLogonFailure, kHttps + " refused the user name or password (HTTP 403)."}},
        {"a redirect with its target and a control character",
         with(Ended(kHttps, CURLE_OK, 302), [](KeaHttpEnd& e) { e.location = "https://elsewhere/\x1b[2J"; }),
         "",
         {kKeaBadResponse,
          kHttps + " answered HTTP 302, a redirect to https://elsewhere/\\x1b[2J, which the tool does not follow."}},
        {"a redirect without a target",
         Ended(kHttps, CURLE_OK, 307),
         "",
         {kKeaBadResponse, kHttps + " answered HTTP 307, a redirect, which the tool does not follow."}},
        {"an error page with Kea's words",
         Ended(kHttps, CURLE_OK, 500),
         R"([{"result":1,"text":"no dhcp4"}])",
         {kKeaBadResponse, kHttps + " answered HTTP 500: no dhcp4."}},
        {"an error page of another server",
         Ended(kHttps, CURLE_OK, 503),
         "<html>busy</html>",
         {kKeaBadResponse, kHttps + " answered HTTP 503."}},
        {"an answer past the cap",
         with(Ended(kHttps, CURLE_WRITE_ERROR, 200), [](KeaHttpEnd& e) { e.tooLarge = true; }),
         std::string(1024, 'x'),
         {kKeaBadResponse, std::nullopt}},
        {"a length announced past the cap",
         Ended(kHttps, CURLE_FILESIZE_EXCEEDED, 200),
         "",
         {kKeaBadResponse, std::nullopt}},
        {"a read cancelled",
         with(Ended(kHttps, CURLE_OK, 0), [](KeaHttpEnd& e) { e.cancelled = true; }),
         "",
         {kErrorOperationAborted, "The call to " + kHttps + " was cancelled."}},
        {"a write cancelled under way",
         with(Ended(kHttps, CURLE_OK, 0),
              [](KeaHttpEnd& e) {
                  e.cancelled = true;
                  e.write = true;
                  // Replaces the baseline's config-get because the note for a cancelled write
                  // names the command; the note for a cancelled read says only "The call to".
                  e.command = "config-set";
              }),
         "",
         {kErrorOperationAborted, "The config-set sent to " + kHttps + " was cancelled while under way."}},
        // A probe without credentials only asks whether the agent lets anyone in: it notes nothing.
        {"an anonymous probe let in",
         with(Ended(kHttp, CURLE_OK, 200), [](KeaHttpEnd& e) { e.anonymous = true; }),
         R"({"result":0})",
         {0, std::nullopt}},
        {"an anonymous probe refused",
         with(Ended(kHttp, CURLE_OK, 401), [](KeaHttpEnd& e) { e.anonymous = true; }),
         "",
         {kErrorLogonFailure, std::nullopt}},
        {"an anonymous probe unanswered",
         with(Ended(kHttp, CURLE_COULDNT_CONNECT, 0), [](KeaHttpEnd& e) { e.anonymous = true; }),
         "",
         {kErrorLogonFailure, std::nullopt}},
        {"an anonymous probe cancelled",
         with(Ended(kHttp, CURLE_OK, 0),
              [](KeaHttpEnd& e) {
                  e.anonymous = true;
                  // Cancellation outranks the anonymous rule: the code is the aborted one instead
                  // of the logon failure that other failed probes give, but the note stays empty.
                  e.cancelled = true;
              }),
         "",
         {kErrorOperationAborted, std::nullopt}},
    };
    for (const auto& c : cases) {
        // JudgeHttpEnd can empty the body it is handed, so it gets a copy and the row keeps the
        // original for the comparison below.
        std::string body = c.body;
        const KeaHttpVerdict verdict = JudgeHttpEnd(c.end, body);
        EXPECT_EQ(verdict.code, c.verdict.code) << c.what;
        // Stands in for a missing note, so that a row expecting none fails with readable text when
        // one appears.
        EXPECT_EQ(verdict.note.value_or("(none)"), c.verdict.note.value_or("(none)")) << c.what;
        // Only an answer past the cap is dropped; the caller parses every other body itself.
        const bool dropped = c.end.tooLarge || c.end.curlCode == CURLE_FILESIZE_EXCEEDED;
        // The 1024 x's past the cap must come back empty, while "<html>busy</html>" from the 503
        // row must come back untouched.
        EXPECT_EQ(body, dropped ? std::string() : c.body) << c.what;
    }
}

TEST(KeaHttpEnd, AFailedTransferIsLoggedWithCurlsWordsAndTheCode) {
    // The capture has to be running before JudgeHttpEnd is called, or the line it logs would be
    // missed.
    TestSupport::LogCapture log;
    ASSERT_TRUE(log.Started());
    KeaHttpEnd end = Ended(kHttp, CURLE_COULDNT_CONNECT, 0);
    end.curlDetail = "Connection refused";
    std::string body;
    ASSERT_EQ(kErrorBadNetPath, JudgeHttpEnd(end, body).code);
    const auto messages = log.Messages();
    // The number at the end is the verdict's code, kErrorBadNetPath, and not curl's own, which is
    // 7 for a refused connection. Both curl texts appear: the general one first, then the detail
    // of this transfer.
    const std::string expected = std::string("KeaControlAgentClient::PostRaw() ") + kHttp +
                                 " failed: " + curl_easy_strerror(CURLE_COULDNT_CONNECT) +
                                 " Connection refused (Code: 53)";
    EXPECT_NE(std::find(messages.begin(), messages.end(), expected), messages.end());
}

TEST(KeaHttpEnd, OutsideTextIsEscapedAndCut) {
    // Each control byte, DEL included, becomes four visible characters: a tab (byte 9) turns into
    // a backslash followed by x09.
    EXPECT_EQ("tab\\x09bell\\x07del\\x7f", PrintableAgentText("tab\tbell\adel\x7f"));
    EXPECT_EQ("caf\xc3\xa9", PrintableAgentText("caf\xc3\xa9"));  // UTF-8 passes as it is
    const std::string longText(400, 'a');
    // The cut keeps 300 characters and adds the dots after them, so 400 come back as 303.
    EXPECT_EQ(std::string(300, 'a') + "...", PrintableAgentText(longText));
    // Exactly 300 is still within the limit and gets no dots.
    EXPECT_EQ(std::string(300, 'a'), PrintableAgentText(std::string(300, 'a')));
}

}  // namespace
