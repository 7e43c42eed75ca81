#include "foundation/LogWrapper.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <list>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "foundation/BoostLogger.h"
#include "foundation/FoundationLogTexts.h"
#include "foundation/TextEncoding.h"
#include "platform/EventLog.h"

namespace Tessaly {
namespace {

using namespace LogTexts;

constexpr const wchar_t* kUnitName = kLogWrapperUnitName;

std::atomic<bool> g_available{false};

// The one owner of the process's logger. A retired logger is kept until the next
// GetLoggerInstance, so that Uninitialize can return before its object goes.
struct LoggerOwner {
    std::mutex mutex;
    std::unique_ptr<CBoostLogger> instance;
    std::unique_ptr<CBoostLogger> retired;
};

LoggerOwner& Owner() {
    // Never destroyed: destructors of other static objects may still log while the process ends.
    static LoggerOwner* const owner = new LoggerOwner;
    return *owner;
}

// The logger, made on first use.
CBoostLogger& Instance() {
    LoggerOwner& owner = Owner();
    std::lock_guard lock(owner.mutex);
    owner.retired.reset();
    if (!owner.instance) owner.instance = std::make_unique<CBoostLogger>();
    g_available = true;
    return *owner.instance;
}

// A failure report goes through the facade again; a failure inside that report
// must stop there instead of reporting itself over and over.
thread_local int t_reportDepth = 0;

// Texts passed as arguments are often outside input (a user name, an address, a
// server's answer): their control characters are escaped so that they cannot end
// the record's line and forge the next one. The format itself is the program's own.
// Arguments without control characters, nearly all of them, are used as they are.
bool HasControl(wchar_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

bool NeedsEscape(const FormatArg& arg) {
    if (arg.kind == FormatArg::Kind::WideText) return std::any_of(arg.wideText.begin(), arg.wideText.end(), HasControl);
    if (arg.kind == FormatArg::Kind::NarrowText)
        return std::any_of(arg.narrowText.begin(), arg.narrowText.end(),
                           [](char c) { return HasControl(static_cast<unsigned char>(c)); });
    return false;
}

class EscapedArgs {
public:
    explicit EscapedArgs(std::span<const FormatArg> original) : view_(original) {
        if (std::none_of(original.begin(), original.end(), NeedsEscape)) return;
        copies_.assign(original.begin(), original.end());
        for (auto& arg : copies_) {
            if (!NeedsEscape(arg)) continue;
            if (arg.kind == FormatArg::Kind::WideText) {
                arg.wideText = texts_.emplace_back(EscapeControlCharacters(arg.wideText));
            } else {
                // %S widens byte for byte, so escape the bytes that widen to control characters.
                arg.narrowText =
                    narrowTexts_.emplace_back(NarrowToBytes(EscapeControlCharacters(WidenBytes(arg.narrowText))));
            }
        }
        view_ = copies_;
    }
    std::span<const FormatArg> args() const { return view_; }

private:
    std::span<const FormatArg> view_;
    // Empty on nearly every call, so nothing here may allocate until an argument needs escaping
    // (a deque would, per record); a list keeps earlier texts in place as it grows.
    std::vector<FormatArg> copies_;
    std::list<std::wstring> texts_;
    std::list<std::string> narrowTexts_;
};

struct ReportScope {
    ReportScope() { ++t_reportDepth; }
    ~ReportScope() { --t_reportDepth; }
    ReportScope(const ReportScope&) = delete;
    ReportScope& operator=(const ReportScope&) = delete;
};

// Reports a failure of the facade through the facade, unless this is already such a report.
template <typename... Args>
void ReportOnce(std::wstring_view format, const Args&... args) {
    if (t_reportDepth != 0) return;
    ReportScope scope;
    PrintLog(format, args...);
}

}  // namespace

CLogWrapper::~CLogWrapper() { g_available = false; }

void CLogWrapper::Retire() {
    LoggerOwner& owner = Owner();
    std::lock_guard lock(owner.mutex);
    if (owner.instance.get() == this) owner.retired = std::move(owner.instance);
    g_available = false;
}

namespace {

// GetLoggerInstance for this unit, which starts the logger it owns.
CBoostLogger* OwnedLogger() {
    try {
        return &Instance();
    } catch (const std::exception& e) {
        ReportOnce(kInstanceStdException, kUnitName, __LINE__, e.what());
    } catch (...) {
        ReportOnce(kInstanceException, kUnitName, __LINE__);
    }
    return nullptr;
}

}  // namespace

CLogWrapper* GetLoggerInstance() { return OwnedLogger(); }

namespace detail {

bool WriteFormatted(FacadeLevel level, std::wstring_view format, std::span<const FormatArg> args) {
    try {
        CLogWrapper* logger = GetLoggerInstance();
        if (logger == nullptr || !g_available) return true;
        const EscapedArgs escaped(args);
        // Each thread formats into text that keeps its room from record to record; a report
        // written while a record is being written gets a text of its own.
        thread_local std::wstring reused;
        std::wstring own;
        std::wstring& text = t_reportDepth == 0 ? reused : own;
        if (!FormatWideArgsInto(text, format, escaped.args())) {
            // A caller's format that does not fit its arguments: say so rather than
            // guess, and keep the format so the call can be found.
            if (t_reportDepth == 0) {
                ReportScope scope;
                logger->LogError(kFormatMismatch + std::wstring(format));
            }
            return true;
        }
        const bool written = level == FacadeLevel::Info ? logger->LogInfo(text) : logger->LogError(text);
        return written;
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::exception& e) {
        ReportOnce(kPrintStdException, kUnitName, __LINE__, e.what());
    } catch (...) {
        ReportOnce(kPrintException, kUnitName, __LINE__);
    }
    return false;
}

void ReportFailureOnce(const std::wstring& text) { ReportOnce(L"%s", text); }

}  // namespace detail

bool InitializeLogger(const std::wstring& name) { return InitializeLogger(name, name); }

namespace {

constexpr std::uint64_t kRotationSize = 0x500000;
constexpr std::uint64_t kMaxTotalSize = 0x3200000;

void ReportStartFailure(const std::wstring& folderName, const std::wstring& reason) {
    ReportLoggerStartFailure(folderName);
    // The event log is easily missed: whoever started the program learns it too.
    std::fprintf(stderr, "%s: %s%s%s\n", ToUtf8(folderName).c_str(), ToUtf8(kStartFailure).c_str(),
                 reason.empty() ? "" : " ", ToUtf8(EscapeControlCharacters(reason)).c_str());
}

}  // namespace

std::wstring UserStateLogFolder() {
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state != nullptr && state[0] == '/') return FromUtf8(state) + L"/imv-pxe-tool";
    std::string home;
    if (const char* variable = std::getenv("HOME"); variable != nullptr && variable[0] == '/') {
        home = variable;
    } else {
        std::vector<char> buffer(16384);
        passwd entry{};
        passwd* found = nullptr;
        if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
            found->pw_dir != nullptr && found->pw_dir[0] == '/')
            home = found->pw_dir;
    }
    if (home.empty()) return {};
    return FromUtf8(home) + L"/.local/state/imv-pxe-tool";
}

bool InitializeLoggerWithFallback(const std::wstring& name, const std::wstring& fallbackFolder) {
    CBoostLogger* logger = OwnedLogger();
    if (logger == nullptr) {
        ReportStartFailure(name, {});
        return false;
    }
    if (logger->Initialize(0, 0, name, name, 0, kRotationSize, kMaxTotalSize)) return true;
    const std::wstring firstFailure = logger->StartFailure();
    if (fallbackFolder.empty() || !logger->Initialize(0, 0, name, fallbackFolder, 1, kRotationSize, kMaxTotalSize)) {
        ReportStartFailure(name, logger->StartFailure());
        return false;
    }
    PrintLog(kFallbackFolder, firstFailure, fallbackFolder);
    return true;
}

bool InitializeLogger(const std::wstring& fileBaseName, const std::wstring& folderName) {
    CBoostLogger* logger = OwnedLogger();
    const bool started =
        logger != nullptr && logger->Initialize(0, 0, fileBaseName, folderName, 0, kRotationSize, kMaxTotalSize);
    if (!started) ReportStartFailure(folderName, logger != nullptr ? logger->StartFailure() : std::wstring());
    return started;
}

void ReportLoggerStartFailure(const std::wstring& sourceName) {
    try {
        Platform::DefaultEventLog().ReportInformation(sourceName, {sourceName, kStartFailure});
    } catch (...) {
        // Nowhere left to report to.
    }
}

}  // namespace Tessaly
