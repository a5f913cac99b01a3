// SPDX-License-Identifier: MIT
#include "RenderCommand.h"

#include "AsciiCase.h"
#include "io/BmpFile.h"
#include "plot/Canvas.h"
#include "Error.h"
#include "io/FileReplacement.h"
#include "io/RealPlace.h"
#include "plot/GraphParams.h"
#include "io/PictureFile.h"
#include "plot/PlotFrame.h"
#include "plot/Raster.h"
#include "plot/SineTrace.h"

#include <array>
#include <cassert>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <ostream>
#include <system_error>

#include <unistd.h>

namespace sg {

namespace {

// The length of the UTF-8 sequence that text begins with, and its code
// point; 0 when its first byte begins none: a stray or cut-short sequence,
// an overlong one, a surrogate or a value beyond U+10FFFF.
std::size_t utf8SequenceAt(std::string_view text, char32_t& code)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char first = byte(0);
    std::size_t length = 0;
    char32_t least = 0;
    if (first < 0x80) {
        code = first;
        return 1;
    } else if (first >= 0xc2 && first <= 0xdf) {
        length = 2;
        code = first & 0x1fu;
        least = 0x80;
    } else if (first >= 0xe0 && first <= 0xef) {
        length = 3;
        code = first & 0x0fu;
        least = 0x800;
    } else if (first >= 0xf0 && first <= 0xf4) {
        length = 4;
        code = first & 0x07u;
        least = 0x10000;
    } else {
        return 0;
    }
    if (text.size() < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xc0u) != 0x80u)
            return 0;
        code = (code << 6) | (byte(i) & 0x3fu);
    }
    if (code < least || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
        return 0;
    return length;
}

// What a terminal acts on instead of showing: the C0 and C1 controls, DEL,
// the line and paragraph separators, and the bidi controls, which would
// reorder the rest of the message.
bool actsOnTerminal(char32_t code)
{
    return code < 0x20 || (code >= 0x7f && code <= 0x9f) || code == 0x061c || code == 0x200e || code == 0x200f
        || code == 0x2028 || code == 0x2029 || (code >= 0x202a && code <= 0x202e) || (code >= 0x2066 && code <= 0x2069);
}

// One character of a text: a UTF-8 sequence, or a lone byte of none.
struct TextCharacter {
    std::string_view bytes;
    bool escaped; // not valid UTF-8, or a character that acts on a terminal
};

TextCharacter characterAt(std::string_view text)
{
    char32_t code = 0;
    const std::size_t length = utf8SequenceAt(text, code);
    if (length == 0)
        return { text.substr(0, 1), true };
    return { text.substr(0, length), actsOnTerminal(code) };
}

// For the characters that a shell reads specially only in some places ('#'
// and '~' first, '{' and '}' alone), whether it does at position `at` of a
// text of `size` bytes; nothing for any other character.
std::optional<bool> specialByPlace(char c, std::size_t at, std::size_t size)
{
    switch (c) {
    case '#':
    case '~':
        return at == 0;
    case '{':
    case '}':
        return size == 1;
    default:
        return std::nullopt;
    }
}

// Whether a shell would read an ASCII character at position `at` of a text
// of `size` bytes as other than itself.
bool shellSpecial(char c, std::size_t at, std::size_t size)
{
    if (const std::optional<bool> special = specialByPlace(c, at, size))
        return *special;
    return std::string_view(" !\"$&'()*;<=>?[\\^`|").find(c) != std::string_view::npos;
}

// Whether a character stands for itself between double quotes and needs
// no quotes of its own (a blank, the single quote, and characters that
// shellSpecial() passes), as coreutils takes double quotes only for those.
bool plainInDoubleQuotes(const TextCharacter& character, std::size_t at, std::size_t size)
{
    if (character.escaped)
        return false;
    if (character.bytes.size() > 1)
        return true;
    const char c = character.bytes.front();
    if (const std::optional<bool> special = specialByPlace(c, at, size))
        return *special;
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')
        || std::string_view(" '%+,-./:@]_").find(c) != std::string_view::npos;
}

void appendEscaped(std::string& result, unsigned char byte)
{
    switch (byte) {
    case '\0': result += "\\0"; return;
    case '\a': result += "\\a"; return;
    case '\b': result += "\\b"; return;
    case '\f': result += "\\f"; return;
    case '\n': result += "\\n"; return;
    case '\r': result += "\\r"; return;
    case '\t': result += "\\t"; return;
    case '\v': result += "\\v"; return;
    default: break;
    }
    char octal[5];
    std::snprintf(octal, sizeof octal, "\\%03o", byte);
    result += octal;
}

// The text in coreutils' shell-escape quoting: as it is when a shell would
// read it unchanged (unless `always`), in double quotes when it holds a
// single quote and nothing else that double quotes would change, otherwise
// in single quotes with each single quote as '\'' and each run of escaped
// characters in one $'...' of C escapes (octal for each byte of a
// multi-byte character).
std::string shellQuoted(std::string_view text, bool always)
{
    bool quotes = always || text.empty();
    bool singleQuote = false;
    bool doubleQuotesFit = true;
    for (std::size_t at = 0; at < text.size();) {
        const TextCharacter character = characterAt(text.substr(at));
        const bool ascii = character.bytes.size() == 1 && !character.escaped;
        quotes = quotes || character.escaped || (ascii && shellSpecial(character.bytes.front(), at, text.size()));
        singleQuote = singleQuote || (ascii && character.bytes.front() == '\'');
        doubleQuotesFit = doubleQuotesFit && plainInDoubleQuotes(character, at, text.size());
        at += character.bytes.size();
    }
    if (!quotes)
        return std::string(text);
    if (singleQuote && doubleQuotesFit)
        return "\"" + std::string(text) + "\"";

    std::string result = "'";
    bool escaping = false; // inside $'...'
    for (std::size_t at = 0; at < text.size();) {
        const TextCharacter character = characterAt(text.substr(at));
        at += character.bytes.size();
        if (character.escaped) {
            if (!escaping)
                result += "'$'";
            escaping = true;
            for (const char c : character.bytes)
                appendEscaped(result, static_cast<unsigned char>(c));
        } else if (character.bytes == "'") {
            // Ends either kind of quote; the next character opens a plain one.
            result += "'\\''";
            escaping = false;
        } else {
            if (escaping)
                result += "''";
            escaping = false;
            result += character.bytes;
        }
    }
    return result + "'";
}

// The most of the user's text that a message echoes.
constexpr std::size_t kEchoedCharacters = 60;

// The user's text as a message echoes it: always in quotes, so that it
// stands apart from the message's own words, and quoted as file names are,
// so that a message stays on one line and shows what was typed whatever that
// was; a long text is cut after whole characters, marked by "...".
std::string quote(std::string_view text)
{
    std::size_t end = 0;
    for (std::size_t count = 0; end < text.size() && count < kEchoedCharacters; ++count)
        end += characterAt(text.substr(end)).bytes.size();
    if (end == text.size())
        return shellQuoted(text, true);
    return shellQuoted(text.substr(0, end), true) + "...";
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool allDigits(std::string_view text)
{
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
    const bool negative = allowMinus && !text.empty() && text.front() == '-';
    if (!allDigits(negative ? text.substr(1) : text))
        return std::nullopt;
    long long value = 0;
    const auto [last, error] = std::from_chars(text.data(), text.data() + text.size(), value);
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
    std::string result;
    for (const Limit& limit : limits) {
        if (!result.empty())
            result += separator;
        result += limit.commandText;
    }
    return result;
}

std::string factorRange() { return std::to_string(kFactorMin) + ".." + std::to_string(kFactorMax); }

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

Parsed<Curve> parseCurve(std::string_view text)
{
    using Result = Parsed<Curve>;
    const std::vector<std::string_view> fields = splitAt(text, ',');
    if (fields.size() != 4)
        return Result::failure("malformed curve " + quote(text) + ": expected A,B,LOWER,UPPER");

    Curve curve;
    const char* const names[2] = { "A", "B" };
    int* const factors[2] = { &curve.a, &curve.b };
    for (int i = 0; i < 2; ++i) {
        const std::optional<long long> factor = wholeNumber(fields[i], true);
        if (!factor)
            return Result::failure(
                "malformed curve " + quote(text) + ": " + names[i] + " " + quote(fields[i]) + " is not a whole number");
        if (*factor < kFactorMin || *factor > kFactorMax)
            return Result::failure("factor " + std::string(names[i]) + " " + quote(fields[i]) + " in curve " + quote(text)
                + " is outside " + factorRange());
        *factors[i] = static_cast<int>(*factor);
    }

    curve.lower = limitIndex(fields[2], kLowerLimits);
    if (curve.lower < 0)
        return Result::failure("lower limit " + quote(fields[2]) + " in curve " + quote(text) + " is not one of "
            + commandTexts(kLowerLimits, ", "));
    curve.upper = limitIndex(fields[3], kUpperLimits);
    if (curve.upper < 0)
        return Result::failure("upper limit " + quote(fields[3]) + " in curve " + quote(text) + " is not one of "
            + commandTexts(kUpperLimits, ", "));
    return { curve, {} };
}

std::string designedSize() { return std::to_string(kDesignedWidth) + "x" + std::to_string(kDesignedHeight); }

std::string malformedSize(std::string_view text)
{
    return "malformed size " + quote(text) + ": expected WxH, such as " + designedSize();
}

struct PictureSize {
    int width;
    int height;
};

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
            "size " + quote(text) + " is out of range: W and H must be from 1 to " + std::to_string(kRenderMaxSide));
    return { PictureSize { static_cast<int>(*w), static_cast<int>(*h) }, {} };
}

// An argument that begins with a minus sign is an option, unless a digit
// follows it: that is a curve with a negative A.
bool looksLikeOption(const std::string& arg)
{
    return !arg.empty() && arg.front() == '-' && !(arg.size() > 1 && isDigit(arg[1]));
}

ParsedRenderArgs failure(std::string error) { return ParsedRenderArgs::failure(std::move(error)); }

// A command line, or a line of a batch, where a picture file is all there is
// to do and each line names its own.
ParsedRenderArgs parseArgs(const std::vector<std::string>& args, bool inBatch)
{
    RenderOptions options;
    bool optionsEnded = false;

    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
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
        const std::string name = arg.substr(0, equals);
        std::optional<std::string> value;
        if (equals != std::string::npos)
            value = arg.substr(equals + 1);

        if (inBatch && (name == "--help" || name == "--points" || name == "--batch"))
            return failure("option " + name + " has no place in a batch");
        if (name == "--help" || name == "--points") {
            if (value)
                return failure("option " + name + " takes no value");
            if (name == "--help") {
                // Nothing after --help matters: the usage is all it does.
                RenderOptions help;
                help.help = true;
                return { help, {} };
            }
            options.points = true;
        } else if (name == "--size" || name == "--output" || name == "--batch") {
            if (!value) {
                if (i + 1 == args.size())
                    return failure("option " + name + (name == "--size" ? " needs a size WxH" : " needs a file name"));
                value = args[++i];
            }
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
            return failure("unknown option " + quote(name));
        }
    }

    if (inBatch && !options.output)
        return failure("no --output: each line of a batch needs its own --output FILE");
    if (options.curves.empty() && !options.output)
        return failure("no curve given (a picture of the axes alone needs --output FILE)");
    if (!options.output && !options.points)
        return failure("nothing to do: give --output FILE, --points or both");
    return { options, {} };
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

} // namespace

ParsedRenderArgs parseRenderArgs(const std::vector<std::string>& args)
{
    return parseArgs(args, false);
}

Parsed<std::vector<std::string>> splitBatchLine(std::string_view line)
{
    using Result = Parsed<std::vector<std::string>>;
    std::vector<std::string> words;
    std::size_t i = 0;
    while (true) {
        while (i < line.size() && isBlank(line[i]))
            ++i;
        if (i == line.size())
            return { std::move(words), {} };
        std::string word;
        bool quoted = false;
        for (; i < line.size() && (quoted || !isBlank(line[i])); ++i) {
            const char c = line[i];
            if (c == '\\') {
                if (i + 1 == line.size() || (line[i + 1] != '"' && line[i + 1] != '\\'))
                    return Result::failure("the backslash at column " + std::to_string(i + 1)
                        + " escapes nothing: a backslash escapes only \" and \\");
                word += line[++i];
            } else if (c == '"') {
                quoted = !quoted;
            } else if (c == '\0') {
                // A path is handed on as a C string: the zero would end it early.
                return Result::failure("a zero byte at column " + std::to_string(i + 1));
            } else {
                word += c;
            }
        }
        if (quoted)
            return Result::failure("a double quote is not closed");
        words.push_back(std::move(word));
    }
}

ParsedBatch parseBatch(std::string_view text)
{
    std::vector<BatchPicture> pictures;
    int number = 0;
    while (!text.empty()) {
        ++number;
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // A file written on Windows ends its lines with CR LF.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);

        const std::string lineName = "line " + std::to_string(number) + ": ";
        const Parsed<std::vector<std::string>> words = splitBatchLine(line);
        if (!words.value)
            return ParsedBatch::failure(lineName + words.error);
        if (words.value->empty())
            continue;
        ParsedRenderArgs parsed = parseArgs(*words.value, true);
        if (!parsed.value)
            return ParsedBatch::failure(lineName + parsed.error);
        const std::string& output = *parsed.value->output;
        // The pictures are written side by side, so they could not share
        // standard output. Other names of it, and two lines for one file,
        // are found by checkBatchOutputs().
        if (isStandardOutput(output))
            return ParsedBatch::failure(lineName + "standard output has no place in a batch: give each picture a file");
        pictures.push_back({ number, std::move(*parsed.value) });
    }
    return { std::move(pictures), {} };
}

std::string curveText(const Curve& curve)
{
    assert(curve.lower >= 0 && static_cast<std::size_t>(curve.lower) < kLowerLimits.size());
    assert(curve.upper >= 0 && static_cast<std::size_t>(curve.upper) < kUpperLimits.size());
    return std::to_string(curve.a) + "," + std::to_string(curve.b) + ","
        + std::string(kLowerLimits[static_cast<std::size_t>(curve.lower)].commandText) + ","
        + std::string(kUpperLimits[static_cast<std::size_t>(curve.upper)].commandText);
}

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

std::string absoluteOutputPath(const std::string& path)
{
    if (!path.empty() && path.front() == '/')
        return path;
    std::error_code error;
    const std::string folder = std::filesystem::current_path(error).string();
    if (error || folder.empty())
        return path; // a folder too deep to name: the name as given says enough
    return folder + (folder.back() == '/' ? "" : "/") + path;
}

std::string quotedFileName(std::string_view name)
{
    return shellQuoted(name, false);
}

bool isStandardOutput(const std::string& output)
{
    return namesStandardOutput(output);
}

std::string commandMessage(const Error& error)
{
    const auto* write = dynamic_cast<const WriteError*>(&error);
    if (!write)
        return error.what();
    std::string message = "\"" + write->file() + "\": " + std::string(kStreamWriteError) + " ("
        + causeText(write->cause()) + ")";
    if (write->leftIncomplete())
        message += "; the file is incomplete";
    return message;
}

namespace {

// The picture into standard output as it was given: a pipe, a terminal, or a
// file opened by the shell, to which it is appended after ">>".
void writeToStandardOutput(Raster& raster, const std::string& output)
{
    try {
        FileReplacement file(FileReplacement::GivenDescriptor { STDOUT_FILENO }, bmpFileSize(raster),
            quotedFileName(output));
        writeBmpFromSpentRaster(raster, file);
        file.commit();
    } catch (const WriteError& error) {
        throw Error("standard output: " + std::string(kStreamWriteError) + " (" + causeText(error.cause()) + ")");
    } catch (const Error& error) {
        throw Error(std::string("standard output: ") + error.what());
    }
}

} // namespace

void drawPicture(Raster& raster, const RenderOptions& options)
{
    Canvas canvas(raster);
    preparePlot(canvas);
    for (const Curve& curve : options.curves)
        traceSine(canvas, curve, raster.width(), raster.height());
}

void renderToFile(const RenderOptions& options)
{
    assert(options.output);
    // preparePlot() paints every pixel, so the raster is filled only there.
    Raster raster(options.width, options.height, Raster::Unfilled {});
    drawPicture(raster, options);
    if (*options.output == "-") {
        writeToStandardOutput(raster, *options.output);
        return;
    }
    // Opened by the name as given, which the system can always take, and
    // named in messages in full, as the user may not see which folder. The
    // raster is drawn only to be saved, so it is written straight from its
    // own memory: no second copy of the picture.
    try {
        FileReplacement file(*options.output, bmpFileSize(raster), quotedFileName(absoluteOutputPath(*options.output)));
        writeBmpFromSpentRaster(raster, file);
        file.commit();
    } catch (const WriteError& error) {
        throw Error(commandMessage(error));
    }
}

void runRender(const RenderOptions& options, std::ostream& out)
{
    if (options.help) {
        out << renderUsage();
        return;
    }

    if (options.output)
        renderToFile(options);

    if (options.points) {
        bool first = true;
        for (const Curve& curve : options.curves) {
            if (!first)
                out << '\n';
            first = false;
            const std::vector<Point> points = sinePoints(curve, options.width, options.height);
            for (const Point& point : points)
                out << point.x << ' ' << point.y << '\n';
        }
    }
}

} // namespace sg
