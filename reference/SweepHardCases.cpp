// SPDX-License-Identifier: MIT
// The sweep's search, with the MPFR reference alone, for the sizes at which
// one step done in double precision (or the abscissa taken at the column's
// edge) changes a traced point; it prints them, one a line.

#include "Sweep.h"

#include "MpfrTrace.h"

#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <string>
#include <tuple>

namespace sweep {

namespace {

using sg::ref::Change;

// Looks for picture sizes at which altering one step of the trace moves a traced row or column,
// and prints them. For each width the search holds an unaltered reference beside copies that each
// alter one step, and compares them over the limits, factors and points. Plain double arithmetic
// sifts out the heights that cannot differ, and the reference confirms the rest. The row scales
// are computed once, before the widths are walked, and only read after that. Each width gathers
// its own finds, which are merged under a lock and sorted before printing.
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
    // floor rounds down for negative values too, so f stays in [0, 1): -2.5 gives floor -3 and f =
    // 0.5.
    const double f = v - std::floor(v);
    return std::fabs(f - 0.5) < 1e-7;
}

class HardCaseSearch {
public:
    explicit HardCaseSearch(const Options& options)
        : m_options(options)
    {
        // Entry 0 is filled as well, so that a height indexes the table directly.
        for (int height = 0; height <= options.heights.last; ++height)
            m_rowScale.push_back(sg::ref::Trace(1, height).rowScale());
    }

    // Appends to found and only reads the members. The column check comes first because it also
    // fills g, which the point loops need.
    void width(int width, std::vector<Found>& found)
    {
        sg::ref::Trace reference(width, 1);
        int g[kLowerCount];
        // The first few heights a change, which is all a table can use.
        int firstFound[6] = { 0, 0, 0, 0, 0, 0 };
        // The counters are indexed by the numeric value of Change, so that value must stay below
        // 6.
        const auto enough = [&](Change change) { return firstFound[static_cast<int>(change)] >= 3; };
        const auto add = [&](int height, Change change, const std::string& detail) {
            if (firstFound[static_cast<int>(change)]++ < 3)
                found.push_back({ width, height, change, detail });
        };

        sg::ref::Trace doubleColumns(width, 1, Change::DoubleLimitColumns);
        for (int k = 0; k < kLimitCount; ++k) {
            const double limit = limitAt(k);
            const int column = reference.column(limit);
            if (k < kLowerCount)
                g[k] = column;
            // A column is worked out without a height, so a difference is filed under the first
            // height of the range.
            const int changed = doubleColumns.column(limit);
            if (changed != column)
                add(m_options.heights.first, Change::DoubleLimitColumns,
                    "limit " + std::to_string(k) + ": column " + std::to_string(column) + ", in double " + std::to_string(changed));
        }
        const int h = reference.column(sg::upperLimitAt(kWidestUpper));

        sg::ref::Trace changedAbscissa(width, 1, Change::DoubleAbscissa);
        sg::ref::Trace edgeAbscissa(width, 1, Change::EdgeAbscissa);
        sg::ref::Trace doubleSine(width, 1, Change::DoubleSine);
        std::vector<double> magnitudes; // every |y| of the width, for the double row
        for (int lowerIndex = 0; lowerIndex < kLowerCount; ++lowerIndex) {
            const double lower = sg::lowerLimitAt(lowerIndex);
            for (int b = 1; b <= sg::kFactorMax; ++b) {
                // With g = 10 and h = 50, i runs from 0 to 39; with h at or left of g the loop is
                // empty. The cast makes the subtraction 64-bit.
                for (std::int64_t i = 0; i <= static_cast<std::int64_t>(h) - g[lowerIndex] - 1; ++i) {
                    const sg::ExtendedParts x = reference.abscissa(i, b, lower, g[lowerIndex]);
                    const sg::ExtendedParts sine = reference.sine(x);
                    // Each variant alters a single step: two change the abscissa and keep the
                    // reference sine, the third keeps the abscissa and changes the sine. A
                    // different y can thus be put down to one step.
                    const sg::ExtendedParts variants[3] = {
                        reference.sine(changedAbscissa.abscissa(i, b, lower, g[lowerIndex])),
                        reference.sine(edgeAbscissa.abscissa(i, b, lower, g[lowerIndex])),
                        doubleSine.sine(x),
                    };
                    const Change changes[3] = { Change::DoubleAbscissa, Change::EdgeAbscissa, Change::DoubleSine };
                    for (int a = 1; a <= sg::kFactorMax; ++a) {
                        const double y = reference.y(sine, a);
                        magnitudes.push_back(std::fabs(y));
                        for (int v = 0; v < 3; ++v) {
                            const double yChanged = reference.y(variants[v], a);
                            // Equal doubles give the same row at every height, so only a y that
                            // differs is worth the walk over the heights.
                            if (yChanged != y && !enough(changes[v]))
                                rowsOfTwo(y, yChanged, changes[v], lowerIndex, b, a, i, add);
                        }
                    }
                }
            }
        }
        std::sort(magnitudes.begin(), magnitudes.end());
        // unique drops only adjacent equals, hence the sort before it. Every value left is tried
        // at each height.
        magnitudes.erase(std::unique(magnitudes.begin(), magnitudes.end()), magnitudes.end());
        for (int height = m_options.heights.first; height <= m_options.heights.last && !enough(Change::DoubleRow); ++height) {
            const double sy = m_rowScale[static_cast<std::size_t>(height)];
            // Integer division on purpose of the int operands: height 101 gives 50, not 50.5.
            const double middle = height / 2;
            for (double m : magnitudes) {
                for (double y : { m, -m }) {
                    const double rowInDouble = middle - y * sy;
                    // Away from a half both roundings agree, so the costlier rowAt is asked only
                    // near one.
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
    // Files at most one height a call. The negative sign is tried only when the positive one shows
    // no difference at any height.
    template<typename Add>
    void rowsOfTwo(double y, double yChanged, Change change, int lowerIndex, int b, int a, std::int64_t i, Add& add)
    {
        for (int sign : { 1, -1 }) {
            for (int height = m_options.heights.first; height <= m_options.heights.last; ++height) {
                const double sy = m_rowScale[static_cast<std::size_t>(height)];
                const double middle = height / 2;
                const double v1 = middle - sign * y * sy;
                const double v2 = middle - sign * yChanged * sy;
                // Estimates of 10.3 and 10.4 both round to 10 and are skipped; 10.49 and 10.51
                // round to 10 and 11 and go on to the reference.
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

    // Held by reference, so the options must outlive the search.
    const Options& m_options;
    std::vector<double> m_rowScale;
};

} // namespace

int findHardCases(const Options& options)
{
    HardCaseSearch search(options);
    std::mutex mutex;
    std::vector<Found> all;
    const auto start = std::chrono::steady_clock::now();
    forEachWidth(options, [&](int width) {
        std::vector<Found> found;
        search.width(width, found);
        // Only the merge is locked; the search itself fills a local vector.
        std::lock_guard<std::mutex> lock(mutex);
        all.insert(all.end(), found.begin(), found.end());
    });
    std::sort(all.begin(), all.end(), [](const Found& l, const Found& r) {
        return std::tie(l.change, l.width, l.height) < std::tie(r.change, r.width, r.height);
    });
    for (const Found& f : all)
        std::printf("%s\t%d\t%d\t%s\n", sg::ref::changeName(f.change), f.width, f.height, f.detail.c_str());
    // The summary goes to stderr, which leaves stdout with nothing but the tab-separated finds.
    std::fprintf(stderr, "%zu sizes in %.1f s\n", all.size(),
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    return 0;
}

} // namespace sweep
