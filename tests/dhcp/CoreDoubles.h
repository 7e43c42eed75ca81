#pragma once
// Doubles of the session port for the DHCP core's tests (the adapter listing's is the
// shared one of tests/support), and a capture of the log file the core writes to.

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/LogWrapper.h"
#include "foundation/TextEncoding.h"
#include "platform/ServerSession.h"
#include "support/FixedAdapterSource.h"
#include "support/TempDir.h"

namespace DhcpTest {

/// Records the session calls with the thread that made them; answers with set codes.
class RecordingServerSession final : public Platform::ServerSession {
public:
    struct Call {
        std::string name;
        std::vector<std::wstring> texts;
        std::thread::id thread;
    };

    std::uint32_t addConnectionCode = 0;
    std::uint32_t logonCode = 0;
    std::uint32_t impersonationCode = 0;
    /// Answers of AcceptsUnauthenticated and LastFailureDetail.
    bool acceptsUnauthenticated = false;
    std::wstring failureDetail;

    std::vector<Call> Calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    std::vector<Call> CallsNamed(const std::string& name) const {
        std::vector<Call> named;
        for (const Call& call : Calls())
            if (call.name == name) named.push_back(call);
        return named;
    }

    std::uint32_t AddConnection(const std::wstring& remoteName, const std::wstring& password,
                                const std::wstring& userName) override {
        Record("AddConnection", {remoteName, password, userName});
        return addConnectionCode;
    }
    std::uint32_t CancelConnection(const std::wstring& remoteName, bool force) override {
        Record("CancelConnection", {remoteName, force ? L"force" : L""});
        return 0;
    }
    std::uint32_t LogonUser(const std::wstring& account, const std::wstring& domain, const std::wstring& password,
                            Platform::LogonToken& token) override {
        Record("LogonUser", {account, domain, password});
        token = logonCode == 0 ? 42 : 0;
        return logonCode;
    }
    std::uint32_t ImpersonateLoggedOnUser(Platform::LogonToken token) override {
        Record("ImpersonateLoggedOnUser", {std::to_wstring(token)});
        return impersonationCode;
    }
    void CloseToken(Platform::LogonToken token) override { Record("CloseToken", {std::to_wstring(token)}); }
    std::uint32_t RevertToSelf() override {
        Record("RevertToSelf", {});
        return 0;
    }
    void CancelCalls() override { Record("CancelCalls", {}); }
    bool AcceptsUnauthenticated(const std::wstring&) const override { return acceptsUnauthenticated; }
    std::wstring LastFailureDetail() const override { return failureDetail; }

private:
    void Record(std::string name, std::vector<std::wstring> texts) {
        std::lock_guard lock(mutex_);
        calls_.push_back({std::move(name), std::move(texts), std::this_thread::get_id()});
    }

    mutable std::mutex mutex_;
    std::vector<Call> calls_;
};

/// Starts the process's logger once, in a temporary folder that stays the current directory
/// (the log folder is relative to it), and reads back what was written.
class LogCapture {
public:
    static LogCapture& Instance() {
        static LogCapture capture;
        return capture;
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    bool Started() const { return started_; }

    /// The message part of every log line, in order.
    std::vector<std::wstring> Messages() const {
        std::vector<std::wstring> messages;
        for (const std::string& line : RawLines()) {
            const auto separator = line.find("] : ");
            messages.push_back(Tessaly::FromUtf8(separator == std::string::npos ? line : line.substr(separator + 4)));
        }
        return messages;
    }

    /// Every line of the log files, as written.
    std::vector<std::string> RawLines() const {
        std::vector<std::filesystem::path> files;
        const auto folder = dir_.path() / "Logs" / "IMV_PXE_Tool";
        if (std::filesystem::exists(folder))
            for (const auto& entry : std::filesystem::directory_iterator(folder)) files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        std::vector<std::string> lines;
        for (const auto& file : files) {
            std::ifstream in(file, std::ios::binary);
            std::string line;
            while (std::getline(in, line)) lines.push_back(line);
        }
        return lines;
    }

    /// The severity ("info", "error") of the last line holding the text; empty when none does.
    std::string SeverityOf(const std::wstring& text) const {
        const std::vector<std::string> lines = RawLines();
        for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
            const std::string& line = *it;
            if (Tessaly::FromUtf8(line).find(text) == std::wstring::npos) continue;
            for (const char* severity : {"[info]", "[error]", "[warning]", "[trace]", "[debug]", "[fatal]"})
                if (line.find(severity) != std::string::npos)
                    return std::string(severity + 1, std::strlen(severity) - 2);
        }
        return {};
    }

    /// Whether a line holds the text.
    bool Contains(const std::wstring& text) const {
        const auto messages = Messages();
        return std::any_of(messages.begin(), messages.end(),
                           [&](const std::wstring& m) { return m.find(text) != std::wstring::npos; });
    }

    /// The messages from the last one holding `from` on (empty when none holds it).
    std::vector<std::wstring> MessagesFrom(const std::wstring& from) const {
        const auto messages = Messages();
        const auto it = std::find_if(messages.rbegin(), messages.rend(),
                                     [&](const std::wstring& m) { return m.find(from) != std::wstring::npos; });
        if (it == messages.rend()) return {};
        return {std::prev(it.base()), messages.end()};
    }

private:
    LogCapture() {
        std::filesystem::current_path(dir_.path());
        started_ = Tessaly::InitializeLogger(L"IMV_PXE_Tool");
    }

    TestSupport::TempDir dir_;
    bool started_ = false;
};

}  // namespace DhcpTest
