#include "foundation/BoostLogger.h"

#include <sys/time.h>

#include <atomic>
#include <boost/log/attributes/current_thread_id.hpp>
#include <boost/log/attributes/value_extraction.hpp>
#include <boost/log/trivial.hpp>
#include <ctime>
#include <exception>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <utility>
#include <vector>

#include "foundation/FoundationLogTexts.h"
#include "foundation/LocalTimeText.h"
#include "foundation/LogFolder.h"
#include "foundation/Registry.h"
#include "foundation/RotatingLogFile.h"
#include "foundation/TextEncoding.h"

namespace logging = boost::log;
using boost::log::trivial::severity_level;

namespace Tessaly {
namespace {

using namespace LogTexts;

constexpr const wchar_t* kUnitName = kBoostLoggerUnitName;

// Set by the last step of a successful Initialize and never cleared.
std::atomic<bool> g_initialized{false};

// Records written while the logger starts are kept and written once its file runs: the
// lookup of the log folder reads the registry file, and a malformed file is reported then.
std::mutex g_startMutex;
bool g_starting = false;
std::vector<std::pair<int, std::wstring>> g_startRecords;
constexpr std::size_t kMaxStartRecords = 64;

/// Marks the start; the records kept during it are dropped unless Release hands them over.
class StartWindow {
public:
    StartWindow() {
        std::lock_guard lock(g_startMutex);
        g_starting = true;
        g_startRecords.clear();
    }
    ~StartWindow() { Release(); }
    StartWindow(const StartWindow&) = delete;
    StartWindow& operator=(const StartWindow&) = delete;

    std::vector<std::pair<int, std::wstring>> Release() {
        std::lock_guard lock(g_startMutex);
        g_starting = false;
        return std::exchange(g_startRecords, {});
    }
};

/// Keeps a record written during the start; false when no start is under way.
bool KeepStartRecord(int level, const std::wstring& message) {
    std::lock_guard lock(g_startMutex);
    if (!g_starting) return false;
    if (g_startRecords.size() < kMaxStartRecords) g_startRecords.emplace_back(level, message);
    return true;
}

// Where records go: the log's files, each line written whole before the call returns, and
// standard error's log stream when asked. The mutex keeps one line whole against writers on
// other threads and against a restart or Uninitialize replacing the file.
struct Outputs {
    std::mutex mutex;
    std::unique_ptr<RotatingLogFile> file;
    bool console = false;
};

Outputs& TheOutputs() {
    static Outputs outputs;
    return outputs;
}

void Report(const wchar_t* format, int line, const char* what = nullptr) {
    auto text = what ? FormatWide(format, kUnitName, line, what) : FormatWide(format, kUnitName, line);
    if (text) detail::ReportFailureOnce(*text);
}

}  // namespace

bool CBoostLogger::Initialize(std::uint32_t consoleToo, std::uintptr_t /*reserved*/, const std::wstring& fileBaseName,
                              const std::wstring& folderName, std::uint32_t folderIsPath, std::uint64_t rotationSize,
                              std::uint64_t maxTotalSize) {
    try {
        startFailure_.clear();
        StartWindow start;
        std::wstring folder;
        if (folderIsPath) {
            folder = folderName;
        } else {
            std::wstring installDirectory;
            if (GetInstallDirectory(installDirectory) == 0)
                folder = installDirectory + L"/Logs/" + folderName;
            else
                folder = L"Logs/" + folderName;
        }
        const std::string folderUtf8 = ToUtf8(folder);
        // The logs name users, servers and scopes: the folder is made here, closed to
        // everyone but root and the administrators, and must take files before the logger
        // starts, or every record would be lost without a word. Logs/<folderName> is the
        // logger's own; a folder given as a whole path is its own only in its last part.
        std::string why;
        std::optional<LogFolder> opened = LogFolder::Open(folderUtf8, folderIsPath ? 1 : 2, why);
        if (!opened) {
            startFailure_ = L"cannot use the log folder " + folder + L": " + FromUtf8(why);
            return false;
        }

        // Called with the new file open and still empty, before its first record.
        auto file =
            std::make_unique<RotatingLogFile>(std::move(*opened), ToUtf8(fileBaseName), rotationSize, maxTotalSize,
                                              [](int fd, const std::string&) { RestrictLogFile(fd); });
        {
            Outputs& outputs = TheOutputs();
            std::lock_guard lock(outputs.mutex);
            outputs.file = std::move(file);
            outputs.console = consoleToo != 0;
        }

        g_initialized = true;
        logFolderPath_ = folder;
        for (const auto& [level, message] : start.Release()) Write(level, message);
        return true;
    } catch (const std::exception& e) {
        startFailure_ = FromUtf8(e.what());
        Report(kInitializeStdException, __LINE__, e.what());
    } catch (...) {
        startFailure_ = L"unknown failure";
        Report(kInitializeException, __LINE__);
    }
    return false;
}

namespace {

// "[%TimeStamp%] ": the local time as "%Y-%m-%d %H:%M:%S.%f" to the microsecond, as Boost.Log's
// local clock and date formatter give it. The calendar part changes once a second: each thread
// keeps the last one it wrote.
void AppendTimeStamp(std::string& line, const timeval& time) {
    thread_local time_t cachedSecond = -1;
    thread_local char calendar[19];
    if (time.tv_sec != cachedSecond) {
        std::string text;
        AppendLocalCalendar(text, time.tv_sec, '-', ' ', ':');
        text.copy(calendar, sizeof calendar);
        cachedSecond = time.tv_sec;
    }
    line += '[';
    line.append(calendar, sizeof calendar);
    line += '.';
    AppendZeroPadded(line, static_cast<unsigned long>(time.tv_usec), 6);
    line += "] ";
}

// "[%Severity%] : %Message%"
void AppendSeverityAndMessage(std::string& line, int level, std::wstring_view message) {
    line += '[';
    const char* severity = logging::trivial::to_string(static_cast<severity_level>(level));
    line += severity != nullptr ? severity : "";
    line += "] : ";
    AppendUtf8(line, message);
}

}  // namespace

void detail::AppendLogLine(std::string& line, const timeval& time, std::string_view threadId, int level,
                           std::wstring_view message) {
    AppendTimeStamp(line, time);
    line += '[';
    line += threadId;
    line += "] ";
    AppendSeverityAndMessage(line, level, message);
}

void detail::AppendConsoleLine(std::string& line, const timeval& time, int level, std::wstring_view message) {
    AppendTimeStamp(line, time);
    AppendSeverityAndMessage(line, level, message);
}

const std::string& detail::CurrentThreadIdText() {
    // Written once per thread by Boost.Log's own operator, so the file shows the ids its
    // %ThreadID% shows.
    thread_local const std::string text = [] {
        std::ostringstream out;
        out << logging::attributes::current_thread_id()
                   .get_value()
                   .extract_or_throw<logging::attributes::current_thread_id::value_type>();
        return out.str();
    }();
    return text;
}

bool CBoostLogger::Uninitialize() {
    {
        Outputs& outputs = TheOutputs();
        std::lock_guard lock(outputs.mutex);
        outputs.file.reset();
        outputs.console = false;
    }
    Retire();  // the owner destroys this logger once the call has returned
    return true;
}

std::wstring CBoostLogger::GetLogFolderPath() { return logFolderPath_; }

bool CBoostLogger::Write(int level, const std::wstring& message) {
    try {
        if (!g_initialized) {
            KeepStartRecord(level, message);
            return true;
        }
        // The time is taken before the lock, as Boost.Log takes a record's time when it opens it.
        timeval now{};
        ::gettimeofday(&now, nullptr);
        thread_local std::string line;
        line.clear();
        detail::AppendLogLine(line, now, detail::CurrentThreadIdText(), level, message);
        line += '\n';
        std::string why;
        bool written = true;
        {
            Outputs& outputs = TheOutputs();
            std::lock_guard lock(outputs.mutex);
            if (outputs.file) written = outputs.file->Write(line, why);
            if (outputs.console) {
                line.clear();
                detail::AppendConsoleLine(line, now, level, message);
                line += '\n';
                std::clog.write(line.data(), static_cast<std::streamsize>(line.size()));
            }
        }
        if (!written) {
            // Outside the lock: the report is a record of its own.
            Report(kWriteFailed, __LINE__, why.c_str());
            return false;
        }
        return true;
    } catch (...) {
        Report(kWriteException, __LINE__);
    }
    return false;
}

bool CBoostLogger::LogTrace(const std::wstring& message) { return Write(severity_level::trace, message); }
bool CBoostLogger::LogDebug(const std::wstring& message) { return Write(severity_level::debug, message); }
bool CBoostLogger::LogInfo(const std::wstring& message) { return Write(severity_level::info, message); }
bool CBoostLogger::LogWarning(const std::wstring& message) { return Write(severity_level::warning, message); }
bool CBoostLogger::LogError(const std::wstring& message) { return Write(severity_level::error, message); }
bool CBoostLogger::LogFatal(const std::wstring& message) { return Write(severity_level::fatal, message); }

}  // namespace Tessaly
