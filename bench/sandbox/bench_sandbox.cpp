// The per-record cost of reading through the sandbox helper (one round trip: the
// record out, Parse + GetText("picture") + GetText("site") in the helper, the two
// values back) against the same reading in process, in the same run. Each helper
// bench runs twice: /1 with the real, confined helper, /0 with a bench-only build of
// it that skips the confinement, so that what the confinement costs shows.
//   BM_InProcess        JsonObject Parse + two GetText, as the tiles did in the window
//   BM_Sandbox          ContentSandbox::ReadRecord on a running helper
//   BM_RatioSandbox     both alternately in one loop, so that both see the same machine
//                       load; wall time per record of each and their ratio (goal <= 1.3)
//   BM_FirstAnswer      a fresh helper until its first answer: started, warmed up,
//                       confined, one record read (goal <= 100 ms)
//   BM_DemoPictures     each picture of the demo site (every format a tile shows)
//                       decoded in the helper; the slowest one's time, against which
//                       ContentSandbox::kPictureDeadline is sized
#include "sandbox/sandbox.h"
#include "script/script.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const kesmora::Text kRecord(
    R"({"picture":"https://ads.kesmora.example/tiles/2024/spring-a.png","site":"https://www.kesmora.example/landing?id=3"})");

std::string Helper(const benchmark::State& state) {
    return state.range(0) != 0 ? kesmora::SandboxHelperPath() : KESMORA_UNCONFINED_HELPER;
}

void ReadInProcess(kesmora::JsonObject& json) {
    json.Parse(kRecord);
    benchmark::DoNotOptimize(json.GetText("picture"));
    benchmark::DoNotOptimize(json.GetText("site"));
}

void BM_InProcess(benchmark::State& state) {
    kesmora::JsonObject json;
    for (auto _ : state)
        ReadInProcess(json);
}

void BM_Sandbox(benchmark::State& state) {
    kesmora::ContentSandbox sandbox(Helper(state));
    if (!sandbox.Start())
        state.SkipWithError("the helper did not start");
    for (auto _ : state)
        benchmark::DoNotOptimize(sandbox.ReadRecord(kRecord));
    if (sandbox.ReadRecord(kRecord).site.empty())
        state.SkipWithError("the record did not read");
}

void BM_RatioSandbox(benchmark::State& state) {
    kesmora::ContentSandbox sandbox(Helper(state));
    kesmora::JsonObject json;
    if (!sandbox.Start())
        state.SkipWithError("the helper did not start");
    double ours = 0, bare = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize(sandbox.ReadRecord(kRecord));
        const auto t1 = Clock::now();
        ReadInProcess(json);
        const auto t2 = Clock::now();
        ours += std::chrono::duration<double>(t1 - t0).count();
        bare += std::chrono::duration<double>(t2 - t1).count();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["sandbox_ms"] = ours / n * 1e3;
    state.counters["inprocess_ms"] = bare / n * 1e3;
    state.counters["ratio"] = bare > 0 ? ours / bare : 0;
}

void BM_FirstAnswer(benchmark::State& state) {
    for (auto _ : state) {
        kesmora::ContentSandbox sandbox(Helper(state));
        if (sandbox.ReadRecord(kRecord).site.empty())
            state.SkipWithError("the helper did not answer");
    }
}

std::vector<kesmora::Bytes> DemoPictures() {
    std::vector<kesmora::Bytes> pictures;
    for (const auto& entry : std::filesystem::directory_iterator(KESMORA_DEMO_PICTURES)) {
        std::ifstream in(entry.path(), std::ios::binary);
        pictures.emplace_back(
            std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    }
    return pictures;
}

void BM_DemoPictures(benchmark::State& state) {
    kesmora::ContentSandbox sandbox(Helper(state));
    const std::vector<kesmora::Bytes> pictures = DemoPictures();
    if (!sandbox.Start() || pictures.empty())
        state.SkipWithError("no helper or no pictures");
    double slowest = 0;
    for (auto _ : state) {
        for (const kesmora::Bytes& picture : pictures) {
            const auto t0 = Clock::now();
            if (sandbox.DecodePicture(picture).empty())
                state.SkipWithError("a demo picture did not decode");
            slowest = std::max(slowest, std::chrono::duration<double>(Clock::now() - t0).count());
        }
    }
    state.counters["slowest_ms"] = slowest * 1e3;
}

BENCHMARK(BM_InProcess)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Sandbox)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RatioSandbox)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DemoPictures)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstAnswer)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
