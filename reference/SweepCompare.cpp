// SPDX-License-Identifier: MIT
// The sweep's comparison: the native 64-bit type's tracing against the
// software type's, or against the MPFR reference. For every width, lower
// limit, B = +-1..3 and every column up to the widest upper limit it compares
// the abscissa and the sine; where the sines differ, y for A = +-1..3; where
// y differs, the row at every height. (Equal sines give equal y and rows: the
// tests compare the types' operations themselves.) The columns of all seven
// limits are compared at every width, the row scales at every height. Both
// types' values are the core's tracer's own steps (the rows at other heights
// its last step, traceRow()); MPFR's are the reference's.

#include "Sweep.h"

#include "MpfrTrace.h"
#include "plot/Curve.h"
#include "plot/Extended.h"
#include "plot/SineTrace.h"
#include "SoftExtended.h"

#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <exception>
#include <mutex>
#include <optional>
#include <string>

#if !defined(SINEGRAPH_NATIVE_EXTENDED)
#error "the sweep compares the native type with the others: it needs the x87 long double"
#endif

namespace sweep {

namespace {

using sg::NativeExtended;
using sg::SoftExtended;

// The point of a curve at a size, as the core's tracer finds it.
template<typename Real>
sg::TraceStep<Real> stepAt(const sg::Curve& curve, int width, int height, std::int64_t i)
{
    return sg::SineTracer<Real>(curve, width, height).step(i);
}

// What one comparison found.
struct Tally {
    std::uint64_t widths = 0;
    std::uint64_t columns = 0;
    std::uint64_t columnDiffs = 0;
    std::uint64_t scaleDiffs = 0;
    std::uint64_t sines = 0;
    std::uint64_t abscissaDiffs = 0;
    std::uint64_t sineDiffs = 0;    // 1 ulp apart
    std::uint64_t sineFarDiffs = 0; // more than 1 ulp apart
    std::uint64_t ys = 0;
    std::uint64_t yDiffs = 0;
    std::uint64_t rows = 0;
    std::uint64_t rowDiffs = 0;
    std::uint64_t sineErrors = 0;               // the software sine refused to round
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

// The other side of a comparison at one width: the software type's tracer or
// the reference. A curve's points are those of its A = 1 form; the others'
// y and rows are asked for where the sines differ.
class Other {
public:
    Other(bool mpfr, int width, const std::vector<double>& rowScales)
        : m_mpfr(mpfr)
        , m_width(width)
        , m_rowScales(rowScales)
        , m_reference(width, 6)
    {
    }

    double columnWidth() { return m_mpfr ? m_reference.columnWidth() : sg::traceScale<SoftExtended>(m_width, 6).columnWidth; }
    int column(double limit)
    {
        return m_mpfr ? m_reference.column(limit) : sg::limitColumn<SoftExtended>(limit, columnWidth());
    }
    // The curve whose points step() gives next.
    void begin(const sg::Curve& curve)
    {
        m_curve = curve;
        if (!m_mpfr)
            m_tracer.emplace(curve, m_width, 6);
    }
    // The abscissa and sine of point i of the curve; false where the software
    // sine refused. g is the native tracer's first column.
    bool step(std::int64_t i, int g, sg::ExtendedParts& abscissa, sg::ExtendedParts& sine, Tally& tally)
    {
        m_point = i;
        if (m_mpfr) {
            abscissa = m_reference.abscissa(i, m_curve.b, sg::lowerLimitAt(m_curve.lower), g);
            sine = m_reference.sine(abscissa);
            m_sine = sine;
            return true;
        }
        const SoftExtended x = m_tracer->abscissa(i);
        abscissa = x.parts();
        tally.nearestMidpoint = std::min(tally.nearestMidpoint, SoftExtended::midpointDistance(SoftExtended::binarySine(x)));
        try {
            sine = m_tracer->step(i).sine.parts();
        } catch (const std::exception&) {
            ++tally.sineErrors;
            return false;
        }
        return true;
    }
    // y of the last point step() took, for the factor A = a, and the row of a
    // y at a height with the native type's row scale, as the native side
    // finds it too: the scales are compared on their own.
    double y(int a)
    {
        if (m_mpfr)
            return m_reference.y(m_sine, a);
        return stepAt<SoftExtended>(withA(a), m_width, 6, m_point).y;
    }
    int row(double y, int height)
    {
        const double sy = m_rowScales[static_cast<std::size_t>(height)];
        return m_mpfr ? sg::ref::rowAt(y, height, sy) : sg::traceRow<SoftExtended>(y, height, sy).row;
    }

private:
    sg::Curve withA(int a) const { return { a, m_curve.b, m_curve.lower, m_curve.upper }; }

    bool m_mpfr;
    int m_width;
    const std::vector<double>& m_rowScales;
    sg::ref::Trace m_reference;
    sg::Curve m_curve;
    std::optional<sg::SineTracer<SoftExtended>> m_tracer;
    std::int64_t m_point = 0;
    sg::ExtendedParts m_sine;
};

class Comparison {
public:
    explicit Comparison(const Options& options)
        : m_options(options)
    {
        // The row scale of every height, as the native type finds it; the
        // other side's are compared with these once, here.
        for (int height = 0; height <= options.heights.last; ++height) {
            const double sy = sg::traceScale<NativeExtended>(1, height).rowScale;
            m_rowScales.push_back(sy);
            const double other = options.againstMpfr ? sg::ref::Trace(1, height).rowScale() : sg::traceScale<SoftExtended>(1, height).rowScale;
            m_rowScaleDiffs += sy != other;
        }
    }

    std::uint64_t rowScaleDiffs() const { return m_rowScaleDiffs; }

    void width(int width, Tally& tally) const
    {
        ++tally.widths;
        Other other(m_options.againstMpfr, width, m_rowScales);
        const sg::TraceScale scale = sg::traceScale<NativeExtended>(width, 6);
        if (scale.columnWidth != other.columnWidth()) {
            ++tally.scaleDiffs;
            tally.note("column width at W " + std::to_string(width));
        }
        for (int k = 0; k < kLimitCount; ++k) {
            const double limit = limitAt(k);
            ++tally.columns;
            if (sg::limitColumn<NativeExtended>(limit, scale.columnWidth) != other.column(limit)) {
                ++tally.columnDiffs;
                tally.note("column of limit " + std::to_string(k) + " at W " + std::to_string(width));
            }
        }
        for (int lowerIndex = 0; lowerIndex < kLowerCount; ++lowerIndex) {
            const double lower = sg::lowerLimitAt(lowerIndex);
            for (int b : m_factors) {
                const sg::Curve curve { 1, b, lowerIndex, kWidestUpper };
                const sg::SineTracer<NativeExtended> native(curve, width, 6);
                const int g = native.firstColumn();
                other.begin(curve);
                for (std::int64_t i = 0; i <= native.steps(); ++i) {
                    const sg::TraceStep<NativeExtended> mine = native.step(i);
                    sg::ExtendedParts abscissa;
                    sg::ExtendedParts sine;
                    ++tally.sines;
                    if (!other.step(i, g, abscissa, sine, tally))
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
                    for (int a : m_factors)
                        compareY({ a, b, lowerIndex, kWidestUpper }, width, i, other, tally);
                }
            }
        }
    }

private:
    // y of point i for the curve's A, and where it differs, the row at every height.
    void compareY(const sg::Curve& curve, int width, std::int64_t i, Other& other, Tally& tally) const
    {
        ++tally.ys;
        const double yMine = stepAt<NativeExtended>(curve, width, 6, i).y;
        const double yOther = other.y(curve.a);
        if (yMine == yOther)
            return;
        ++tally.yDiffs;
        for (int height = m_options.heights.first; height <= m_options.heights.last; ++height) {
            ++tally.rows;
            const double sy = m_rowScales[static_cast<std::size_t>(height)];
            if (sg::traceRow<NativeExtended>(yMine, height, sy).row != other.row(yOther, height)) {
                ++tally.rowDiffs;
                tally.note("row at H " + std::to_string(height) + ", A " + std::to_string(curve.a) + ", "
                    + describe(width, sg::lowerLimitAt(curve.lower), curve.b, i));
            }
        }
    }

    const Options& m_options;
    const std::vector<int> m_factors = nonZeroFactors();
    std::vector<double> m_rowScales;
    std::uint64_t m_rowScaleDiffs = 0;
};

} // namespace

int compareTypes(const Options& options)
{
    const Comparison comparison(options);
    std::mutex mutex;
    Tally total;
    total.scaleDiffs = comparison.rowScaleDiffs();
    const auto start = std::chrono::steady_clock::now();
    forEachWidth(options, [&](int width) {
        Tally tally;
        comparison.width(width, tally);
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

} // namespace sweep
