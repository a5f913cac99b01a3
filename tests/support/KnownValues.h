// SPDX-License-Identifier: MIT
#pragma once
// The values that the program's layers are checked against, each table once:
// the core's tests, the render command's, the windows', the soak and the
// end-to-end scenarios all read them here. The Python tests read the ones
// they use from the JSON file that KnownValuesJson.cpp writes at build time
// (known_values.py).

#include "plot/Canvas.h"
#include "plot/Curve.h"
#include "Completion.h"
#include "plot/GraphParams.h"

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace sg::known {

// ---- The picture file ---------------------------------------------------

// The bytes of a picture file at the designed size 862 x 454: 54 bytes of
// headers and 4 a pixel.
inline constexpr std::size_t kDesignedFileBytes = 1565446;

// ---- The tracing --------------------------------------------------------

// Curves whose points at the designed size 862 x 454 are known by hand: the
// curve (A, B and the limits by index), the first point, the points right
// after it, the last points (the very last at the end), the lines drawn, and
// how many points lie on rows 0 and 454 (-1 where no count is known).
struct Run {
    Curve curve;
    Point first;
    std::vector<Point> following;
    std::vector<Point> ending;
    std::size_t lines;
    int pointsOnRow0;
    int pointsOnRow454;
};

inline void PrintTo(const Run& r, std::ostream* out)
{
    *out << "A " << r.curve.a << ", B " << r.curve.b << ", limits " << r.curve.lower << ", " << r.curve.upper;
}

inline const std::vector<Run>& runs()
{
    static const std::vector<Run> table {
        { { 3, 1, 0, 2 }, { 0, 227 }, { { 1, 232 }, { 2, 237 }, { 3, 242 }, { 4, 247 }, { 5, 252 } }, { { 859, 212 }, { 860, 217 }, { 861, 222 } }, 861, 18, 18 },
        { { -2, 3, 3, 0 }, { 431, 227 }, { { 432, 237 }, { 433, 247 }, { 434, 257 } }, { { 573, 244 } }, 142, -1, -1 },
        { { 1, 0, 2, 1 }, { 287, 227 }, { { 288, 227 }, { 289, 227 }, { 290, 227 } }, { { 717, 227 } }, 430, -1, -1 },
    };
    return table;
}

// ---- The limits ---------------------------------------------------------

// The bits of each limit, in list order: the nearest doubles to -3 pi, -2 pi,
// -pi and 0, and to pi, 2 pi and 3 pi.
inline constexpr std::uint64_t kLowerLimitBits[] = { 0xC022D97C7F3321D2u, 0xC01921FB54442D18u, 0xC00921FB54442D18u, 0x0000000000000000u };
inline constexpr std::uint64_t kUpperLimitBits[] = { 0x400921FB54442D18u, 0x401921FB54442D18u, 0x4022D97C7F3321D2u };

// ---- The completion rule ------------------------------------------------

enum class List {
    Factor,
    Lower,
    Upper
};

inline const char* nameOf(List list)
{
    switch (list) {
    case List::Factor: return "factors";
    case List::Lower: return "lower";
    case List::Upper: break;
    }
    return "upper";
}

inline const std::vector<std::string>& itemsOf(List list)
{
    switch (list) {
    case List::Factor: return factorItems();
    case List::Lower: return lowerLimitItems();
    case List::Upper: break;
    }
    return upperLimitItems();
}

// What an edit of a list's text selects and shows, with the part of the text
// selected for overtyping (checked only when an item is selected). A typed
// case with some text is also what typing that text key by key over the whole
// field gives, each key overtyping the completion of the one before.
struct Edit {
    List list;
    std::string text;
    TextEdit edit;
    int index;
    std::string shown;
    int selectionStart;
    int selectionLength;
};

inline void PrintTo(const Edit& c, std::ostream* out)
{
    *out << nameOf(c.list) << ", text \"" << c.text << "\"" << (c.edit == TextEdit::Deleted ? " deleted" : " typed");
}

inline const std::vector<Edit>& edits()
{
    constexpr TextEdit kTyped = TextEdit::Typed;
    constexpr TextEdit kDeleted = TextEdit::Deleted;
    static const std::vector<Edit> table {
        // A and B: the typed text completes to the first item it begins.
        { List::Factor, "-", kTyped, 0, "-3", 1, 1 },
        { List::Factor, "-1", kTyped, 2, "-1", 2, 0 },
        { List::Factor, "-2", kTyped, 1, "-2", 2, 0 },
        { List::Factor, "0", kTyped, 3, "0", 1, 0 },
        { List::Factor, "3", kTyped, 6, "3", 1, 0 },
        { List::Factor, "x", kTyped, -1, "x", 0, 0 },
        { List::Factor, "-4", kTyped, -1, "-4", 0, 0 },
        { List::Factor, "-9", kTyped, -1, "-9", 0, 0 },
        { List::Factor, "-31", kTyped, -1, "-31", 0, 0 },
        { List::Factor, "", kTyped, -1, "", 0, 0 },
        { List::Factor, "-3", kDeleted, -1, "-3", 0, 0 },
        { List::Factor, "", kDeleted, -1, "", 0, 0 },
        // Horni mez: letter case is ignored and the item's own text is shown.
        { List::Upper, "p", kTyped, 0, "Pi", 1, 1 },
        { List::Upper, "PI", kTyped, 0, "Pi", 2, 0 },
        { List::Upper, "2", kTyped, 1, "2*PI", 1, 3 },
        { List::Upper, "2*p", kTyped, 1, "2*PI", 3, 1 },
        { List::Upper, "3", kTyped, 2, "3*Pi", 1, 3 },
        { List::Upper, "3*p", kTyped, 2, "3*Pi", 3, 1 },
        { List::Upper, "3*PI", kTyped, 2, "3*Pi", 4, 0 },
        { List::Upper, "Pi ", kTyped, -1, "Pi ", 0, 0 },
        { List::Upper, "Pix", kTyped, -1, "Pix", 0, 0 },
        { List::Upper, "1", kTyped, -1, "1", 0, 0 },
        { List::Upper, "Pi", kDeleted, -1, "Pi", 0, 0 },
        // Dolni mez: "-" begins "-3*pi" first; "-p" only "-Pi".
        { List::Lower, "-", kTyped, 0, "-3*pi", 1, 4 },
        { List::Lower, "-3", kTyped, 0, "-3*pi", 2, 3 },
        { List::Lower, "-p", kTyped, 2, "-Pi", 2, 1 },
        { List::Lower, "-2", kTyped, 1, "-2*pi", 2, 3 },
        { List::Lower, "-2*P", kTyped, 1, "-2*pi", 4, 1 },
        { List::Lower, "-3*P", kTyped, 0, "-3*pi", 4, 1 },
        { List::Lower, "0", kTyped, 3, "0", 1, 0 },
        { List::Lower, "-1", kTyped, -1, "-1", 0, 0 },
        { List::Lower, "-2*pi", kDeleted, -1, "-2*pi", 0, 0 },
    };
    return table;
}

// ---- The render command's refusals --------------------------------------

// Arguments the render command refuses, each with what its one line of error
// must contain. Run in an empty folder, none of them writes a file there.
struct BadArguments {
    std::vector<std::string> args;
    std::string fragment;
};

inline const std::vector<BadArguments>& badArguments()
{
    static const std::vector<BadArguments> table {
        { { "--points" }, "no curve given" },
        { { "1,1,0,pi" }, "nothing to do" },
        { { "--bogus", "--points", "1,1,0,pi" }, "unknown option '--bogus'" },
        { { "--bogus", "--output", "out.bmp" }, "unknown option '--bogus'" },
        { { "--output=a.bmp", "--sizes=10x10" }, "unknown option '--sizes'" },
        { { "-x", "--output", "a.bmp" }, "unknown option '-x'" },
        { { "-x", "--output", "out.bmp", "1,1,0,pi" }, "unknown option '-x'" },
        { { "-", "--output", "a.bmp" }, "unknown option '-'" },
        { { "--3,1,0,pi", "--points" }, "unknown option '--3,1,0,pi'" },
        { { "--output", "a.bmp", "--size" }, "option --size needs a size" },
        { { "1,1,0,pi", "--output" }, "option --output needs a file name" },
        { { "--output=", "1,1,0,pi" }, "option --output needs a file name" },
        { { "--output", "", "1,1,0,pi" }, "option --output needs a file name" },
        { { "--points=yes", "1,1,0,pi" }, "option --points takes no value" },
        { { "--output", "out.bmp", "1,1,0,pi", "--points=1" }, "option --points takes no value" },
        { { "--help=1" }, "option --help takes no value" },
        { { "--version=1" }, "option --version takes no value" },
        { { "-x", "--output", "a.bmp" }, "; try 'sinegraph-render --help'" },
        { { "-pq", "1,1,0,pi" }, "unknown option '-q'" },
        { { "1,1,0,pi", "-o" }, "option -o needs a file name" },
        { { "-o", "", "1,1,0,pi" }, "option --output needs a file name" },
        { { "-p", "-s" }, "option -s needs a size" },
        // Formats.
        { { "--format", "gif", "--output", "a.png" }, "unknown format 'gif': expected bmp or png" },
        { { "-f", "", "--output", "a.png" }, "unknown format '': expected bmp or png" },
        { { "--output", "a.png", "--format" }, "option --format needs a format, bmp or png" },
        { { "--format=png", "--points", "1,1,0,pi" }, "--format without --output" },
        // Sizes.
        { { "--size", "99999999999x1", "--output", "a.bmp" }, "size '99999999999x1' is out of range" },
        { { "--size", "1x99999999999", "--output", "a.bmp" }, "size '1x99999999999' is out of range" },
        { { "--size", "0x10", "--output", "a.bmp" }, "size '0x10' is out of range" },
        { { "--size", "0x454", "--output", "out.bmp" }, "size '0x454' is out of range" },
        { { "--size", "16385x1", "--output", "a.bmp" }, "size '16385x1' is out of range" },
        { { "--size", "1x16385", "--output", "a.bmp" }, "size '1x16385' is out of range" },
        { { "--size", "+5x5", "--output", "a.bmp" }, "malformed size '+5x5'" },
        { { "--size=+8x8", "--output", "out.bmp" }, "malformed size '+8x8'" },
        { { "--size", "-5x5", "--output", "a.bmp" }, "malformed size '-5x5'" },
        { { "--size", " 5x5", "--output", "a.bmp" }, "malformed size ' 5x5'" },
        { { "--size", "5x5 ", "--output", "a.bmp" }, "malformed size '5x5 '" },
        { { "--size", "5 x5", "--output", "a.bmp" }, "malformed size '5 x5'" },
        { { "--size", "5X5", "--output", "a.bmp" }, "malformed size '5X5'" },
        { { "--size", "5x", "--output", "a.bmp" }, "malformed size '5x'" },
        { { "--size", "x5", "--output", "a.bmp" }, "malformed size 'x5'" },
        { { "--size", "5x5x5", "--output", "a.bmp" }, "malformed size '5x5x5'" },
        { { "--size", "5.0x5", "--output", "a.bmp" }, "malformed size '5.0x5'" },
        { { "--size=", "--output", "a.bmp" }, "malformed size ''" },
        // Curves.
        { { "--points", "4,1,0,pi" }, "factor A '4' in curve '4,1,0,pi' is outside -3..3" },
        { { "--output", "out.bmp", "4,1,0,pi" }, "factor A '4' in curve '4,1,0,pi' is outside -3..3" },
        { { "--points", "-4,1,0,pi" }, "factor A '-4' in curve '-4,1,0,pi' is outside -3..3" },
        { { "--points", "1,-4,0,pi" }, "factor B '-4' in curve '1,-4,0,pi' is outside -3..3" },
        { { "--output", "out.bmp", "1,-4,0,pi" }, "factor B '-4' in curve '1,-4,0,pi' is outside -3..3" },
        { { "--points", "99999999999,1,0,pi" }, "factor A '99999999999'" },
        { { "--points", "+1,1,0,pi" }, "A '+1' is not a whole number" },
        { { "--points", " 1,1,0,pi" }, "A ' 1' is not a whole number" },
        { { "--points", "1,1.5,0,pi" }, "B '1.5' is not a whole number" },
        { { "--points", "1,,0,pi" }, "B '' is not a whole number" },
        { { "--points", "1,1,0" }, "malformed curve '1,1,0': expected A,B,LOWER,UPPER" },
        { { "--output", "out.bmp", "1,1,0,pi", "1,1,0" }, "malformed curve '1,1,0': expected A,B,LOWER,UPPER" },
        { { "--points", "1,1,0,pi," }, "malformed curve '1,1,0,pi,'" },
        { { "--points", "1;1;0;pi" }, "malformed curve '1;1;0;pi'" },
        { { "--points", "1,1,pi,pi" }, "lower limit 'pi' in curve '1,1,pi,pi' is not one of -3pi, -2pi, -pi, 0" },
        { { "--output", "out.bmp", "1,1,pi,pi" }, "lower limit 'pi' in curve '1,1,pi,pi' is not one of -3pi, -2pi, -pi, 0" },
        { { "--points", "1,1,-0,pi" }, "lower limit '-0'" },
        { { "--points", "1,1,-1pi,pi" }, "lower limit '-1pi'" },
        { { "--points", "1,1,-3 pi,pi" }, "lower limit '-3 pi'" },
        { { "--points", "1,1,0,-pi" }, "upper limit '-pi' in curve '1,1,0,-pi' is not one of pi, 2pi, 3pi" },
        { { "--points", "1,1,0,pi " }, "upper limit 'pi '" },
        { { "--points", "1,1,0,4pi" }, "upper limit '4pi'" },
        { { "--output", "out.bmp", "1,1,0,4pi" }, "upper limit '4pi'" },
        { { "--points", "1,1,0,0" }, "upper limit '0'" },
        // After "--" every argument is a curve.
        { { "--output", "a.bmp", "--", "--points" }, "malformed curve '--points'" },
        // The error stays on one line whatever the argument holds.
        { { "--points", "1,1,0,p\ni" }, "upper limit 'p'$'\\n''i'" },
    };
    return table;
}

// ---- The parameter dialog -----------------------------------------------

// The dialog's controls by object name in the order that Tab walks them,
// starting from A, which has the focus at the first showing: the four lists,
// then Ok and Cancel; one more Tab comes back to A.
inline constexpr const char* kDialogTabOrder[] = {
    "A", "B", "dm", "hm", "Button1", "Button2"
};

// Where the dialog's controls are placed in its design, in pixels of a
// 96-dpi screen (left, top, width, height); the labels size themselves to
// their text, so only their top-left corner is designed.
struct Place {
    const char* name;
    int left, top, width, height;
};
inline constexpr Place kDialogControlPlaces[] = {
    { "A", 24, 16, 33, 21 },
    { "B", 104, 16, 33, 21 },
    { "dm", 24, 40, 73, 21 },
    { "hm", 104, 40, 73, 21 },
    { "Button1", 200, 8, 75, 25 },
    { "Button2", 200, 40, 75, 25 },
};
inline constexpr Place kDialogLabelPlaces[] = {
    { "Label1", 64, 16, 0, 0 },
    { "Label2", 144, 16, 0, 0 },
};

} // namespace sg::known
