// Cost of logging: 100,000 lines formatted by the wide format and written by
// the file sink (auto flush, UTF-8), as the tool writes them.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <filesystem>
#include <string>

#include "foundation/LogWrapper.h"
#include "foundation/TextEncoding.h"
#include "foundation/WideFormat.h"

namespace {

// The formatting alone; set against BM_PrintLogToFile, which also writes its lines, it gives an
// idea of what the file sink adds.
void BM_FormatOnly(benchmark::State& state) {
    const std::wstring user = L"corp\\admin";
    const std::wstring path = L"\\\\192.168.1.10";
    for (auto _ : state) {
        // One iteration is 100,000 lines, so the reported time is for the whole batch and the item
        // rate is in lines per second.
        for (int i = 0; i < 100000; ++i) {
            auto text = Tessaly::FormatWide(L"CPxeCore::ConnectToServer() User: %s, Path: %s (%d)", user, path, i);
            benchmark::DoNotOptimize(text);
        }
    }
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_FormatOnly)->Unit(benchmark::kMillisecond);

void BM_PrintLogToFile(benchmark::State& state) {
    // mkdtemp overwrites the X's in place, so this must be a writable array; afterwards it holds
    // the real folder name, used for the logger and for the removal.
    char folder[] = "/tmp/imv-log-bench-XXXXXX";
    if (::mkdtemp(folder) == nullptr) {
        state.SkipWithError("mkdtemp failed");
        return;
    }
    Tessaly::GetLoggerInstance()->Initialize(0, 0, L"IMV_PXE_Tool", Tessaly::FromUtf8(folder), 1, 0x500000, 0x3200000);
    const std::wstring address = L"192.168.1.0";
    for (auto _ : state) {
        for (int i = 0; i < 100000; ++i)
            PrintLog(L"Scope IP: %s, Boot Configurations: %s, TFTP Server Name: %s ", address, L"Legacy, UEFIx64 ",
                     L"10.0.0.5");
    }
    state.SetItemsProcessed(state.iterations() * 100000);
    std::filesystem::remove_all(folder);
}
// Three iterations bound a run at 300,000 lines on disk.
BENCHMARK(BM_PrintLogToFile)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
