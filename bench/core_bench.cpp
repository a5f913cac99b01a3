// SPDX-License-Identifier: MIT
// Micro-benchmarks of the core, each beside a floor: the least work that gives
// the same result, so that a ratio ours / floor says what our structure costs.
//
//   TraceFullWidth   one curve, 3 sin(x) from -3 pi to 3 pi, at 862 x 454
//   TraceFullWidthSoftware  the same curve with the software 64-bit type, as
//                    on a platform without the x87 format (where there is one)
//   TraceAll         all 588 curves the dialog can ask for (A, B in -3..3,
//                    four lower and three upper limits) onto one surface
//   Floor/Trace*     the same sinl() calls on the same arguments and one store
//                    of each traced point's pixel: no line drawing, no clipping
//   EncodeBmp        the picture encoded to bytes in memory
//   Floor/Encode     the same bytes produced by a header copy and one masked
//                    store a pixel into a buffer of the final size
//   WriteFileReplacing  the encoded picture written to a file in a folder
//                    (unnamed temporary file given the old file's metadata,
//                    fsync, link, rename, fsync of the folder)
//   Floor/Write      the same bytes written to the same folder the plain way:
//                    open, write, fsync, close; no temporary file, no rename
//   SaveBesideFloor  the two saves above taking turns within one benchmark,
//                    each timed alone: on a disk that others use too, a burst
//                    of their traffic then falls on both alike
//
// The file benchmarks write into the folder given by --folder=DIR (default:
// the current folder), so they measure the disk that folder lives on. Before
// anything is timed, each floor is checked to do the same work as ours: the
// same pixels for the tracing, the same bytes for the encoding.

#include "Encoded.h"
#include "io/BmpFile.h"
#include "plot/Canvas.h"
#include "plot/Curve.h"
#include "io/FileReplacement.h"
#include "plot/GraphParams.h"
#include "plot/PlotFrame.h"
#include "plot/Raster.h"
#include "plot/SineTrace.h"
#include "SoftExtended.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kWidth = sg::kDesignedWidth;
constexpr int kHeight = sg::kDesignedHeight;

using sg::Curve;

const Curve kFullWidth { 3, 1, 0, 2 }; // -3 pi to 3 pi

// The floor of the tracing. A row may be H itself (a curve of |A| = 3 rounds
// to the row just below the picture near its troughs), so the floor's buffer
// has one row more than the picture and no point needs a check. Columns stay
// in 0..W-1 for every limit the dialog offers.
struct FloorSurface {
    std::vector<std::uint32_t> pixels = std::vector<std::uint32_t>(static_cast<std::size_t>(kWidth) * (kHeight + 1), sg::kWhite);
};

// The scale and the two limit columns come from the core: they are a few
// operations a curve, and using them keeps the arguments of sinl() the same.
// What follows is the tracing's formula written out again on purpose, as the
// bare loop that is the floor: sinl(), the row, one store, with none of the
// core's number type, steps or pen.
void floorTrace(FloorSurface& surface, const Curve& curve)
{
    const sg::TraceScale scale = sg::traceScale(kWidth, kHeight);
    const double lower = sg::lowerLimitAt(curve.lower);
    const int first = sg::limitColumn(lower, scale.columnWidth);
    const int end = sg::limitColumn(sg::upperLimitAt(curve.upper), scale.columnWidth);
    const long double middle = kHeight / 2;
    std::uint32_t* pixels = surface.pixels.data();

    const double y0 = static_cast<double>(std::sin(static_cast<long double>(curve.b) * lower) * curve.a);
    const long row0 = std::lrint(middle - static_cast<long double>(y0) * scale.rowScale);
    pixels[row0 * kWidth + first] = sg::kBlack;

    const long steps = static_cast<long>(end) - first - 1;
    for (long i = 1; i <= steps; ++i) {
        const long double x = (static_cast<long double>(i) * scale.columnWidth + lower) * curve.b;
        const double y = static_cast<double>(std::sin(x) * curve.a);
        const long row = std::lrint(middle - static_cast<long double>(y) * scale.rowScale);
        pixels[row * kWidth + first + i] = sg::kBlack;
    }
}

sg::Raster preparedSurface()
{
    sg::Raster raster(kWidth, kHeight);
    sg::Canvas canvas(raster);
    sg::preparePlot(canvas);
    return raster;
}

template<typename Real>
void traceFullWidth(benchmark::State& state)
{
    sg::Raster raster = preparedSurface();
    sg::Canvas canvas(raster);
    Curve curve = kFullWidth;
    for (auto _ : state) {
        benchmark::DoNotOptimize(curve);
        sg::traceSine<Real>(canvas, curve, kWidth, kHeight);
        benchmark::DoNotOptimize(raster.data());
        benchmark::ClobberMemory();
    }
}

void BM_TraceFullWidth(benchmark::State& state) { traceFullWidth<sg::Extended>(state); }

#if defined(SINEGRAPH_SOFT_EXTENDED)
// The same trace with the arithmetic done in software.
void BM_TraceFullWidthSoftware(benchmark::State& state) { traceFullWidth<sg::SoftExtended>(state); }
BENCHMARK(BM_TraceFullWidthSoftware);
#endif

void BM_FloorTraceFullWidth(benchmark::State& state)
{
    FloorSurface surface;
    Curve curve = kFullWidth;
    for (auto _ : state) {
        benchmark::DoNotOptimize(curve);
        floorTrace(surface, curve);
        benchmark::DoNotOptimize(surface.pixels.data());
        benchmark::ClobberMemory();
    }
}

void BM_TraceAll(benchmark::State& state)
{
    sg::Raster raster = preparedSurface();
    sg::Canvas canvas(raster);
    const std::vector<Curve>& curves = sg::everyCurve();
    for (auto _ : state) {
        benchmark::DoNotOptimize(curves.data());
        for (const Curve& curve : curves)
            sg::traceSine(canvas, curve, kWidth, kHeight);
        benchmark::DoNotOptimize(raster.data());
        benchmark::ClobberMemory();
    }
    state.counters["curves"] = static_cast<double>(curves.size());
}

void BM_FloorTraceAll(benchmark::State& state)
{
    FloorSurface surface;
    const std::vector<Curve>& curves = sg::everyCurve();
    for (auto _ : state) {
        benchmark::DoNotOptimize(curves.data());
        for (const Curve& curve : curves)
            floorTrace(surface, curve);
        benchmark::DoNotOptimize(surface.pixels.data());
        benchmark::ClobberMemory();
    }
    state.counters["curves"] = static_cast<double>(curves.size());
}

// The picture as the program saves it after the full-width curve.
sg::Raster tracedPicture()
{
    sg::Raster raster = preparedSurface();
    sg::Canvas canvas(raster);
    sg::traceSine(canvas, kFullWidth, kWidth, kHeight);
    return raster;
}

// The floor of the encoding: the 54 header bytes copied from a ready-made
// header, then every pixel stored once with its fourth byte cleared, rows
// bottom-up, into a buffer allocated at its final size.
std::vector<std::uint8_t> floorEncode(const sg::Raster& raster, const std::uint8_t* header)
{
    const std::size_t width = static_cast<std::size_t>(raster.width());
    const int height = raster.height();
    std::vector<std::uint8_t> out(sg::kBmpHeaderSize + width * static_cast<std::size_t>(height) * 4);
    std::memcpy(out.data(), header, sg::kBmpHeaderSize);
    std::uint8_t* next = out.data() + sg::kBmpHeaderSize;
    for (int y = height - 1; y >= 0; --y) {
        const std::uint32_t* row = raster.data() + static_cast<std::size_t>(y) * width;
        for (std::size_t x = 0; x < width; ++x) {
            const std::uint32_t pixel = row[x] & 0x00ffffffu; // little-endian: blue, green, red, 0
            std::memcpy(next, &pixel, 4);
            next += 4;
        }
    }
    return out;
}

void BM_EncodeBmp(benchmark::State& state)
{
    const sg::Raster raster = tracedPicture();
    for (auto _ : state) {
        std::vector<std::uint8_t> bytes = sg::testing::bmpBytes(raster);
        benchmark::DoNotOptimize(bytes.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * (sg::kBmpHeaderSize + kWidth * kHeight * 4));
}

void BM_FloorEncode(benchmark::State& state)
{
    const sg::Raster raster = tracedPicture();
    const std::vector<std::uint8_t> header = sg::testing::bmpBytes(sg::Raster(kWidth, kHeight));
    for (auto _ : state) {
        std::vector<std::uint8_t> bytes = floorEncode(raster, header.data());
        benchmark::DoNotOptimize(bytes.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * (sg::kBmpHeaderSize + kWidth * kHeight * 4));
}

std::string g_folder = ".";

std::string benchFile(std::string_view name)
{
    return g_folder + "/" + std::string(name);
}

void BM_WriteFileReplacing(benchmark::State& state)
{
    const std::vector<std::uint8_t> bytes = sg::testing::bmpBytes(tracedPicture());
    const std::string path = benchFile("sinegraph-bench-replacing.bmp");
    sg::testing::writeFileReplacing(path, bytes); // every timed save replaces an existing file
    for (auto _ : state)
        sg::testing::writeFileReplacing(path, bytes);
    ::unlink(path.c_str());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes.size()));
}

void rawWrite(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        std::perror(path.c_str());
        std::exit(1);
    }
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written != static_cast<ssize_t>(bytes.size()) || ::fsync(fd) != 0 || ::close(fd) != 0) {
        std::perror(path.c_str());
        std::exit(1);
    }
}

void BM_FloorWrite(benchmark::State& state)
{
    const std::vector<std::uint8_t> bytes = sg::testing::bmpBytes(tracedPicture());
    const std::string path = benchFile("sinegraph-bench-raw.bmp");
    rawWrite(path, bytes);
    for (auto _ : state)
        rawWrite(path, bytes);
    ::unlink(path.c_str());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes.size()));
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void BM_SaveBesideFloor(benchmark::State& state)
{
    const std::vector<std::uint8_t> bytes = sg::testing::bmpBytes(tracedPicture());
    const std::string ours = benchFile("sinegraph-bench-paired.bmp");
    const std::string floor = benchFile("sinegraph-bench-paired-raw.bmp");
    sg::testing::writeFileReplacing(ours, bytes);
    rawWrite(floor, bytes);
    std::vector<double> oursTimes;
    std::vector<double> floorTimes;
    bool oursFirst = true;
    for (auto _ : state) {
        for (int turn = 0; turn < 2; ++turn) {
            const bool isOurs = (turn == 0) == oursFirst;
            const auto start = std::chrono::steady_clock::now();
            if (isOurs)
                sg::testing::writeFileReplacing(ours, bytes);
            else
                rawWrite(floor, bytes);
            const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
            (isOurs ? oursTimes : floorTimes).push_back(took.count());
        }
        oursFirst = !oursFirst;
    }
    ::unlink(ours.c_str());
    ::unlink(floor.c_str());
    state.counters["ours_ms"] = median(oursTimes);
    state.counters["floor_ms"] = median(floorTimes);
    state.counters["ratio"] = median(oursTimes) / median(floorTimes);
}

// The black pixels of a surface, as (x, y) pairs; the floor's extra row included.
std::set<std::pair<int, int>> blackPixels(const std::uint32_t* pixels, int width, int height)
{
    std::set<std::pair<int, int>> black;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (pixels[static_cast<std::size_t>(y) * width + x] == sg::kBlack)
                black.insert({ x, y });
    return black;
}

// The floor must visit exactly the points that the tracing visits, or the
// ratio would compare different work.
bool floorTracesTheSamePoints()
{
    for (const Curve& curve : sg::everyCurve()) {
        FloorSurface surface;
        floorTrace(surface, curve);
        std::set<std::pair<int, int>> expected;
        for (const sg::Point& point : sg::sinePoints(curve, kWidth, kHeight))
            expected.insert({ point.x, point.y });
        if (blackPixels(surface.pixels.data(), kWidth, kHeight + 1) != expected) {
            std::fprintf(stderr, "the tracing floor differs from sinePoints() for A=%d B=%d %.17g..%.17g\n",
                curve.a, curve.b, sg::lowerLimitAt(curve.lower), sg::upperLimitAt(curve.upper));
            return false;
        }
    }
    return true;
}

bool floorEncodesTheSameBytes()
{
    const sg::Raster raster = tracedPicture();
    const std::vector<std::uint8_t> header = sg::testing::bmpBytes(sg::Raster(kWidth, kHeight));
    if (floorEncode(raster, header.data()) != sg::testing::bmpBytes(raster)) {
        std::fprintf(stderr, "the encoding floor differs from encodeBmp()\n");
        return false;
    }
    return true;
}

} // namespace

BENCHMARK(BM_TraceFullWidth);
BENCHMARK(BM_FloorTraceFullWidth);
BENCHMARK(BM_TraceAll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorTraceAll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeBmp);
BENCHMARK(BM_FloorEncode);
// A save waits for the disk, not the processor: wall-clock time it is.
BENCHMARK(BM_WriteFileReplacing)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorWrite)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveBesideFloor)->Iterations(100)->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg.substr(0, 9) == "--folder=") {
            g_folder = std::string(arg.substr(9));
        } else {
            std::fprintf(stderr, "%s: unknown argument %s\n", argv[0], argv[i]);
            return 2;
        }
    }
    if (!floorTracesTheSamePoints() || !floorEncodesTheSameBytes())
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
