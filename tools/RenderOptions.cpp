// SPDX-License-Identifier: MIT
// The reading of sinegraph-render's arguments (numbers, sizes, curves and
// the options of one picture), a curve's text back, and the usage text,
// beside the reading whose limits it states.
#include "RenderOptions.h"

#include "AsciiCase.h"
#include "RenderArgsParsing.h"
#include "RenderQuoting.h"
#include "plot/GraphParams.h"

#include <array>
#include <cassert>
#include <charconv>
#include <cstddef>
#include <limits>
#include <string_view>
#include <system_error>

namespace sg {

namespace {

// A plain comparison of ASCII codes, so the locale has no say and a char with a negative value
// needs no cast, as std::isdigit would.
bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool allDigits(std::string_view text)
{
    // Without this test the loop below would accept an empty text, and a lone "-" or a missing
    // field such as the second in "1,,0,pi" would pass as a number.
    if (text.empty())
        return false;
    for (const char c : text) {
        if (!isDigit(c))
            return false;
    }
    return true;
}

// A decimal integer: an optional minus sign, then digits and nothing else
// (no plus sign, no spaces); none for any other text. Values beyond the type
// come out as its limits, never wrapped, so that they are out of any range.
std::optional<long long> wholeNumber(std::string_view text, bool allowMinus)
{
    // Where no minus is allowed it stays in the text and fails the digit test, so a size of
    // "-5x10" is called malformed, not out of range.
    const bool negative = allowMinus && !text.empty() && text.front() == '-';
    if (!allDigits(negative ? text.substr(1) : text))
        return std::nullopt;
    long long value = 0;
    const auto [last, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // On overflow from_chars leaves value at 0, which would pass for a number the user never
    // typed. The limit returned instead lets the callers' range checks refuse it with their own
    // message.
    if (error == std::errc::result_out_of_range)
        return negative ? std::numeric_limits<long long>::min() : std::numeric_limits<long long>::max();
    if (error != std::errc() || last != text.data() + text.size())
        return std::nullopt;
    return value;
}

// A limit is read by its command text or the dialog's, letter case ignored;
// either way its position in the table is what counts.
template<std::size_t N>
int limitIndex(std::string_view text, const std::array<Limit, N>& limits)
{
    // The first match wins, and -1 tells the caller that no entry has this text under either name.
    for (std::size_t i = 0; i < N; ++i) {
        if (equalsIgnoringCase(text, limits[i].commandText) || equalsIgnoringCase(text, limits[i].dialogText))
            return static_cast<int>(i);
    }
    return -1;
}

// The limits' command texts, in table order, separated by separator.
template<std::size_t N>
std::string commandTexts(const std::array<Limit, N>& limits, std::string_view separator)
{
    // The separator goes in front of each text but the first, so none trails at the end.
    std::string result;
    for (const Limit& limit : limits) {
        if (!result.empty())
            result += separator;
        result += limit.commandText;
    }
    return result;
}

std::string factorRange() { return std::to_string(kFactorMin) + ".." + std::to_string(kFactorMax); }

// The parts between separators, empty ones kept: "1,2,0," gives "1", "2", "0" and "", and an empty
// text gives one empty part. Callers rely on this to count fields. The parts are views into text,
// so they must not outlive it.
std::vector<std::string_view> splitAt(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t next = text.find(separator, start);
        if (next == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, next - start));
        start = next + 1;
    }
}

// Reads "A,B,LOWER,UPPER" from left to right and stops at the first fault, so one message comes
// back even when several fields are bad. The field count is checked first, as the fixed indexes
// below depend on it.
Parsed<Curve> parseCurve(std::string_view text)
{
    using Result = Parsed<Curve>;
    const std::vector<std::string_view> fields = splitAt(text, ',');
    if (fields.size() != 4)
        return Result::failure("malformed curve " + echoedText(text) + ": expected A,B,LOWER,UPPER");

    Curve curve;
    const char* const names[2] = { "A", "B" };
    // Runs parallel to names, so that A and B go through the same checks and differ only in the
    // name reported and the member filled.
    int* const factors[2] = { &curve.a, &curve.b };
    for (int i = 0; i < 2; ++i) {
        const std::optional<long long> factor = wholeNumber(fields[i], true);
        if (!factor)
            return Result::failure(
                "malformed curve " + echoedText(text) + ": " + names[i] + " " + echoedText(fields[i]) + " is not a whole number");
        // Compared as long long, before the cast to int: a huge factor is refused here and cannot
        // wrap into the range.
        if (*factor < kFactorMin || *factor > kFactorMax)
            return Result::failure("factor " + std::string(names[i]) + " " + echoedText(fields[i]) + " in curve " + echoedText(text)
                + " is outside " + factorRange());
        *factors[i] = static_cast<int>(*factor);
    }

    // The curve keeps the limit's position in its table, not its text or value; curveText() looks
    // the text up again by the same position.
    curve.lower = limitIndex(fields[2], kLowerLimits);
    if (curve.lower < 0)
        return Result::failure("lower limit " + echoedText(fields[2]) + " in curve " + echoedText(text) + " is not one of "
            + commandTexts(kLowerLimits, ", "));
    curve.upper = limitIndex(fields[3], kUpperLimits);
    if (curve.upper < 0)
        return Result::failure("upper limit " + echoedText(fields[3]) + " in curve " + echoedText(text) + " is not one of "
            + commandTexts(kUpperLimits, ", "));
    // A set value is what marks success, and callers test it before they look at the error, which
    // stays empty here.
    return { curve, {} };
}

std::string designedSize() { return std::to_string(kDesignedWidth) + "x" + std::to_string(kDesignedHeight); }

std::string malformedSize(std::string_view text)
{
    return "malformed size " + echoedText(text) + ": expected WxH, such as " + designedSize();
}

// Carries both sides from parseSize() to parsePictureArgs(), filled only once each is known to be
// from 1 to kRenderMaxSide.
struct PictureSize {
    int width;
    int height;
};

// Only a lower-case x separates the sides: "800X600" is a single part and "800x600x2" is three,
// and both are malformed. "0x600" has the right form and fails the range check instead.
Parsed<PictureSize> parseSize(std::string_view text)
{
    using Result = Parsed<PictureSize>;
    const std::vector<std::string_view> sides = splitAt(text, 'x');
    if (sides.size() != 2)
        return Result::failure(malformedSize(text));
    const std::optional<long long> w = wholeNumber(sides[0], false);
    const std::optional<long long> h = wholeNumber(sides[1], false);
    if (!w || !h)
        return Result::failure(malformedSize(text));
    if (*w < 1 || *w > kRenderMaxSide || *h < 1 || *h > kRenderMaxSide)
        return Result::failure(
            "size " + echoedText(text) + " is out of range: W and H must be from 1 to " + std::to_string(kRenderMaxSide));
    return { PictureSize { static_cast<int>(*w), static_cast<int>(*h) }, {} };
}

// An argument that begins with a minus sign is an option, unless a digit
// follows it: that is a curve with a negative A.
bool looksLikeOption(const std::string& arg)
{
    // "-3,1,0,pi" is a curve, while "-" alone counts as an option and ends as an unknown one. An
    // empty argument is no option, so it is read as a curve and refused there.
    return !arg.empty() && arg.front() == '-' && !(arg.size() > 1 && isDigit(arg[1]));
}

ParsedRenderArgs failure(std::string error) { return ParsedRenderArgs::failure(std::move(error)); }

} // namespace

// Reads one picture's arguments, from the command line or from a line of a batch. The loop returns
// at the first fault; what depends on the arguments together is checked after it. A repeated
// --size or --output replaces the earlier one, while curves add up in the order given.
ParsedRenderArgs parsePictureArgs(const std::vector<std::string>& args, bool inBatch)
{
    RenderOptions options;
    bool optionsEnded = false;

    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Once "--" has been seen everything is a curve, even a text such as "--points", which
        // then fails as a malformed one.
        if (optionsEnded || !looksLikeOption(arg)) {
            Parsed<Curve> curve = parseCurve(arg);
            if (!curve.value)
                return failure(std::move(curve.error));
            options.curves.push_back(*curve.value);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }

        // "--name=value" or "--name"; a value of an option that needs one may
        // also be the next argument, whatever it looks like.
        const std::size_t equals = arg.rfind("--", 0) == 0 ? arg.find('=') : std::string::npos;
        // With no equals sign the position is npos and substr() takes the whole argument. The
        // split is at the first one, so "--output=a=b.bmp" names the file "a=b.bmp".
        const std::string name = arg.substr(0, equals);
        // Empty and absent differ: "--output=" has an empty value and is refused for it, while
        // "--output" has none and takes the next argument.
        std::optional<std::string> value;
        if (equals != std::string::npos)
            value = arg.substr(equals + 1);

        // Tested ahead of any value, so in a batch "--points=1" gets this message and not the one
        // about values.
        if (inBatch && (name == "--help" || name == "--points" || name == "--batch"))
            return failure("option " + name + " has no place in a batch");
        if (name == "--help" || name == "--points") {
            if (value)
                return failure("option " + name + " takes no value");
            if (name == "--help") {
                // Nothing after --help matters: the usage is all it does.
                RenderOptions help;
                // A fresh object drops whatever was read before. A fault to the left of --help is
                // still reported, since the loop reaches it first.
                help.help = true;
                return { help, {} };
            }
            options.points = true;
        } else if (name == "--size" || name == "--output" || name == "--batch") {
            if (!value) {
                if (i + 1 == args.size())
                    return failure("option " + name + (name == "--size" ? " needs a size WxH" : " needs a file name"));
                // Moving i on keeps the loop from reading the value again as an argument of its
                // own. This is how "--output -" works although a lone "-" would be an unknown
                // option.
                value = args[++i];
            }
            // The test counts all arguments, so it catches company on either side: "--batch FILE"
            // must be exactly two and "--batch=FILE" exactly one.
            if (name == "--batch") {
                // The batch file holds everything: nothing may stand beside it.
                if (args.size() != (equals == std::string::npos ? 2u : 1u))
                    return failure("option --batch takes nothing else beside it: each picture is a line of its file");
                if (value->empty())
                    return failure("option --batch needs a file name");
                RenderOptions batch;
                batch.batch = *value;
                return { batch, {} };
            }
            if (name == "--size") {
                Parsed<PictureSize> size = parseSize(*value);
                if (!size.value)
                    return failure(std::move(size.error));
                options.width = size.value->width;
                options.height = size.value->height;
            } else {
                if (value->empty())
                    return failure("option --output needs a file name");
                options.output = *value;
            }
        } else {
            // The name is the user's own text here and goes through echoedText(); the messages
            // above insert names already matched against known ones.
            return failure("unknown option " + echoedText(name));
        }
    }

    // A batch line that passes this has an output, so neither check below can fail for it.
    if (inBatch && !options.output)
        return failure("no --output: each line of a batch needs its own --output FILE");
    // Holds with --points too, as there is nothing to trace without a curve. It comes before the
    // next check, so an empty command line is told about the missing curve.
    if (options.curves.empty() && !options.output)
        return failure("no curve given (a picture of the axes alone needs --output FILE)");
    if (!options.output && !options.points)
        return failure("nothing to do: give --output FILE, --points or both");
    return { options, {} };
}

ParsedRenderArgs parseRenderArgs(const std::vector<std::string>& args)
{
    return parsePictureArgs(args, false);
}

// The inverse of parseCurve(): a curve with factors -2 and 3 and the limits "-3pi" and "2pi" gives
// "-2,3,-3pi,2pi".
std::string curveText(const Curve& curve)
{
    // Both limits must be valid table positions, as they are in any curve parseCurve() accepts.
    // The asserts vanish in a build with NDEBUG, and the lookups below do not check the index
    // themselves.
    assert(curve.lower >= 0 && static_cast<std::size_t>(curve.lower) < kLowerLimits.size());
    assert(curve.upper >= 0 && static_cast<std::size_t>(curve.upper) < kUpperLimits.size());
    return std::to_string(curve.a) + "," + std::to_string(curve.b) + ","
        + std::string(kLowerLimits[static_cast<std::size_t>(curve.lower)].commandText) + ","
        + std::string(kUpperLimits[static_cast<std::size_t>(curve.upper)].commandText);
}

// The ranges, limit names, default size and exit statuses come from the same constants and tables
// that the reading uses, so a change there shows up here by itself. The wording around them is
// fixed text and has to be kept in step by hand.
std::string renderUsage()
{
    return std::string("Usage: sinegraph-render [--size WxH] [--output FILE] [--points] CURVE...\n"
           "       sinegraph-render --batch FILE\n"
           "Draws y = A*sin(B*x) for each CURVE, in order, onto a white picture with\n"
           "both axes, as the sinegraph window does.\n"
           "\n"
           "  CURVE          A,B,LOWER,UPPER: A and B whole numbers from ") + std::to_string(kFactorMin) + " to "
        + std::to_string(kFactorMax) + ",\n"
           "                 LOWER one of " + commandTexts(kLowerLimits, " ") + ", UPPER one of " + commandTexts(kUpperLimits, " ")
        + "\n"
           "                 (letter case ignored; -3*pi, 2*PI and the like are read too)\n"
           "  --size WxH     the picture's size, W and H from 1 to " + std::to_string(kRenderMaxSide)
        + " (default " + designedSize() + ")\n"
           "  --output FILE  write the picture to FILE as a BMP, replacing any file there;\n"
           "                 with no CURVE the picture holds the axes alone; - or\n"
           "                 /dev/stdout: standard output, written as it was opened\n"
           "  --points       print each curve's traced points, \"col row\" one a line,\n"
           "                 the curves separated by an empty line\n"
           "  --batch FILE   draw many pictures: each non-empty line of FILE (\"-\" for\n"
           "                 standard input) is one picture's options and curves, with\n"
           "                 its own --output and no --points; \"...\" holds blanks,\n"
           "                 \\\" and \\\\ stand for \" and \\. Every line is checked before\n"
           "                 anything is drawn; a picture that cannot be written is\n"
           "                 reported with its line's number and the others are written\n"
           "  --help         print this text\n"
           "  --             end of the options\n"
           "\n"
           "A curve may begin with a minus sign; it is never taken for an option.\n"
           "Exit status: " + std::to_string(kRenderExitDone) + " done, " + std::to_string(kRenderExitNotWritten)
        + " a picture could not be written, " + std::to_string(kRenderExitBadArguments) + " bad arguments\n"
          "(in a batch: a bad line, and then nothing is written), " + std::to_string(kRenderExitNoStdout)
        + " standard output\n"
          "could not be written (the picture, if any, was saved).\n";
}

} // namespace sg
