// The whole `imv-pxe-cli scopes --json` of a Kea with 4,096 scopes, run as a process (output
// to /dev/null, its log in Logs/IMV_PXE_Tool under a working directory of its own), against
// its floor measured in the same run on the same private Kea: one bare config-get through the
// tool's HTTP client, plus writing the records of the tool's own log (taken from a run of the
// tool) with one write call each. Prints the ratio of the medians at the end.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "FourThousandScopes.h"
#include "PrivateKea.h"

namespace {

namespace fs = std::filesystem;

// The tool measured: the one built beside this benchmark unless --tool=PATH names another (an
// earlier build, to compare before and after on the same Kea in the same run of the machine).
std::string g_tool = IMV_PXE_CLI_PATH;

struct Setup : Bench::PrivateKea {
    fs::path passwordFile;
    fs::path workDir;
    std::vector<std::string> records;  // the tool's log, one record each (a record may span lines)
    std::size_t recordBytes = 0;
    bool ok = false;

    Setup() : PrivateKea(Bench::FourThousandScopes(), 60) {
        if (!started) return;
        passwordFile = dir.Write("password", kea.password() + "\n");
        fs::permissions(passwordFile, fs::perms::owner_read | fs::perms::owner_write);
        workDir = dir.path() / "work";
        fs::create_directories(workDir);
    }
};

int RunTool(const Setup& s, double* cpuSeconds);
std::vector<std::string> ReadRecords(const fs::path& folder);

fs::path LogFolder(const Setup& s) { return s.workDir / "Logs" / "IMV_PXE_Tool"; }

/// The setup, with the records of one run of the tool for the floor to write.
Setup& TheSetup() {
    static Setup setup;
    static const bool prepared = [] {
        if (RunTool(setup, nullptr) != 0) return false;
        setup.records = ReadRecords(LogFolder(setup));
        for (const auto& record : setup.records) setup.recordBytes += record.size();
        return !setup.records.empty();
    }();
    setup.ok = prepared;
    return setup;
}

/// Runs the tool once in its working directory; its exit status, or -1 when it did not run.
/// cpuSeconds, when given, receives the tool's own processor time (user and system): on a shared
/// machine it tells the tool's cost apart from the time it waited for a processor.
int RunTool(const Setup& s, double* cpuSeconds) {
    const std::string port = std::to_string(s.kea.port());
    std::vector<std::string> argv = {g_tool,       "scopes", "--server", "127.0.0.1",       "--user",
                                     s.kea.user(), "--port", port,       "--password-file", s.passwordFile.string(),
                                     "--json"};
    std::vector<char*> args;
    for (auto& arg : argv) args.push_back(arg.data());
    args.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        if (null < 0 || ::dup2(null, STDOUT_FILENO) < 0 || ::chdir(s.workDir.c_str()) != 0) ::_exit(127);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid) return -1;
    if (cpuSeconds != nullptr) {
        const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
        *cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

/// The records of the tool's log files, oldest file first: a record starts with "[" and a digit
/// at the start of a line (a message may hold a line break of its own).
std::vector<std::string> ReadRecords(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path());
    std::sort(files.begin(), files.end());  // the names carry the opening time
    std::vector<std::string> records;
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::size_t start = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const bool recordEnds =
                text[i] == '\n' &&
                (i + 2 >= text.size() || (text[i + 1] == '[' && std::isdigit(static_cast<unsigned char>(text[i + 2]))));
            if (!recordEnds) continue;
            records.push_back(text.substr(start, i + 1 - start));
            start = i + 1;
        }
        if (start < text.size()) records.push_back(text.substr(start));
    }
    return records;
}

void BM_ToolScopesJson(benchmark::State& state) {
    Setup& s = TheSetup();
    if (!s.ok) return state.SkipWithError("the tool did not run against Kea");
    double cpuTotal = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(s.workDir / "Logs");  // each run starts its log as a first run does
        state.ResumeTiming();
        double cpu = 0;
        if (RunTool(s, &cpu) != 0) return state.SkipWithError("imv-pxe-cli scopes failed");
        cpuTotal += cpu;
    }
    state.counters["tool_cpu_ms"] = 1000 * cpuTotal / static_cast<double>(state.iterations());
    // The run wrote as many records as the floor writes.
    if (ReadRecords(LogFolder(s)).size() != s.records.size()) return state.SkipWithError("the log changed size");
}

void BM_BareConfigGet(benchmark::State& state) {
    Setup& s = TheSetup();
    if (!s.ok) return state.SkipWithError("Kea not available");
    Bench::MeasureBareConfigGet(state, s);
}

void BM_WriteLogRecords(benchmark::State& state) {
    Setup& s = TheSetup();
    if (!s.ok || s.records.empty()) return state.SkipWithError("no log of the tool to write");
    const fs::path file = s.dir.path() / "records.log";
    for (auto _ : state) {
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0640);
        if (fd < 0) return state.SkipWithError("cannot open the file");
        for (const auto& record : s.records) {
            if (::write(fd, record.data(), record.size()) != static_cast<ssize_t>(record.size())) {
                ::close(fd);
                return state.SkipWithError("write failed");
            }
        }
        ::close(fd);
    }
    state.counters["records"] = static_cast<double>(s.records.size());
}

BENCHMARK(BM_ToolScopesJson)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_BareConfigGet)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_WriteLogRecords)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

/// Keeps the median of every benchmark run with repetitions, to print the ratio.
class MedianReporter final : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) {
            if (run.aggregate_name != "median") continue;
            medians[run.run_name.function_name] = run.GetAdjustedRealTime();
            cpuMedians[run.run_name.function_name] = run.GetAdjustedCPUTime();
            if (const auto cpu = run.counters.find("tool_cpu_ms"); cpu != run.counters.end()) toolCpu = cpu->second;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> medians;
    std::map<std::string, double> cpuMedians;  // of this process: what writing the records costs
    double toolCpu = 0;                        // the tool's own processor time
};

}  // namespace

int main(int argc, char** argv) {
    // Medians of five unless the command line says otherwise.
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--tool=", 0) == 0)
            g_tool = fs::absolute(arg.substr(7)).string();
        else
            args.push_back(argv[i]);
    }
    // Interleaved, so that a change of the shared machine's load falls on all three alike.
    std::string repetitions = "--benchmark_repetitions=5";
    std::string interleaving = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, {repetitions.data(), interleaving.data()});
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    std::printf("tool: %s\n", g_tool.c_str());
    double load[3] = {};
    if (::getloadavg(load, 3) == 3) std::printf("load average at start: %.2f %.2f %.2f\n", load[0], load[1], load[2]);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto tool = reporter.medians.find("BM_ToolScopesJson");
    const auto get = reporter.medians.find("BM_BareConfigGet");
    const auto write = reporter.medians.find("BM_WriteLogRecords");
    if (tool != reporter.medians.end() && get != reporter.medians.end() && write != reporter.medians.end()) {
        const double floor = get->second + write->second;
        std::printf("tool %.1f ms, config-get %.1f ms, %zu records (%zu bytes) %.1f ms\n", tool->second, get->second,
                    TheSetup().records.size(), TheSetup().recordBytes, write->second);
        std::printf("scopes --json / (config-get + records) (medians): %.2f\n", tool->second / floor);
        std::printf("processor time: tool %.1f ms, writing the records %.1f ms\n", reporter.toolCpu,
                    reporter.cpuMedians["BM_WriteLogRecords"]);
    }
    if (::getloadavg(load, 3) == 3) std::printf("load average at end: %.2f %.2f %.2f\n", load[0], load[1], load[2]);
    benchmark::Shutdown();
    return 0;
}
