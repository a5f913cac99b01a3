// SPDX-License-Identifier: MIT
// sinegraph-sweep: compares the native 64-bit type's tracing with the
// software type's, or with the MPFR reference, over a whole input space, on
// all processors. For every width, lower limit, B = +-1..3 and every column
// up to the widest upper limit it compares the abscissa and the sine; where
// the sines differ, y for A = +-1..3; where y differs, the row at every
// height. (Equal sines give equal y and rows: the tests compare the types'
// operations themselves.) The columns of all seven limits are compared at
// every width, the row scales at every height.
//
// With --hard-cases it searches instead, with the reference alone, for the
// sizes at which one step done in double precision (or the abscissa taken
// at the column's edge) changes a traced point, and prints them.
//
// Usage: sinegraph-sweep [--against software|mpfr] [--widths A..B] [--heights A..B] [--threads N]
//        sinegraph-sweep --hard-cases [--widths A..B] [--heights A..B] [--threads N]

#include "plot/Extended.h"
#include "plot/GraphParams.h"
#include "MpfrTrace.h"
#include "RenderCommand.h"
#include "plot/SineTrace.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#if !defined(SINEGRAPH_NATIVE_EXTENDED)
#error "the sweep compares the native type with the others: it needs the x87 long double"
#endif

namespace {

using sg::NativeExtended;
using sg::SoftExtended;
using sg::ref::Change;

struct Range {
    int first;
    int last;
};

struct Options {
    bool hardCases = false;
    bool againstMpfr = false;
    // Every size the command draws.
    Range widths { 1, sg::kRenderMaxSide };
    Range heights { 1, sg::kRenderMaxSide };
    unsigned threads = std::max(1u, std::thread::hardware_concurrency());
};

[[noreturn]] void usage(const char* why)
{
    std::fprintf(stderr, "sinegraph-sweep: %s\n"
                         "Usage: sinegraph-sweep [--against software|mpfr] [--widths A..B] [--heights A..B] [--threads N]\n"
                         "       sinegraph-sweep --hard-cases [--widths A..B] [--heights A..B] [--threads N]\n",
        why);
    std::exit(2);
}

Range parseRange(const char* text)
{
    Range range {};
    char tail = 0;
    if (std::sscanf(text, "%d..%d%c", &range.first, &range.last, &tail) != 2 || range.first < 1 || range.last < range.first)
        usage("a range is FIRST..LAST, from 1 up");
    return range;
}

Options parseOptions(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto value = [&]() -> const char* {
            if (i + 1 >= argc)
                usage(("a value is missing after " + arg).c_str());
            return argv[++i];
        };
        if (arg == "--hard-cases") {
            options.hardCases = true;
        } else if (arg == "--against") {
            const std::string what = value();
            if (what != "software" && what != "mpfr")
                usage("--against takes software or mpfr");
            options.againstMpfr = what == "mpfr";
        } else if (arg == "--widths") {
            options.widths = parseRange(value());
        } else if (arg == "--heights") {
            options.heights = parseRange(value());
        } else if (arg == "--threads") {
            options.threads = static_cast<unsigned>(std::max(1, std::atoi(value())));
        } else {
            usage(("unknown argument " + arg).c_str());
        }
    }
    return options;
}

// Runs work(width) for every width of the range on all threads, widest first.
template<typename Work>
void forEachWidth(const Options& options, Work work)
{
    std::atomic<int> next { options.widths.last };
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < options.threads; ++t) {
        threads.emplace_back([&] {
            for (int width = next--; width >= options.widths.first; width = next--)
                work(width);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
}

constexpr int kFactors[] = { -3, -2, -1, 1, 2, 3 };

// What one comparison found.
struct Tally {
    std::uint64_t widths = 0;
    std::uint64_t columns = 0;
    std::uint64_t columnDiffs = 0;
    std::uint64_t scaleDiffs = 0;
    std::uint64_t sines = 0;
    std::uint64_t abscissaDiffs = 0;
    std::uint64_t sineDiffs = 0;        // 1 ulp apart
    std::uint64_t sineFarDiffs = 0;     // more than 1 ulp apart
    std::uint64_t ys = 0;
    std::uint64_t yDiffs = 0;
    std::uint64_t rows = 0;
    std::uint64_t rowDiffs = 0;
    std::uint64_t sineErrors = 0;       // the software sine refused to round
    std::uint64_t nearestMidpoint = UINT64_MAX; // binary128 units, software sine
    std::vector<std::string> firstDiffs;

    void note(const std::string& what)
    {
        if (firstDiffs.size() < 20)
            firstDiffs.push_back(what);
    }

    void add(const Tally& o)
    {
        static constexpr std::uint64_t Tally::*kCounts[] = { &Tally::widths, &Tally::columns, &Tally::columnDiffs,
            &Tally::scaleDiffs, &Tally::sines, &Tally::abscissaDiffs, &Tally::sineDiffs, &Tally::sineFarDiffs, &Tally::ys,
            &Tally::yDiffs, &Tally::rows, &Tally::rowDiffs, &Tally::sineErrors };
        for (std::uint64_t Tally::*count : kCounts)
            this->*count += o.*count;
        nearestMidpoint = std::min(nearestMidpoint, o.nearestMidpoint);
        for (const std::string& d : o.firstDiffs)
            note(d);
    }
};

std::string describe(int width, double lower, int b, std::int64_t i)
{
    char text[160];
    std::snprintf(text, sizeof text, "W %d, lower %.17g, B %d, point %" PRId64, width, lower, b, i);
    return text;
}

// The row scale of every height, as the native type finds it; the other
// side's are compared with these once, at the start.
std::vector<double> g_rowScale;

// The row of y at height H with the native type, and with the other side.
int nativeRow(double y, int height)
{
    const double sy = g_rowScale[static_cast<std::size_t>(height)];
    return static_cast<int>((NativeExtended::fromInt(height / 2) - NativeExtended::fromDouble(y) * NativeExtended::fromDouble(sy)).roundedToEven());
}

int softRow(double y, int height)
{
    const double sy = g_rowScale[static_cast<std::size_t>(height)];
    return static_cast<int>((SoftExtended::fromInt(height / 2) - SoftExtended::fromDouble(y) * SoftExtended::fromDouble(sy)).roundedToEven());
}

// The other side of a comparison: the software type or the reference.
class Other {
public:
    Other(bool mpfr, int width)
        : m_mpfr(mpfr)
        , m_width(width)
        , m_reference(width, 6)
    {
    }

    double columnWidth() { return m_mpfr ? m_reference.columnWidth() : sg::traceScale<SoftExtended>(m_width, 6).columnWidth; }
    int column(double limit)
    {
        return m_mpfr ? m_reference.column(limit) : sg::limitColumn<SoftExtended>(limit, columnWidth());
    }
    // The abscissa, sine and y of point i; false where the software sine refused.
    bool step(std::int64_t i, int b, double lower, int g, sg::ExtendedParts& abscissa, sg::ExtendedParts& sine, Tally& tally)
    {
        if (m_mpfr) {
            abscissa = m_reference.abscissa(i, b, lower, g);
            sine = m_reference.sine(abscissa);
            m_sine = sine;
            return true;
        }
        const SoftExtended x = i == 0
            ? SoftExtended::fromInt(b) * SoftExtended::fromDouble(lower)
            : (SoftExtended::fromInt(i) * SoftExtended::fromDouble(m_dx) + SoftExtended::fromDouble(lower)) * SoftExtended::fromInt(b);
        abscissa = x.parts();
        tally.nearestMidpoint = std::min(tally.nearestMidpoint, SoftExtended::midpointDistance(SoftExtended::binarySine(x)));
        try {
            m_softSine = sin(x);
        } catch (const std::exception&) {
            ++tally.sineErrors;
            return false;
        }
        sine = m_softSine.parts();
        return true;
    }
    double y(int a)
    {
        if (m_mpfr)
            return m_reference.y(m_sine, a);
        return (m_softSine * SoftExtended::fromInt(a)).toDouble();
    }
    int row(double y, int height)
    {
        if (!m_mpfr)
            return softRow(y, height);
        return sg::ref::rowAt(y, height, g_rowScale[static_cast<std::size_t>(height)]);
    }
    void setColumnWidth(double dx) { m_dx = dx; }

private:
    bool m_mpfr;
    int m_width;
    sg::ref::Trace m_reference;
    sg::ExtendedParts m_sine;
    SoftExtended m_softSine;
    double m_dx = 0;
};

void compareWidth(const Options& options, int width, Tally& tally)
{
    ++tally.widths;
    Other other(options.againstMpfr, width);
    const sg::TraceScale scale = sg::traceScale<NativeExtended>(width, 6);
    if (scale.columnWidth != other.columnWidth()) {
        ++tally.scaleDiffs;
        tally.note("column width at W " + std::to_string(width));
    }
    other.setColumnWidth(scale.columnWidth);
    for (int k = 0; k < 7; ++k) {
        const double limit = k < 4 ? sg::lowerLimitAt(k) : sg::upperLimitAt(k - 4);
        ++tally.columns;
        if (sg::limitColumn<NativeExtended>(limit, scale.columnWidth) != other.column(limit)) {
            ++tally.columnDiffs;
            tally.note("column of limit " + std::to_string(k) + " at W " + std::to_string(width));
        }
    }
    for (int lowerIndex = 0; lowerIndex < 4; ++lowerIndex) {
        const double lower = sg::lowerLimitAt(lowerIndex);
        for (int b : kFactors) {
            const sg::SineTracer<NativeExtended> native(1, b, lower, sg::upperLimitAt(2), width, 6);
            const int g = native.firstColumn();
            for (std::int64_t i = 0; i <= native.steps(); ++i) {
                const sg::TraceStep<NativeExtended> mine = native.step(i);
                sg::ExtendedParts abscissa;
                sg::ExtendedParts sine;
                ++tally.sines;
                if (!other.step(i, b, lower, g, abscissa, sine, tally))
                    continue;
                if (abscissa != mine.abscissa.parts()) {
                    ++tally.abscissaDiffs;
                    tally.note("abscissa at " + describe(width, lower, b, i));
                    continue;
                }
                const std::uint64_t apart = sg::ref::ulpsApart(sine, mine.sine.parts());
                if (apart == 0)
                    continue; // the same sine gives the same y, the same rows

                if (apart == 1) {
                    ++tally.sineDiffs;
                } else {
                    ++tally.sineFarDiffs;
                    tally.note("sine more than 1 ulp apart at " + describe(width, lower, b, i));
                }
                for (int a : kFactors) {
                    ++tally.ys;
                    const double yMine = (mine.sine * NativeExtended::fromInt(a)).toDouble();
                    const double yOther = other.y(a);
                    if (yMine == yOther)
                        continue;
                    ++tally.yDiffs;
                    for (int height = options.heights.first; height <= options.heights.last; ++height) {
                        ++tally.rows;
                        if (nativeRow(yMine, height) != other.row(yOther, height)) {
                            ++tally.rowDiffs;
                            tally.note("row at H " + std::to_string(height) + ", A " + std::to_string(a) + ", " + describe(width, lower, b, i));
                        }
                    }
                }
            }
        }
    }
}

int compare(const Options& options)
{
    std::mutex mutex;
    Tally total;
    std::uint64_t rowScaleDiffs = 0;
    for (int height = 0; height <= options.heights.last; ++height) {
        const double sy = sg::traceScale<NativeExtended>(1, height).rowScale;
        g_rowScale.push_back(sy);
        const double other = options.againstMpfr ? sg::ref::Trace(1, height).rowScale() : sg::traceScale<SoftExtended>(1, height).rowScale;
        rowScaleDiffs += sy != other;
    }
    total.scaleDiffs = rowScaleDiffs;
    const auto start = std::chrono::steady_clock::now();
    forEachWidth(options, [&](int width) {
        Tally tally;
        compareWidth(options, width, tally);
        std::lock_guard<std::mutex> lock(mutex);
        total.add(tally);
    });
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    std::printf("native against %s: widths %d..%d, rows at heights %d..%d where y differs, %u threads\n",
        options.againstMpfr ? "MPFR" : "software", options.widths.first, options.widths.last,
        options.heights.first, options.heights.last, options.threads);
    std::printf("  widths %" PRIu64 ", heights %d: scales differing %" PRIu64 "; limit columns %" PRIu64 ", differing %" PRIu64 "\n",
        total.widths, options.heights.last + 1, total.scaleDiffs, total.columns, total.columnDiffs);
    std::printf("  sines %" PRIu64 ": abscissas differing %" PRIu64 ", sines 1 ulp apart %" PRIu64 " (%.3f%%), more %" PRIu64 "\n",
        total.sines, total.abscissaDiffs, total.sineDiffs, 100.0 * static_cast<double>(total.sineDiffs) / static_cast<double>(std::max<std::uint64_t>(1, total.sines)),
        total.sineFarDiffs);
    std::printf("  y values of differing sines %" PRIu64 ": differing %" PRIu64 "\n", total.ys, total.yDiffs);
    std::printf("  rows of differing y %" PRIu64 ": differing %" PRIu64 "\n", total.rows, total.rowDiffs);
    if (!options.againstMpfr) {
        std::printf("  software sines refused %" PRIu64 "; nearest to a 64-bit midpoint: %" PRIu64 " binary128 units (2^%.1f)\n",
            total.sineErrors, total.nearestMidpoint, std::log2(static_cast<double>(total.nearestMidpoint)));
    }
    std::printf("  time %.1f s\n", seconds);
    for (const std::string& d : total.firstDiffs)
        std::printf("  differs: %s\n", d.c_str());
    const bool same = total.scaleDiffs == 0 && total.columnDiffs == 0 && total.abscissaDiffs == 0 && total.sineFarDiffs == 0
        && total.rowDiffs == 0 && total.sineErrors == 0;
    std::printf("%s\n", same ? "no row differs" : "DIFFERENCES FOUND");
    return same ? 0 : 1;
}

// ---- The search for sizes where one changed step decides a point ----

struct Found {
    int width;
    int height;
    Change change;
    std::string detail;
};

// Where a half-integer lies within reach of v, the double estimate cannot
// tell the row; the reference decides.
bool nearHalf(double v)
{
    const double f = v - std::floor(v);
    return std::fabs(f - 0.5) < 1e-7;
}

class HardCaseSearch {
public:
    explicit HardCaseSearch(const Options& options)
        : m_options(options)
    {
        for (int height = 0; height <= options.heights.last; ++height)
            m_rowScale.push_back(sg::ref::Trace(1, height).rowScale());
    }

    void width(int width, std::vector<Found>& found)
    {
        sg::ref::Trace reference(width, 1);
        int g[4];
        // The first few heights a change, which is all a table can use.
        int firstFound[6] = { 0, 0, 0, 0, 0, 0 };
        const auto enough = [&](Change change) { return firstFound[static_cast<int>(change)] >= 3; };
        const auto add = [&](int height, Change change, const std::string& detail) {
            if (firstFound[static_cast<int>(change)]++ < 3)
                found.push_back({ width, height, change, detail });
        };

        sg::ref::Trace doubleColumns(width, 1, Change::DoubleLimitColumns);
        for (int k = 0; k < 7; ++k) {
            const double limit = k < 4 ? sg::lowerLimitAt(k) : sg::upperLimitAt(k - 4);
            const int column = reference.column(limit);
            if (k < 4)
                g[k] = column;
            const int changed = doubleColumns.column(limit);
            if (changed != column)
                add(m_options.heights.first, Change::DoubleLimitColumns,
                    "limit " + std::to_string(k) + ": column " + std::to_string(column) + ", in double " + std::to_string(changed));
        }
        const int h = reference.column(sg::upperLimitAt(2));

        sg::ref::Trace changedAbscissa(width, 1, Change::DoubleAbscissa);
        sg::ref::Trace edgeAbscissa(width, 1, Change::EdgeAbscissa);
        sg::ref::Trace doubleSine(width, 1, Change::DoubleSine);
        std::vector<double> magnitudes; // every |y| of the width, for the double row
        for (int lowerIndex = 0; lowerIndex < 4; ++lowerIndex) {
            const double lower = sg::lowerLimitAt(lowerIndex);
            for (int b = 1; b <= 3; ++b) {
                for (std::int64_t i = 0; i <= static_cast<std::int64_t>(h) - g[lowerIndex] - 1; ++i) {
                    const sg::ExtendedParts x = reference.abscissa(i, b, lower, g[lowerIndex]);
                    const sg::ExtendedParts sine = reference.sine(x);
                    const sg::ExtendedParts variants[3] = {
                        reference.sine(changedAbscissa.abscissa(i, b, lower, g[lowerIndex])),
                        reference.sine(edgeAbscissa.abscissa(i, b, lower, g[lowerIndex])),
                        doubleSine.sine(x),
                    };
                    const Change changes[3] = { Change::DoubleAbscissa, Change::EdgeAbscissa, Change::DoubleSine };
                    for (int a = 1; a <= 3; ++a) {
                        const double y = reference.y(sine, a);
                        magnitudes.push_back(std::fabs(y));
                        for (int v = 0; v < 3; ++v) {
                            const double yChanged = reference.y(variants[v], a);
                            if (yChanged != y && !enough(changes[v]))
                                rowsOfTwo(y, yChanged, changes[v], lowerIndex, b, a, i, add);
                        }
                    }
                }
            }
        }
        std::sort(magnitudes.begin(), magnitudes.end());
        magnitudes.erase(std::unique(magnitudes.begin(), magnitudes.end()), magnitudes.end());
        for (int height = m_options.heights.first; height <= m_options.heights.last && !enough(Change::DoubleRow); ++height) {
            const double sy = m_rowScale[static_cast<std::size_t>(height)];
            const double middle = height / 2;
            for (double m : magnitudes) {
                for (double y : { m, -m }) {
                    const double rowInDouble = middle - y * sy;
                    if (!nearHalf(rowInDouble))
                        continue;
                    const int row = sg::ref::rowAt(y, height, sy);
                    const int changed = static_cast<int>(std::nearbyint(rowInDouble)); // ties to even
                    if (row != changed) {
                        char text[120];
                        std::snprintf(text, sizeof text, "y %.17g: row %d, in double %d", y, row, changed);
                        add(height, Change::DoubleRow, text);
                    }
                }
            }
        }
    }

private:
    template<typename Add>
    void rowsOfTwo(double y, double yChanged, Change change, int lowerIndex, int b, int a, std::int64_t i, Add& add)
    {
        for (int sign : { 1, -1 }) {
            for (int height = m_options.heights.first; height <= m_options.heights.last; ++height) {
                const double sy = m_rowScale[static_cast<std::size_t>(height)];
                const double middle = height / 2;
                const double v1 = middle - sign * y * sy;
                const double v2 = middle - sign * yChanged * sy;
                if (!nearHalf(v1) && !nearHalf(v2) && std::floor(v1 + 0.5) == std::floor(v2 + 0.5))
                    continue;
                const int row = sg::ref::rowAt(sign * y, height, sy);
                const int changed = sg::ref::rowAt(sign * yChanged, height, sy);
                if (row != changed) {
                    char text[160];
                    std::snprintf(text, sizeof text, "lower %d, B %d, A %d, point %" PRId64 ": row %d, changed %d",
                        lowerIndex, sign * b, a, i, row, changed);
                    add(height, change, text);
                    return; // one height a point is plenty
                }
            }
        }
    }

    const Options& m_options;
    std::vector<double> m_rowScale;
};

int hardCases(const Options& options)
{
    HardCaseSearch search(options);
    std::mutex mutex;
    std::vector<Found> all;
    const auto start = std::chrono::steady_clock::now();
    forEachWidth(options, [&](int width) {
        std::vector<Found> found;
        search.width(width, found);
        std::lock_guard<std::mutex> lock(mutex);
        all.insert(all.end(), found.begin(), found.end());
    });
    std::sort(all.begin(), all.end(), [](const Found& l, const Found& r) {
        return std::tie(l.change, l.width, l.height) < std::tie(r.change, r.width, r.height);
    });
    for (const Found& f : all)
        std::printf("%s\t%d\t%d\t%s\n", sg::ref::changeName(f.change), f.width, f.height, f.detail.c_str());
    std::fprintf(stderr, "%zu sizes in %.1f s\n", all.size(),
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const Options options = parseOptions(argc, argv);
    return options.hardCases ? hardCases(options) : compare(options);
}
