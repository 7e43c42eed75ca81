// Each test runs in a process of its own (the logger is process-wide).
#include <grp.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <pwd.h>
#include <sched.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/core/null_deleter.hpp>
#include <boost/date_time/posix_time/posix_time.hpp>
#include <boost/locale/generator.hpp>
#include <boost/log/attributes/constant.hpp>
#include <boost/log/attributes/current_thread_id.hpp>
#include <boost/log/core.hpp>
#include <boost/log/sinks/sync_frontend.hpp>
#include <boost/log/sinks/text_ostream_backend.hpp>
#include <boost/log/sources/record_ostream.hpp>
#include <boost/log/sources/severity_logger.hpp>
#include <boost/log/trivial.hpp>
#include <boost/log/utility/setup/formatter_parser.hpp>
#include <boost/make_shared.hpp>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "adapters/system/RegistryFileStore.h"
#include "foundation/BoostLogger.h"
#include "foundation/LogWrapper.h"
#include "foundation/TextEncoding.h"
#include "platform/EventLog.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using Tessaly::GetLoggerInstance;

namespace {

// 0x500000 is 5 * 1024 * 1024 = 5,242,880 bytes, the size limit of one log file.
constexpr std::uint64_t kRotation = 0x500000;  // what the application passes
// 0x3200000 is 50 * 1024 * 1024 = 52,428,800 bytes, which is exactly ten files of kRotation.
constexpr std::uint64_t kMaxTotal = 0x3200000;

// A missing folder gives an empty list, so a test fails on its count and not on an exception. The
// directory is read in no particular order; sorting by path puts the files in order of creation,
// because their names carry the time from year down to microsecond.
std::vector<fs::path> LogFiles(const fs::path& folder) {
    std::vector<fs::path> files;
    if (!fs::exists(folder)) return files;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".log") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

// Binary mode and getline take away nothing but the line feed, so a stray carriage return stays
// visible in the line. A last line without a line feed is returned too.
std::vector<std::string> Lines(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Has to run before the logger is started, since the start is what looks up InstallDir. The value
// goes into the registry text unescaped, so installDir must not contain quotes or backslashes.
void UseInstallDirectory(const TestSupport::TempDir& dir, const std::string& installDir) {
    const auto reg = dir.Write("registry.reg",
                               "Windows Registry Editor Version 5.00\n"
                               "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quillon\\imv\\agent]\n"
                               "\"InstallDir\"=\"" +
                                   installDir + "\"\n");
    Platform::SetDefaultRegistryStore(std::make_shared<Platform::Linux::RegistryFileStore>(reg.string()));
}

// Starts the logger directly in the given folder, without the registry or the product's
// subfolders. The leading 0 leaves the console off; the console test passes 1 there.
bool StartInFolder(const fs::path& folder, std::uint64_t rotation = kRotation, std::uint64_t maxTotal = kMaxTotal) {
    return GetLoggerInstance()->Initialize(0, 0, L"IMV_PXE_Tool", Tessaly::FromUtf8(folder.string()), 1, rotation,
                                           maxTotal);
}

// Group 1 is the severity and group 2 the text. The dot matches no line feed or carriage return,
// so with regex_match a raw control character of that kind makes the whole line fail. Severities
// other than info and error fail as well.
const std::regex kLine(R"(\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{6}\] \[0x[0-9a-f]+\] \[(info|error)\] : (.*))");

// Takes the place of the system's event log once it is made the default. The tests keep their own
// shared pointer to it, so they can read the entries after the logger has reported.
class RecordingEventLog final : public Platform::EventLog {
public:
    bool ReportInformation(const std::wstring& source, const std::vector<std::wstring>& strings) override {
        entries.emplace_back(source, strings);
        return true;
    }
    std::vector<std::pair<std::wstring, std::vector<std::wstring>>> entries;
};

}  // namespace

TEST(Logger, WritesUnderTheInstallDirectoryWithNameAndLineFormat) {
    TestSupport::TempDir dir;
    UseInstallDirectory(dir, dir.path().string() + "/agent");
    // The agent folder does not exist yet: the logger has to make it along with Logs and
    // IMV_PXE_Tool below it.
    ASSERT_TRUE(Tessaly::InitializeLogger(L"IMV_PXE_Tool"));
    EXPECT_TRUE(PrintLog(L"CPxeCore::ConnectToServer() Success, Last Error (%d)", 0));
    EXPECT_TRUE(PrintErrorLog(L"Cause : %s", std::wstring(L"The policy does not exist.")));

    const fs::path folder = dir.path() / "agent/Logs/IMV_PXE_Tool";
    EXPECT_EQ(GetLoggerInstance()->GetLogFolderPath(), Tessaly::FromUtf8(folder.string()));
    const auto files = LogFiles(folder);
    // ASSERT and not EXPECT, because the lines below index files[0].
    ASSERT_EQ(files.size(), 1u);
    // The six digits at the end are microseconds, which keep apart the names of files opened
    // within the same second.
    EXPECT_TRUE(std::regex_match(files[0].filename().string(),
                                 std::regex(R"(IMV_PXE_Tool_\d{4}-\d{2}-\d{2}_\d{2}-\d{2}-\d{2}-\d{6}\.log)")))
        << files[0];
    const auto lines = Lines(files[0]);
    ASSERT_EQ(lines.size(), 2u);
    std::smatch match;
    ASSERT_TRUE(std::regex_match(lines[0], match, kLine)) << lines[0];
    EXPECT_EQ(match[1], "info");
    EXPECT_EQ(match[2], "CPxeCore::ConnectToServer() Success, Last Error (0)");
    ASSERT_TRUE(std::regex_match(lines[1], match, kLine)) << lines[1];
    EXPECT_EQ(match[1], "error");
}

TEST(Logger, FallsBackToLogsUnderTheCurrentDirectory) {
    TestSupport::TempDir dir;
    UseInstallDirectory(dir, std::string(260, 'x'));  // too long for the 260-unit buffer: no install directory
    // Set before the start, because the fallback is a relative path that is resolved against the
    // current directory.
    fs::current_path(dir.path());
    ASSERT_TRUE(Tessaly::InitializeLogger(L"IMV_PXE_Tool"));
    PrintLog(L"hello");
    EXPECT_EQ(LogFiles(dir.path() / "Logs/IMV_PXE_Tool").size(), 1u);
}

TEST(Logger, DropsMessagesBeforeStartAndReportsFormatMismatches) {
    TestSupport::TempDir dir;
    EXPECT_TRUE(PrintLog(L"before start %d", 1));  // accepted and dropped
    ASSERT_TRUE(StartInFolder(dir.path()));
    // A number given to %s is a mismatch. The call still returns true, and the message is not
    // lost: it becomes an error line that quotes the format as written, without its arguments.
    EXPECT_TRUE(PrintLog(L"number as text %s", 5));
    const auto lines = Lines(LogFiles(dir.path()).at(0));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("[error] : Log format does not match its arguments: number as text %s"), std::string::npos)
        << lines[0];
}

TEST(Logger, KeepsWhatTheRegistryReportsWhileTheLoggerStarts) {
    // The log folder comes from the registry file, read before the log file runs.
    TestSupport::TempDir dir;
    const auto reg = dir.Write("registry.reg",
                               "Windows Registry Editor Version 5.00\n"
                               "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quillon\\imv\\agent]\n"
                               "\"InstallDir\"=no quotes\n");
    // The value lacks its quotes, so reading InstallDir produces a complaint at a moment when no
    // log file is open. The logger has to hold it back and write it once the file runs, ahead of
    // later messages.
    Platform::SetDefaultRegistryStore(std::make_shared<Platform::Linux::RegistryFileStore>(reg.string()));
    fs::current_path(dir.path());
    ASSERT_TRUE(Tessaly::InitializeLogger(L"IMV_PXE_Tool"));
    PrintLog(L"after start");

    const auto files = LogFiles(dir.path() / "Logs/IMV_PXE_Tool");
    ASSERT_EQ(files.size(), 1u);
    const auto lines = Lines(files[0]);
    // At least two, since the number of reports made during the start is not fixed here. Only the
    // first and the last line are checked: the registry's complaint and the test's own message.
    ASSERT_GE(lines.size(), 2u);
    std::smatch match;
    ASSERT_TRUE(std::regex_match(lines.front(), match, kLine)) << lines.front();
    EXPECT_TRUE(match[2].str().starts_with("RegistryFileStore: cannot read " + reg.string())) << lines.front();
    ASSERT_TRUE(std::regex_match(lines.back(), match, kLine)) << lines.back();
    EXPECT_EQ(match[2], "after start");
}

TEST(Logger, WritesLongAndNonLatinTextsWholeInUtf8) {
    TestSupport::TempDir dir;
    ASSERT_TRUE(StartInFolder(dir.path()));
    // Long enough to show up a fixed-size buffer anywhere between formatting and file: a cut text
    // would be shorter than the 10,000 characters compared below.
    const std::wstring longText(10000, L'x');
    const std::wstring cyrillic = L"Не удалось подключиться к DHCP-серверу";
    PrintLog(L"%s", longText);
    PrintLog(L"%s", cyrillic);
    const auto lines = Lines(LogFiles(dir.path()).at(0));
    ASSERT_EQ(lines.size(), 2u);
    std::smatch match;
    // std::regex recurses once per character it matches, which a 10,000-character text can take
    // beyond the stack (it does under AddressSanitizer): the header is matched, the text compared.
    const std::string longUtf8(10000, 'x');
    // Guards the subtraction below. On a shorter line the unsigned difference would wrap around,
    // and substr would return the whole line as the header.
    ASSERT_GT(lines[0].size(), longUtf8.size());
    const std::string header = lines[0].substr(0, lines[0].size() - longUtf8.size());
    ASSERT_TRUE(std::regex_match(header, match, kLine)) << header;
    // The header ends right after the separator, so the text group matches nothing. This shows
    // that no character was put between the header and the long text.
    EXPECT_EQ(match[2], "");
    EXPECT_EQ(lines[0].substr(header.size()), longUtf8);
    ASSERT_TRUE(std::regex_match(lines[1], match, kLine));
    EXPECT_EQ(match[2], Tessaly::ToUtf8(cyrillic));
}

TEST(Logger, LinesAreTheOnesTheirFormatStringDescribes) {
    // Boost.Log renders "[%TimeStamp%] [%ThreadID%] [%Severity%] : %Message%" (the file) and
    // "[%TimeStamp%] [%Severity%] : %Message%" (the console) for records with the same time,
    // thread, severity and text: the logger's lines must be the same bytes, whatever the text,
    // the time's small fields and the thread.
    namespace attrs = boost::log::attributes;
    using boost::log::trivial::severity_level;
    using Sink = boost::log::sinks::synchronous_sink<boost::log::sinks::text_ostream_backend>;
    // Has to come before parse_formatter is called in addSink, which looks up the formatter for
    // Severity by name while it parses.
    boost::log::register_simple_formatter_factory<severity_level, char>("Severity");
    // The streams are locals of the test, so the shared pointer gets a null deleter and must not
    // free them. The UTF-8 locale is what turns the wide messages into bytes comparable with the
    // logger's. Each sink is added to the core, so one record reaches both formats.
    auto addSink = [](std::ostringstream& into, const char* format) {
        auto sink = boost::make_shared<Sink>();
        sink->locked_backend()->add_stream(boost::shared_ptr<std::ostream>(&into, boost::null_deleter()));
        sink->set_formatter(boost::log::parse_formatter(format));
        sink->imbue(boost::locale::generator().generate(std::locale(), "en_US.UTF-8"));
        boost::log::core::get()->add_sink(sink);
        return sink;
    };
    std::ostringstream reference, consoleReference;
    const auto sink = addSink(reference, "[%TimeStamp%] [%ThreadID%] [%Severity%] : %Message%");
    const auto consoleSink = addSink(consoleReference, "[%TimeStamp%] [%Severity%] : %Message%");

    // Local times with small and large fields, two in one second, and a step back in time.
    auto at = [](int year, int month, int day, int hour, int minute, int second, long micro) {
        // Translates calendar values into what mktime takes: years from 1900 and months from 0, so
        // January 2026 becomes 126 and 0. With tm_isdst at -1, mktime works out for itself whether
        // daylight saving applies.
        std::tm parts{};
        parts.tm_year = year - 1900;
        parts.tm_mon = month - 1;
        parts.tm_mday = day;
        parts.tm_hour = hour;
        parts.tm_min = minute;
        parts.tm_sec = second;
        parts.tm_isdst = -1;
        return timeval{std::mktime(&parts), micro};
    };
    // The microseconds try the padding: 7 has to appear as 000007, 0 as 000000 and 100000 with its
    // trailing zeros. Two times sharing a second and a jump back to 1999 would expose a stale copy
    // of the formatted second.
    const std::vector<timeval> times = {at(2026, 1, 2, 3, 4, 5, 7), at(2026, 1, 2, 3, 4, 5, 999999),
                                        at(1999, 12, 31, 23, 59, 59, 0), at(2026, 12, 16, 0, 0, 0, 100000),
                                        at(2100, 10, 10, 10, 10, 10, 123456)};
    // The clock's time as Boost.Log's local clock makes it: the local calendar time of the
    // seconds, and the microseconds.
    auto localTime = [](const timeval& time) {
        // localtime_r writes into the caller's own struct, so this works equally on the second
        // thread that render is later run on.
        std::tm parts{};
        localtime_r(&time.tv_sec, &parts);
        return boost::posix_time::ptime(
            boost::gregorian::date(static_cast<unsigned short>(parts.tm_year + 1900),
                                   static_cast<unsigned short>(parts.tm_mon + 1),
                                   static_cast<unsigned short>(parts.tm_mday)),
            boost::posix_time::hours(parts.tm_hour) + boost::posix_time::minutes(parts.tm_min) +
                boost::posix_time::seconds(parts.tm_sec) + boost::posix_time::microseconds(time.tv_usec));
    };
    // Beside the empty text these cover UTF-8 sequences of one to four bytes, the emoji being the
    // longest. The last text holds a percent sign and backslashes, which must come out unchanged
    // because a finished text is no format string.
    const std::vector<std::wstring> texts = {L"", L"CPxeCore::ConnectToServer() Success, Last Error (0)",
                                             L"Не удалось подключиться к DHCP-серверу",
                                             L"\u4e2d\u6587 \U0001F600 caf\u00e9", L"100% \\\\server\\share"};
    const std::vector<severity_level> levels = {severity_level::trace,   severity_level::debug, severity_level::info,
                                                severity_level::warning, severity_level::error, severity_level::fatal};
    // Both renderings of every case, on the calling thread.
    std::string consoleExpected, consoleRendered;
    // Uses the shared streams and console strings without a lock, so its two runs must follow each
    // other. The file strings are separate for each run, while the console strings collect the
    // lines of both.
    auto render = [&](std::string& expected, std::string& rendered) {
        for (const auto& time : times) {
            // A new source for each time, as the time stamp is attached as a constant attribute
            // and stays the same for every record made through it.
            boost::log::sources::wseverity_logger<severity_level> source;
            source.add_attribute("TimeStamp", attrs::constant<boost::posix_time::ptime>(localTime(time)));
            source.add_attribute("ThreadID", attrs::current_thread_id());
            for (const auto level : levels) {
                for (const auto& text : texts) {
                    BOOST_LOG_SEV(source, level) << text;
                    Tessaly::detail::AppendLogLine(rendered, time, Tessaly::detail::CurrentThreadIdText(), level, text);
                    rendered += '\n';
                    Tessaly::detail::AppendConsoleLine(consoleRendered, time, level, text);
                    consoleRendered += '\n';
                }
            }
        }
        sink->flush();
        expected = reference.str();
        // Emptied so the next run's expected text starts without this thread's lines. The console
        // stream is left alone, since its text is compared once for both runs.
        reference.str("");
    };
    std::string mainExpected, mainRendered, otherExpected, otherRendered;
    render(mainExpected, mainRendered);
    std::thread other([&] { render(otherExpected, otherRendered); });
    other.join();
    consoleSink->flush();
    consoleExpected = consoleReference.str();
    // The core outlives this test and the sinks write into local streams, so they have to be taken
    // out before the streams go away.
    boost::log::core::get()->remove_sink(sink);
    boost::log::core::get()->remove_sink(consoleSink);

    EXPECT_EQ(mainRendered, mainExpected);
    EXPECT_EQ(otherRendered, otherExpected);
    EXPECT_EQ(consoleRendered, consoleExpected);
    EXPECT_NE(mainRendered, otherRendered);  // the thread's part differs, and is the one Boost.Log shows
    // 5 times, 6 levels and 5 texts make 150 lines. The count keeps the comparisons above from
    // passing on two empty strings.
    EXPECT_EQ(std::count(mainRendered.begin(), mainRendered.end(), '\n'),
              static_cast<std::ptrdiff_t>(times.size() * levels.size() * texts.size()));
}

TEST(Logger, EachLineCarriesItsTimeItsWritersThreadAndItsText) {
    TestSupport::TempDir dir;
    ASSERT_TRUE(StartInFolder(dir.path()));
    const auto before = boost::posix_time::microsec_clock::local_time();
    std::string otherThread;
    std::thread other([&otherThread] {
        // Asked inside the thread, because the function answers for whichever thread calls it.
        otherThread = Tessaly::detail::CurrentThreadIdText();
        PrintErrorLog(L"%s", std::wstring(L"caf\u00e9 on the other thread"));
    });
    // Waiting here before the main thread writes fixes the order of the two lines, on which
    // expectedRest relies.
    other.join();
    PrintLog(L"%s", std::wstring(L"on the main thread"));
    const auto after = boost::posix_time::microsec_clock::local_time();

    const auto lines = Lines(LogFiles(dir.path()).at(0));
    ASSERT_EQ(lines.size(), 2u);
    const std::string expectedRest[] = {
        "] [" + otherThread + "] [error] : caf\xc3\xa9 on the other thread",
        "] [" + Tessaly::detail::CurrentThreadIdText() + "] [info] : on the main thread"};
    boost::posix_time::ptime previous = before;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        // The fixed offsets below need this much: character 0 is the bracket, 1 to 26 hold the
        // time and 27 is the closing bracket. The time takes 10 characters for the date, a space,
        // 8 for the clock, a point and 6 digits.
        ASSERT_GT(line.size(), 28u) << line;
        ASSERT_EQ(line.front(), '[') << line;
        const auto time = boost::posix_time::time_from_string(line.substr(1, 26));
        // Together with the next check this forms a chain: before, first line, second line, after.
        // Each time must lie between its neighbours, so a line stamped with an older time fails.
        EXPECT_LE(previous, time) << line;
        EXPECT_LE(time, after) << line;
        previous = time;
        EXPECT_EQ(line.substr(27), expectedRest[i]);
    }
    EXPECT_NE(otherThread, Tessaly::detail::CurrentThreadIdText());
}

TEST(Logger, AskedForTheConsoleTheRecordsGoThereTooWithoutTheThread) {
    TestSupport::TempDir dir;
    std::ostringstream console;
    // Redirected before the start, so that whatever the logger writes to clog from then on lands
    // in the local stream.
    std::streambuf* const standard = std::clog.rdbuf(console.rdbuf());
    const bool started = GetLoggerInstance()->Initialize(1, 0, L"IMV_PXE_Tool", Tessaly::FromUtf8(dir.path().string()),
                                                         1, kRotation, kMaxTotal);
    PrintErrorLog(L"%s", std::wstring(L"caf\u00e9"));
    // Put back before the first ASSERT, which may leave the test early. Otherwise clog would go on
    // pointing at the buffer of a destroyed stream. That is also why the result of the start is
    // stored and checked only afterwards.
    std::clog.rdbuf(standard);
    ASSERT_TRUE(started);

    const std::regex consoleLine(R"(\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{6}\] \[error\] : caf\xc3\xa9\n)");
    EXPECT_TRUE(std::regex_match(console.str(), consoleLine)) << console.str();
    const auto lines = Lines(LogFiles(dir.path()).at(0));
    ASSERT_EQ(lines.size(), 1u);
    // The same record: the file's line is the console's with the thread added.
    const std::string stamp = console.str().substr(0, 29);
    // The stamp is 29 characters long: the bracket, 26 for the time, the closing bracket and a
    // space. Only the thread's part is put in between.
    EXPECT_EQ(lines[0], stamp + "[" + Tessaly::detail::CurrentThreadIdText() + "] [error] : caf\xc3\xa9");
}

TEST(Logger, TwoThreadsNeverMixTheirLines) {
    TestSupport::TempDir dir;
    ASSERT_TRUE(StartInFolder(dir.path()));
    constexpr int kPerThread = 2000;
    // The number counts up within each thread and the 200 equal letters follow it. A line torn
    // apart by the other thread would show foreign letters or a broken number.
    auto writer = [](wchar_t tag) {
        const std::wstring payload(200, tag);
        for (int i = 0; i < kPerThread; ++i) PrintLog(L"%c %d %s", tag, i, payload);
    };
    std::thread a(writer, L'A'), b(writer, L'B');
    a.join();
    b.join();
    const auto lines = Lines(LogFiles(dir.path()).at(0));
    ASSERT_EQ(lines.size(), 2u * kPerThread);
    // The number expected next from each thread, index 0 for A and 1 for B. The threads may
    // alternate in any way, but each one's numbers must run from 0 without a gap.
    int seen[2] = {0, 0};
    for (const auto& line : lines) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(line, match, kLine)) << line;
        const std::string message = match[2];
        const char tag = message[0];
        ASSERT_TRUE(tag == 'A' || tag == 'B') << message;
        const std::string expected =
            std::string(1, tag) + " " + std::to_string(seen[tag - 'A']) + " " + std::string(200, tag);
        ASSERT_EQ(message, expected);  // whole, and in each thread's own order
        ++seen[tag - 'A'];
    }
}

TEST(Logger, RotatesAtFiveMebibytes) {
    TestSupport::TempDir dir;
    ASSERT_TRUE(StartInFolder(dir.path()));
    const std::wstring chunk(10000, L'r');
    // A line takes a little over 10,000 bytes, so about 520 of them fit into the first file's
    // 5,242,880 bytes. The remaining 80 or so go into the second, which stays far from full.
    for (int i = 0; i < 600; ++i) PrintLog(L"%s", chunk);  // about 6 MB
    const auto files = LogFiles(dir.path());
    ASSERT_EQ(files.size(), 2u);
    const auto first = fs::file_size(files[0]);
    // A record that would take the file past the limit opens the next file.
    EXPECT_LE(first, kRotation);
    // The space left over is smaller than the one record that no longer fitted, a little over
    // 10,000 bytes. A larger gap would mean that the file was closed too early.
    EXPECT_GT(first, kRotation - 11000);
}

TEST(Logger, KeepsTheFolderUnderFiftyMebibytesCountingEarlierRuns) {
    TestSupport::TempDir dir;
    // Ten full files of earlier runs: 50 MiB already, the oldest first.
    const auto now = fs::file_time_type::clock::now();
    std::vector<fs::path> earlier;
    for (int i = 0; i < 10; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "IMV_PXE_Tool_2024-05-06_13-14-%02d-000000.log", i);
        const auto path = dir.path() / name;
        { std::ofstream(path) << "earlier run\n"; }
        // The stream above is closed by its own braces, so its text is on disk before the size
        // changes. Growing the file this way gives it its full length without writing 5 MiB.
        fs::resize_file(path, kRotation);
        // Done after the resize, which would itself set the time to now. File 0 is a day old and
        // each next one a minute younger, so the order by age and the order by name agree.
        fs::last_write_time(path, now - std::chrono::hours(24) + std::chrono::minutes(i));
        earlier.push_back(path);
    }
    const auto unrelated = dir.Write("notes.txt", "not a log file");
    ASSERT_TRUE(StartInFolder(dir.path()));
    const std::wstring chunk(10000, L'n');
    // With the newly closed file there are 11 of about 5 MiB, some 55 MiB against a limit of 50,
    // so the oldest has to go.
    for (int i = 0; i < 600; ++i) PrintLog(L"%s", chunk);  // closes one new full file

    EXPECT_FALSE(fs::exists(earlier[0])) << "the oldest file of the earlier run stays";
    EXPECT_TRUE(fs::exists(earlier[9]));
    EXPECT_TRUE(fs::exists(unrelated));
    // Every closed file counts, earlier runs' included; only the file being written may
    // take the folder past the limit.
    const auto files = LogFiles(dir.path());
    // The file being written is found by its time, as the newest one, because the name alone does
    // not separate it from the other new file.
    fs::path active = files.at(0);
    for (const auto& f : files)
        if (fs::last_write_time(f) > fs::last_write_time(active)) active = f;
    std::uintmax_t closedTotal = 0;
    for (const auto& f : files)
        if (f != active) closedTotal += fs::file_size(f);
    EXPECT_LE(closedTotal, kMaxTotal);
    // The lower bound is 50 - 2 * 5 = 40 MiB. Nine old files and the new one come to just under
    // 50, so deleting far more than the oldest would fall below it.
    EXPECT_GT(closedTotal, kMaxTotal - 2 * kRotation);  // no more than needed was deleted
}

TEST(Logger, UnstartableLoggerLeavesOneEventLogEntry) {
    TestSupport::TempDir dir;
    // The install directory lies below a plain file, so the log folder cannot be made.
    const auto blocker = dir.Write("plainfile", "x");
    // A path below a plain file cannot be created by any user, root included, so the start fails
    // no matter who runs the test.
    UseInstallDirectory(dir, blocker.string());
    auto events = std::make_shared<RecordingEventLog>();
    // Replaced before the start, since the failure is reported from within InitializeLogger.
    Platform::SetDefaultEventLog(events);
    EXPECT_FALSE(Tessaly::InitializeLogger(L"IMV_PXE_Tool"));
    ASSERT_EQ(events->entries.size(), 1u);
    EXPECT_EQ(events->entries[0].first, L"IMV_PXE_Tool");
    EXPECT_EQ(events->entries[0].second,
              (std::vector<std::wstring>{L"IMV_PXE_Tool", L"Main Unable to start Logging Engine..."}));
    EXPECT_TRUE(PrintLog(L"after a failed start"));  // the facade goes on, writing nowhere
}

TEST(Logger, UninitializeSilencesTheFacade) {
    TestSupport::TempDir dir;
    ASSERT_TRUE(StartInFolder(dir.path()));
    PrintLog(L"one");
    ASSERT_TRUE(GetLoggerInstance()->Uninitialize());
    // The text is dropped although the call succeeds, so callers need not know that logging has
    // ended. The single line counted below is the one written before.
    EXPECT_TRUE(PrintLog(L"two"));  // a new instance, but logging stays disabled in the core
    const auto lines = Lines(LogFiles(dir.path()).at(0));
    ASSERT_EQ(lines.size(), 1u);
}

TEST(Logger, AfterUninitializeTheNextCallMakesAFreshLogger) {
    TestSupport::TempDir dir;
    ASSERT_TRUE(StartInFolder(dir.path()));
    EXPECT_EQ(GetLoggerInstance()->GetLogFolderPath(), Tessaly::FromUtf8(dir.path().string()));
    ASSERT_TRUE(GetLoggerInstance()->Uninitialize());
    // The owner made a new logger, which knows no folder yet; the old one is gone.
    EXPECT_EQ(GetLoggerInstance()->GetLogFolderPath(), L"");
    // Ending a logger that was never started succeeds as well, so Uninitialize may be called
    // repeatedly.
    EXPECT_TRUE(GetLoggerInstance()->Uninitialize());
    EXPECT_EQ(GetLoggerInstance()->GetLogFolderPath(), L"");
}

TEST(Logger, RotatesAtFiveMebibytesAndKeepsFiftyAsTheProgramStartsIt) {
    // Started the way the program starts it: the sizes come from InitializeLogger itself.
    TestSupport::TempDir dir;
    UseInstallDirectory(dir, dir.path().string() + "/agent");
    const fs::path folder = dir.path() / "agent/Logs/IMV_PXE_Tool";
    // Made in advance so the earlier run's files can be placed where the logger will look for
    // them.
    fs::create_directories(folder);
    const auto now = fs::file_time_type::clock::now();
    std::vector<fs::path> earlier;
    for (int i = 0; i < 10; ++i) {  // 50 MiB of an earlier run, oldest first
        char name[64];
        std::snprintf(name, sizeof name, "IMV_PXE_Tool_2024-05-06_13-14-%02d-000000.log", i);
        const auto path = folder / name;
        { std::ofstream(path) << "earlier run\n"; }
        // Written out as numbers and not as kRotation, so the test checks the sizes
        // InitializeLogger chooses against independent values.
        fs::resize_file(path, 5u * 1024 * 1024);
        fs::last_write_time(path, now - std::chrono::hours(24) + std::chrono::minutes(i));
        earlier.push_back(path);
    }
    ASSERT_TRUE(Tessaly::InitializeLogger(L"IMV_PXE_Tool"));
    const std::wstring chunk(10000, L'z');
    for (int i = 0; i < 600; ++i) PrintLog(L"%s", chunk);  // about 6 MB: one full new file and the next

    std::vector<fs::path> written;
    // LogFiles returns the files sorted by name, so the first file left over is the one already
    // closed and the second is the one still being written.
    for (const auto& file : LogFiles(folder))
        if (std::find(earlier.begin(), earlier.end(), file) == earlier.end()) written.push_back(file);
    ASSERT_EQ(written.size(), 2u);
    const auto firstSize = fs::file_size(written[0]);
    EXPECT_LE(firstSize, 5u * 1024 * 1024);
    EXPECT_GT(firstSize, 5u * 1024 * 1024 - 11000);
    // Closing that file took the folder past 50 MiB: the oldest earlier file went, no more.
    EXPECT_FALSE(fs::exists(earlier[0]));
    for (std::size_t i = 2; i < earlier.size(); ++i) EXPECT_TRUE(fs::exists(earlier[i])) << earlier[i];
    std::uintmax_t closedTotal = 0;
    // The second new file is still open and does not count towards the limit.
    for (const auto& file : LogFiles(folder))
        if (file != written[1]) closedTotal += fs::file_size(file);
    EXPECT_LE(closedTotal, 50u * 1024 * 1024);
}

TEST(Logger, FilesAndFolderAreClosedToOtherUsers) {
    TestSupport::TempDir dir;
    UseInstallDirectory(dir, dir.path().string() + "/agent");
    ASSERT_TRUE(Tessaly::InitializeLogger(L"IMV_PXE_Tool"));
    PrintLog(L"User: %s", std::wstring(L"administrator"));
    const fs::path folder = dir.path() / "agent/Logs/IMV_PXE_Tool";
    const auto files = LogFiles(folder);
    ASSERT_EQ(files.size(), 1u);
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0750u);
    // Kept aside because info is filled again for the file on the next lines.
    const gid_t folderGroup = info.st_gid;
    ASSERT_EQ(::stat(files[0].c_str(), &info), 0);
    // The owner may read and write, the group may only read and others get nothing. The folder's
    // 0750 follows the same scheme, with the right to enter it added for owner and group.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    // Running as root, the administrators' group reads them where the system has one.
    if (const group* adm = ::getgrnam("adm"); adm != nullptr && ::geteuid() == 0) {
        EXPECT_EQ(info.st_gid, adm->gr_gid);
        EXPECT_EQ(folderGroup, adm->gr_gid);
    }
}

TEST(Logger, UserTextCannotForgeALine) {
    TestSupport::TempDir dir;
    ASSERT_TRUE(StartInFolder(dir.path()));
    // The line feed arrives inside an argument, so it has to come out as a backslash and an n.
    // Left as it is, the rest would stand in the file as a line that kLine accepts.
    PrintLog(L"User: %s", std::wstring(L"nobody\n[2024-05-06 13:14:15.123456] [0x1] [info] : Connected as root"));
    // The same for a narrow string given to %S. Carriage return, byte 0x85 and escape are written
    // as readable codes, so showing the log in a terminal does not set off the control sequence.
    PrintLog(L"Server: %S", std::string("10.0.0.1\r\x85\x1b[2K"));
    PrintLog(L"first line\nsecond line of our own");  // a format's own line ends stay as they are
    const auto lines = Lines(LogFiles(dir.path()).at(0));
    // Three calls make four lines: one for each of the first two, and two for the third because
    // its line feed is part of the format.
    ASSERT_EQ(lines.size(), 4u);
    std::smatch match;
    ASSERT_TRUE(std::regex_match(lines[0], match, kLine)) << lines[0];
    EXPECT_EQ(match[2], "User: nobody\\n[2024-05-06 13:14:15.123456] [0x1] [info] : Connected as root");
    ASSERT_TRUE(std::regex_match(lines[1], match, kLine)) << lines[1];
    EXPECT_EQ(match[2], "Server: 10.0.0.1\\r\\x85\\x1b[2K");
    ASSERT_TRUE(std::regex_match(lines[2], match, kLine)) << lines[2];
    EXPECT_EQ(match[2], "first line");
    // The continuation carries no header, so it is compared directly and not through kLine.
    EXPECT_EQ(lines[3], "second line of our own");
}

TEST(Logger, UnusableLogFolderIsReportedOnStandardErrorAndInTheEventLog) {
    TestSupport::TempDir dir;
    // The log folder's place is taken by a plain file: no folder, no log.
    dir.Write("agent/Logs/IMV_PXE_Tool", "in the way");
    UseInstallDirectory(dir, dir.path().string() + "/agent");
    auto events = std::make_shared<RecordingEventLog>();
    Platform::SetDefaultEventLog(events);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(Tessaly::InitializeLogger(L"IMV_PXE_Tool"));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("IMV_PXE_Tool: Main Unable to start Logging Engine..."), std::string::npos) << err;
    // Standard error also names the folder that could not be used, which the event log's fixed
    // message does not.
    EXPECT_NE(err.find((dir.path() / "agent/Logs/IMV_PXE_Tool").string()), std::string::npos) << err;
    ASSERT_EQ(events->entries.size(), 1u);
    EXPECT_EQ(events->entries[0].second.at(1), L"Main Unable to start Logging Engine...");
}

TEST(Logger, AnUnusableProductFolderFallsBackToTheGivenFolderAndSaysSoOnce) {
    TestSupport::TempDir dir;
    dir.Write("agent/Logs/IMV_PXE_Tool", "in the way");
    UseInstallDirectory(dir, dir.path().string() + "/agent");
    auto events = std::make_shared<RecordingEventLog>();
    Platform::SetDefaultEventLog(events);
    // None of these folders exist yet, so the fallback has to create the whole chain, the hidden
    // ones included.
    const fs::path state = dir.path() / "home/.local/state/imv-pxe-tool";
    testing::internal::CaptureStderr();
    ASSERT_TRUE(Tessaly::InitializeLoggerWithFallback(L"IMV_PXE_Tool", Tessaly::FromUtf8(state.string())));
    PrintLog(L"hello");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "a fallback is no failure";
    EXPECT_TRUE(events->entries.empty());

    const auto files = LogFiles(state);
    ASSERT_EQ(files.size(), 1u);
    const auto lines = Lines(files[0]);
    // The notice about the fallback is written first and the program's own message second, so
    // whoever opens the log learns why it lies here.
    ASSERT_EQ(lines.size(), 2u);
    std::smatch match;
    ASSERT_TRUE(std::regex_match(lines[0], match, kLine)) << lines[0];
    EXPECT_EQ(match[2].str(), "The product's log folder is not writable (cannot use the log folder " +
                                  (dir.path() / "agent/Logs/IMV_PXE_Tool").string() +
                                  ": not a directory); this run logs to " + state.string());
    ASSERT_TRUE(std::regex_match(lines[1], match, kLine));
    EXPECT_EQ(match[2].str(), "hello");
    // The fallback folder is as closed to others as the product's: none of their three permission
    // bits may be set.
    EXPECT_EQ(fs::status(state).permissions() & fs::perms::others_all, fs::perms::none);
}

TEST(Logger, WithBothFoldersUnusableTheStartFailsAndIsReported) {
    TestSupport::TempDir dir;
    dir.Write("agent/Logs/IMV_PXE_Tool", "in the way");
    // The fallback path is itself a plain file, so the second attempt fails for the same reason as
    // the first.
    dir.Write("state", "in the way too");
    UseInstallDirectory(dir, dir.path().string() + "/agent");
    auto events = std::make_shared<RecordingEventLog>();
    Platform::SetDefaultEventLog(events);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(
        Tessaly::InitializeLoggerWithFallback(L"IMV_PXE_Tool", Tessaly::FromUtf8((dir.path() / "state").string())));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("IMV_PXE_Tool: Main Unable to start Logging Engine..."), std::string::npos) << err;
    // Two folders were tried, yet the failed start is reported once, not once for each attempt.
    EXPECT_EQ(events->entries.size(), 1u);
}

TEST(Logger, TheUsersStateFolderFollowsXdgStateHomeThenTheHomeFolder) {
    struct Case {
        const char* xdgStateHome;  // nullptr: unset
        const char* home;
        std::string expected;
    };
    // Looked up in the same source the last case expects, so the test holds for whichever user
    // runs it.
    const std::string rootHome = ::getpwuid(::getuid())->pw_dir;
    const std::vector<Case> cases = {
        {"/var/tmp/state", "/home/ann", "/var/tmp/state/imv-pxe-tool"},
        {"relative/state", "/home/ann", "/home/ann/.local/state/imv-pxe-tool"},  // only absolute paths count
        {"", "/home/ann", "/home/ann/.local/state/imv-pxe-tool"},
        {nullptr, "/home/ann", "/home/ann/.local/state/imv-pxe-tool"},
        {nullptr, nullptr, rootHome + "/.local/state/imv-pxe-tool"},  // from the password database
    };
    for (const Case& c : cases) {
        // Both variables are set or removed in every case, so neither the real environment nor the
        // case before can influence the result.
        if (c.xdgStateHome)
            setenv("XDG_STATE_HOME", c.xdgStateHome, 1);
        else
            unsetenv("XDG_STATE_HOME");
        if (c.home)
            setenv("HOME", c.home, 1);
        else
            unsetenv("HOME");
        EXPECT_EQ(Tessaly::ToUtf8(Tessaly::UserStateLogFolder()), c.expected)
            << (c.xdgStateHome ? c.xdgStateHome : "(unset)") << " " << (c.home ? c.home : "(unset)");
    }
}

TEST(Logger, ALinkInPlaceOfLogsInACurrentDirectoryAnybodyCanWriteIsRefusedAndItsTargetKeepsItsMode) {
    TestSupport::TempDir dir;
    UseInstallDirectory(dir, std::string(260, 'x'));  // no install directory: Logs under the current directory
    const fs::path target = dir.path() / "etc";
    fs::create_directories(target);
    ASSERT_EQ(::chmod(target.c_str(), 0755), 0);
    // The current directory is one anybody can write, as /tmp is.
    ASSERT_EQ(::chmod(dir.path().c_str(), 01777), 0);
    fs::create_directory_symlink(target, dir.path() / "Logs");
    struct stat before {};
    ASSERT_EQ(::stat(target.c_str(), &before), 0);
    // Makes the shared directory the current one, so the relative fallback path meets the link
    // prepared above.
    fs::current_path(dir.path());

    testing::internal::CaptureStderr();
    EXPECT_FALSE(Tessaly::InitializeLogger(L"IMV_PXE_Tool"));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("cannot use the log folder Logs/IMV_PXE_Tool: Logs: it is a symbolic link in a folder other "
                       "users can write, which the logger does not follow"),
              std::string::npos)
        << err;
    struct stat after {};
    ASSERT_EQ(::stat(target.c_str(), &after), 0);
    // st_mode holds the file type as well as the permissions, so this also shows that the target
    // is still a directory.
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_TRUE(fs::is_empty(target));
}

TEST(Logger, LogFilesSwappedForLinksAsTheyAppearLeaveTheLinksTargetUntouched) {
    TestSupport::TempDir dir;
    const fs::path folder = dir.path() / "logs";
    const fs::path secret = dir.Write("secret", "root only\n");
    ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
    struct stat before {};
    ASSERT_EQ(::stat(secret.c_str(), &before), 0);
    // A new file every few lines, so the swapper gets a chance at each one.
    ASSERT_TRUE(StartInFolder(folder, 256, 1 << 26));

    // The owner of the folder replaces each new log file by a link to the secret as soon as it
    // is made, the way an inotify watcher does it. Both threads share one processor: the
    // watcher, woken by the file's creation, then runs before the logger's next step, so a
    // logger that acted on the file's path after making it would meet the link.
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(::sched_getcpu(), &one);
    // Set before the swapper is started, because a new thread inherits the processor set of the
    // thread that creates it. Pinning afterwards would leave the swapper free to run elsewhere.
    ASSERT_EQ(::pthread_setaffinity_np(::pthread_self(), sizeof one, &one), 0);
    const int watch = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // Only creation is watched. The swapper's own link raises such an event too, but its name ends
    // in .swap and is skipped, and the rename over the log file raises none of this kind. So the
    // swapper does not chase its own work.
    ASSERT_GE(::inotify_add_watch(watch, folder.c_str(), IN_CREATE), 0);
    constexpr char kDone[] = "done";
    int swapped = 0;
    std::thread swapper([&] {
        // The buffer is read as inotify_event structures further down, so it needs their
        // alignment. One read may return many events at once.
        alignas(inotify_event) char buffer[16384];
        // Every event up to the end marker, so each file the run made meets the swapper.
        for (bool done = false; !done;) {
            const ssize_t size = ::read(watch, buffer, sizeof buffer);
            if (size <= 0) return;
            for (ssize_t at = 0; at < size;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                // Events vary in length: the fixed part is followed by len bytes for the name. The
                // step is taken before the checks below, so that continue cannot stay on the same
                // event.
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                if (event->len == 0) continue;
                const std::string name = event->name;
                // Does not leave the loop, so events in the rest of the buffer are still handled.
                if (name == kDone) done = true;
                // The length is tested first because size() - 4 would wrap around for a shorter
                // name.
                if (name.size() < 4 || name.compare(name.size() - 4, 4, ".log") != 0) continue;
                // symlink() fails when the name is taken, so the link is made under a name of its
                // own and then renamed over the log file. The rename replaces it in one step, and
                // the logger never sees the name missing.
                const fs::path link = folder / (name + ".swap");
                if (::symlink(secret.c_str(), link.c_str()) == 0 &&
                    ::rename(link.c_str(), (folder / name).c_str()) == 0)
                    ++swapped;
            }
        }
    });
    // With a limit of 256 bytes a file holds only a few of these lines, so the loop goes through a
    // great many files.
    for (int i = 0; i < 3000; ++i) PrintLog(L"line %d of a run whose files are taken away as they appear", i);
    // Created after the last message, so its event is queued behind those of all the log files and
    // ends the swapper once it has met them.
    dir.Write(fs::path("logs") / kDone, "");
    swapper.join();
    ::close(watch);

    // Without a single swap the checks below would hold trivially and prove nothing.
    ASSERT_GT(swapped, 0) << "the swapper never got a file";
    struct stat after {};
    ASSERT_EQ(::stat(secret.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    std::ifstream in(secret, std::ios::binary);
    // Compares the entire content, so a line appended through a link would show just as an emptied
    // file would.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "root only\n");
}
