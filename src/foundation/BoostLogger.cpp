#include "foundation/BoostLogger.h"

#include <atomic>
#include <boost/locale/generator.hpp>
#include <boost/log/attributes/value_extraction.hpp>
#include <boost/log/core.hpp>
#include <boost/log/expressions.hpp>
#include <boost/log/sources/record_ostream.hpp>
#include <boost/log/sources/severity_logger.hpp>
#include <boost/log/trivial.hpp>
#include <boost/log/utility/setup/common_attributes.hpp>
#include <boost/log/utility/setup/console.hpp>
#include <boost/log/utility/setup/file.hpp>
#include <boost/log/utility/setup/formatter_parser.hpp>
#include <exception>
#include <locale>
#include <mutex>
#include <utility>
#include <vector>

#include "foundation/Registry.h"
#include "foundation/TextEncoding.h"

namespace logging = boost::log;
namespace keywords = boost::log::keywords;
namespace sinks = boost::log::sinks;
namespace expr = boost::log::expressions;
using boost::log::trivial::severity_level;

namespace Tessaly {
namespace detail {
void ForgetLoggerInstance();
void ReportFailureOnce(const std::wstring& text);
}  // namespace detail

namespace {

constexpr wchar_t kUnitName[] = L"BoostLogger";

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

logging::sources::wseverity_logger_mt<severity_level>& ProcessLogger() {
    static logging::sources::wseverity_logger_mt<severity_level> logger;
    return logger;
}

std::locale Utf8Locale() {
    boost::locale::generator generator;
    return generator.generate(std::locale(), "en_US.UTF-8");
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
        const std::string pattern = folderUtf8 + "/" + ToUtf8(fileBaseName) + "_%Y-%m-%d_%H-%M-%S-%f.log";

        logging::register_simple_formatter_factory<severity_level, char>("Severity");

        fileSink_ =
            logging::add_file_log(keywords::file_name = pattern, keywords::rotation_size = rotationSize,
                                  keywords::target = folderUtf8, keywords::max_size = maxTotalSize,
                                  keywords::auto_flush = true, keywords::scan_method = sinks::file::scan_matching,
                                  keywords::format = "[%TimeStamp%] [%ThreadID%] [%Severity%] : %Message%");
        fileSink_->imbue(Utf8Locale());

        auto core = logging::core::get();
        core->add_sink(fileSink_);
        logging::add_common_attributes();
        core->set_filter(expr::attr<severity_level>("Severity") >= severity_level::trace);

        if (consoleToo) {
            auto console = logging::add_console_log(
                std::clog, keywords::format = "[%TimeStamp%] [%Severity%] : %Message%", keywords::auto_flush = false);
            console->imbue(Utf8Locale());
        }

        g_initialized = true;
        logFolderPath_ = folder;
        for (const auto& [level, message] : start.Release()) Write(level, message);
        return true;
    } catch (const std::exception& e) {
        Report(L"[%s : %d] Failed to Initialize Logger (STD EXCEPTION CAUGHT) : %S\n", __LINE__, e.what());
    } catch (...) {
        Report(L"[%s : %d] Failed to Initialize Logger (EXCEPTION CAUGHT)\n", __LINE__);
    }
    return false;
}

bool CBoostLogger::Uninitialize() {
    auto core = logging::core::get();
    core->set_logging_enabled(false);
    core->remove_all_sinks();
    detail::ForgetLoggerInstance();
    delete this;
    return true;
}

std::wstring CBoostLogger::GetLogFolderPath() { return logFolderPath_; }

bool CBoostLogger::Write(int level, const std::wstring& message) {
    try {
        if (!g_initialized) {
            KeepStartRecord(level, message);
            return true;
        }
        auto& logger = ProcessLogger();
        logging::record record = logger.open_record(keywords::severity = static_cast<severity_level>(level));
        if (!record) return true;
        logging::wrecord_ostream stream(record);
        stream << message;
        stream.flush();
        logger.push_record(std::move(record));
        return true;
    } catch (...) {
        Report(L"[%s : %d] Failed to print Log (EXCEPTION CAUGHT)\n", __LINE__);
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
