#include "foundation/BoostLogger.h"

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/locale/generator.hpp>
#include <boost/log/attributes/attribute_value_impl.hpp>
#include <boost/log/attributes/current_thread_id.hpp>
#include <boost/log/core.hpp>
#include <boost/log/core/record_view.hpp>
#include <boost/log/expressions.hpp>
#include <boost/log/sinks/text_file_backend.hpp>
#include <boost/log/sources/severity_logger.hpp>
#include <boost/log/trivial.hpp>
#include <boost/log/utility/setup/common_attributes.hpp>
#include <boost/log/utility/setup/console.hpp>
#include <boost/log/utility/setup/formatter_parser.hpp>
#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>
#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <locale>
#include <mutex>
#include <optional>
#include <sstream>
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
std::wstring LoggerStartFailure();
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

// The log file: Boost.Log's rotating file backend (names, rotation, the folder's size limit),
// fed the lines this unit formats. The backend writes each line and flushes it before consume
// returns; the mutex keeps one line whole against writers on other threads and against a
// restart or Uninitialize swapping the backend.
struct FileChannel {
    std::mutex mutex;
    boost::shared_ptr<sinks::text_file_backend> backend;
};

FileChannel& TheFile() {
    static FileChannel channel;
    return channel;
}

// Set when the console sink was asked for: records then go through Boost.Log's core as well.
std::atomic<bool> g_consoleToo{false};

logging::sources::wseverity_logger_mt<severity_level>& ProcessLogger() {
    static logging::sources::wseverity_logger_mt<severity_level> logger;
    return logger;
}

std::locale Utf8Locale() {
    boost::locale::generator generator;
    return generator.generate(std::locale(), "en_US.UTF-8");
}

// Why the last Initialize failed, for the start-up report on standard error.
std::wstring g_startFailure;

// Debian's group of administrators who read the system's logs.
constexpr const char* kAdministratorsGroup = "adm";

std::optional<gid_t> AdministratorsGroup() {
    // Only root may hand a file to another group; others keep their own.
    if (::geteuid() != 0) return std::nullopt;
    std::vector<char> buffer(4096);
    group entry{};
    group* found = nullptr;
    if (::getgrnam_r(kAdministratorsGroup, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return std::nullopt;
    return found->gr_gid;
}

void RestrictLogFile(const std::string& path) {
    ::chmod(path.c_str(), 0640);
    if (const auto gid = AdministratorsGroup()) {
        const int changed = ::chown(path.c_str(), static_cast<uid_t>(-1), *gid);
        (void)changed;  // the mode alone already keeps other users out
    }
}

// Creates the folder (and its parents) if needed. The folder the logger owns is closed
// to others (0750, administrators' group); a folder given as a whole path is the
// caller's and keeps its mode. False with the reason when no file can be made there.
bool PrepareLogFolder(const std::string& folder, bool ownFolder, std::string& why) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::exists(folder, ec)) {
        fs::create_directories(folder, ec);
        if (ec) {
            why = ec.message();
            return false;
        }
        ownFolder = true;
    }
    if (!fs::is_directory(folder, ec)) {
        why = "not a directory";
        return false;
    }
    if (ownFolder) {
        ::chmod(folder.c_str(), 0750);
        if (const auto gid = AdministratorsGroup()) {
            const int changed = ::chown(folder.c_str(), static_cast<uid_t>(-1), *gid);
            (void)changed;
        }
    }
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        why = std::strerror(errno);
        return false;
    }
    return true;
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
        g_startFailure.clear();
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
        // The logs name users, servers and scopes: the folder is made here, closed to
        // everyone but root and the administrators, and must take files before the sink
        // is added, or every record would be lost without a word.
        if (std::string why; !PrepareLogFolder(folderUtf8, !folderIsPath, why)) {
            g_startFailure = L"cannot use the log folder " + folder + L": " + FromUtf8(why);
            return false;
        }

        logging::register_simple_formatter_factory<severity_level, char>("Severity");

        auto backend = boost::make_shared<sinks::text_file_backend>(
            keywords::file_name = pattern, keywords::rotation_size = rotationSize, keywords::auto_flush = true);
        // Earlier runs' files count towards the folder's limit.
        backend->set_file_collector(
            sinks::file::make_collector(keywords::target = folderUtf8, keywords::max_size = maxTotalSize));
        backend->scan_for_files(sinks::file::scan_matching);
        sinks::text_file_backend* files = backend.get();
        // Called with the new file open and still empty, before its first record.
        backend->set_open_handler([files](sinks::text_file_backend::stream_type&) {
            RestrictLogFile(files->get_current_file_name().string());
        });
        {
            std::lock_guard lock(TheFile().mutex);
            TheFile().backend = std::move(backend);
        }

        g_consoleToo = consoleToo != 0;
        if (consoleToo) {
            auto core = logging::core::get();
            logging::add_common_attributes();
            core->set_filter(expr::attr<severity_level>("Severity") >= severity_level::trace);
            auto console = logging::add_console_log(
                std::clog, keywords::format = "[%TimeStamp%] [%Severity%] : %Message%", keywords::auto_flush = false);
            console->imbue(Utf8Locale());
        }

        g_initialized = true;
        logFolderPath_ = folder;
        for (const auto& [level, message] : start.Release()) Write(level, message);
        return true;
    } catch (const std::exception& e) {
        g_startFailure = FromUtf8(e.what());
        Report(L"[%s : %d] Failed to Initialize Logger (STD EXCEPTION CAUGHT) : %S\n", __LINE__, e.what());
    } catch (...) {
        g_startFailure = L"unknown failure";
        Report(L"[%s : %d] Failed to Initialize Logger (EXCEPTION CAUGHT)\n", __LINE__);
    }
    return false;
}

std::wstring detail::LoggerStartFailure() { return g_startFailure; }

namespace {

void AppendDigits(std::string& out, unsigned value, int width) {
    char digits[10];
    for (int i = width - 1; i >= 0; --i) {
        digits[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    out.append(digits, static_cast<std::size_t>(width));
}

}  // namespace

void detail::AppendLogLine(std::string& line, const boost::posix_time::ptime& time, std::string_view threadId,
                           int level, std::wstring_view message) {
    // "%Y-%m-%d %H:%M:%S.%f": the fraction has as many digits as the clock's resolution.
    const auto date = time.date();
    const auto clock = time.time_of_day();
    line += '[';
    AppendDigits(line, static_cast<unsigned>(date.year()), 4);
    line += '-';
    AppendDigits(line, static_cast<unsigned>(date.month().as_number()), 2);
    line += '-';
    AppendDigits(line, static_cast<unsigned>(date.day()), 2);
    line += ' ';
    AppendDigits(line, static_cast<unsigned>(clock.hours()), 2);
    line += ':';
    AppendDigits(line, static_cast<unsigned>(clock.minutes()), 2);
    line += ':';
    AppendDigits(line, static_cast<unsigned>(clock.seconds()), 2);
    line += '.';
    AppendDigits(line, static_cast<unsigned>(clock.fractional_seconds()),
                 boost::posix_time::time_duration::num_fractional_digits());
    line += "] [";
    line += threadId;
    line += "] [";
    const char* severity = logging::trivial::to_string(static_cast<severity_level>(level));
    line += severity != nullptr ? severity : "";
    line += "] : ";
    AppendUtf8(line, message);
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
        std::lock_guard lock(TheFile().mutex);
        TheFile().backend.reset();
    }
    auto core = logging::core::get();
    core->set_logging_enabled(false);
    core->remove_all_sinks();
    g_consoleToo = false;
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
        // The time is taken before the lock, as Boost.Log takes a record's time when it opens it.
        const auto now = boost::posix_time::microsec_clock::local_time();
        thread_local std::string line;
        line.clear();
        detail::AppendLogLine(line, now, detail::CurrentThreadIdText(), level, message);
        {
            FileChannel& file = TheFile();
            std::lock_guard lock(file.mutex);
            // The backend writes the formatted line; it does not read the record beside it.
            if (file.backend) file.backend->consume(logging::record_view(), line);
        }
        if (g_consoleToo) {
            auto& logger = ProcessLogger();
            logging::record record = logger.open_record(keywords::severity = static_cast<severity_level>(level));
            if (!record) return true;
            record.attribute_values().insert(expr::tag::wmessage::get_name(),
                                             logging::attributes::make_attribute_value(message));
            logger.push_record(std::move(record));
        }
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
