// Figure 5: the protocol kernels under Google Benchmark, each on 64 KiB,
// beside one floor: a serial pass over the same 64 KiB that touches every
// byte once (FNV-1a), the least any byte-at-a-time kernel must do.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>

#include "bench/figures.h"
#include "connection/receive_buffer.h"
#include "protocol/frame.h"
#include "protocol/notation.h"
#include "protocol/responses.h"

namespace {

constexpr std::size_t kBlock = 64 * 1024;
constexpr std::size_t kReadSize = 1448; // one loopback segment's worth per read

std::string RandomBytes(std::size_t n) {
    std::mt19937 random(8);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(random() & 0xFF);
    return s;
}

const std::string& Bytes() {
    static const std::string bytes = RandomBytes(kBlock);
    return bytes;
}

// 64 KiB of notation text: the notation of random bytes, cut to size.
const std::string& Notation() {
    static const std::string text = Konvert(Bytes()).substr(0, kBlock);
    return text;
}

std::string FrameBytes(const std::string& id, const std::string& data, const std::string& crc) {
    const FrameTime when{2026, 12, 18, 9, 30, 27};
    const std::string header = Telo(id, HexField(static_cast<std::uint32_t>(data.size())), crc, when);
    std::string frame = header;
    frame.replace(0, 5, 1, kSTX); // Telo writes STX as the token "<STX>"
    return frame + data + kETX;
}

// Acknowledgements and final answers, alternately, up to 64 KiB of whole frames.
const std::string& AnswerStream() {
    static const std::string stream = [] {
        const std::string ack = FrameBytes("TERM0001", "", "A5A5");
        const std::string data = std::string{kFS} + "R000" + kFS + "F123456";
        const std::string answer = FrameBytes("TERM0001", data, HexField(Crc16(data)));
        std::string s;
        while (s.size() + ack.size() + answer.size() <= kBlock) s += ack + answer;
        return s;
    }();
    return stream;
}

void Floor(benchmark::State& state) {
    const std::string& bytes = Bytes();
    for (auto _ : state) {
        std::uint32_t h = 2166136261u;
        for (const char c : bytes) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
        benchmark::DoNotOptimize(h);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void Crc16Kernel(benchmark::State& state) {
    const std::string& bytes = Bytes();
    for (auto _ : state) benchmark::DoNotOptimize(Crc16(bytes));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void KonvertKernel(benchmark::State& state) {
    const std::string& bytes = Bytes();
    for (auto _ : state) benchmark::DoNotOptimize(Konvert(bytes));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void DekonvertKernel(benchmark::State& state) {
    const std::string& text = Notation();
    for (auto _ : state) benchmark::DoNotOptimize(Dekonvert(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// The stream in reads of one segment, every frame taken and judged.
void ReassemblyKernel(benchmark::State& state) {
    const std::string& stream = AnswerStream();
    std::size_t finals = 0;
    for (auto _ : state) {
        ReceiveBuffer buffer;
        for (std::size_t at = 0; at < stream.size(); at += kReadSize) {
            buffer.Append(std::string_view(stream).substr(at, kReadSize));
            while (auto frame = buffer.NextFrame())
                finals += ClassifyFrame(*frame).kind == FrameKind::FinalAnswer ? 1 : 0;
        }
    }
    benchmark::DoNotOptimize(finals);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
}

// Keeps the median of each benchmark's repetitions, nothing printed.
class MedianCollector : public benchmark::BenchmarkReporter {
public:
    bool ReportContext(const Context&) override { return true; }
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Aggregate || run.aggregate_name != "median") continue;
            const double perIteration = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            seconds[run.run_name.function_name] = perIteration;
        }
    }
    std::map<std::string, double> seconds;
};

} // namespace

std::vector<KernelFigure> MeasureKernels(int repetitions) {
    struct Entry {
        const char* name;
        void (*fn)(benchmark::State&);
        double bytes;
    };
    const Entry entries[] = {
        {"floor", Floor, static_cast<double>(Bytes().size())},
        {"Crc16", Crc16Kernel, static_cast<double>(Bytes().size())},
        {"Konvert", KonvertKernel, static_cast<double>(Bytes().size())},
        {"Dekonvert", DekonvertKernel, static_cast<double>(Notation().size())},
        {"reassembly+classification", ReassemblyKernel, static_cast<double>(AnswerStream().size())},
    };
    // Repetitions of all benchmarks run shuffled together, so a change in the
    // machine's load during the run hits the kernels and the floor alike.
    int argc = 2;
    char name[] = "ulk-bench";
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    char* argv[] = {name, interleave, nullptr};
    benchmark::Initialize(&argc, argv);
    for (const Entry& e : entries) {
        benchmark::RegisterBenchmark(e.name, e.fn)
            ->Repetitions(repetitions)
            ->MinTime(0.1)
            ->ReportAggregatesOnly(true)
            ->Unit(benchmark::kMicrosecond);
    }
    MedianCollector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::ClearRegisteredBenchmarks();

    std::vector<KernelFigure> out;
    const double floorSeconds = collector.seconds["floor"];
    for (const Entry& e : entries) {
        if (std::string(e.name) == "floor") continue;
        // The floor runs on 64 KiB; scale it to the kernel's own input size.
        out.push_back(
            {e.name, e.bytes, collector.seconds[e.name], floorSeconds * e.bytes / static_cast<double>(kBlock)});
    }
    return out;
}
