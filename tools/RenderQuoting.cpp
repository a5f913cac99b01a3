// SPDX-License-Identifier: MIT
// The quoting of the command's messages: the characters of a text, which of
// them a shell or a terminal reads specially, and coreutils' shell-escape
// quoting built on them, which both quotedFileName() and echoedText() use.
#include "RenderQuoting.h"

#include <cstddef>
#include <cstdio>
#include <optional>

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

// Whether a character stands for itself between double quotes and needs
// no quotes of its own (a blank, the single quote, and characters a shell
// never reads specially), as coreutils takes double quotes only for those.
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

// The text in coreutils' shell-escape-always quoting: in double quotes when
// it holds a single quote and nothing else that double quotes would change,
// otherwise in single quotes with each single quote as '\'' and each run of
// escaped characters in one $'...' of C escapes (octal for each byte of a
// multi-byte character).
std::string shellQuoted(std::string_view text)
{
    bool singleQuote = false;
    bool doubleQuotesFit = true;
    for (std::size_t at = 0; at < text.size();) {
        const TextCharacter character = characterAt(text.substr(at));
        const bool ascii = character.bytes.size() == 1 && !character.escaped;
        singleQuote = singleQuote || (ascii && character.bytes.front() == '\'');
        doubleQuotesFit = doubleQuotesFit && plainInDoubleQuotes(character, at, text.size());
        at += character.bytes.size();
    }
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

} // namespace

std::string quotedFileName(std::string_view name)
{
    return shellQuoted(name);
}

// The cut falls between whole characters, never inside one.
std::string echoedText(std::string_view text)
{
    std::size_t end = 0;
    for (std::size_t count = 0; end < text.size() && count < kEchoedCharacters; ++count)
        end += characterAt(text.substr(end)).bytes.size();
    if (end == text.size())
        return shellQuoted(text);
    return shellQuoted(text.substr(0, end)) + "...";
}

} // namespace sg
