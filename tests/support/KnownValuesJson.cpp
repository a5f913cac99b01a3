// SPDX-License-Identifier: MIT
// Writes the tables of KnownValues.h that the Python tests use as one JSON
// object into the file named by its argument, so that each table keeps its
// one definition in the header. The build runs it (tests/support).
//   known-values-json FILE

#include "KnownValues.h"
#include "RenderOptions.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

std::string quoted(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", byte);
            out += escape;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

template<typename T, typename Write>
std::string list(const T& items, Write write)
{
    std::string out = "[";
    for (const auto& item : items) {
        if (out.size() > 1)
            out += ", ";
        out += write(item);
    }
    return out + "]";
}

std::string point(const sg::Point& p) { return "[" + std::to_string(p.x) + ", " + std::to_string(p.y) + "]"; }

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::cerr << "usage: known-values-json FILE\n";
        return 2;
    }
    std::string json = "{\n";
    json += "  \"designed_file_bytes\": " + std::to_string(sg::known::kDesignedFileBytes) + ",\n";
    // A run's curve as the render command takes it.
    json += "  \"runs\": " + list(sg::known::runs(), [](const sg::known::Run& run) {
        return "\n    {\"curve\": " + quoted(sg::curveText(run.curve)) + ", \"first\": " + point(run.first)
            + ", \"following\": " + list(run.following, point) + ", \"ending\": " + list(run.ending, point)
            + ", \"lines\": " + std::to_string(run.lines) + ", \"points_on_row_0\": " + std::to_string(run.pointsOnRow0)
            + ", \"points_on_row_454\": " + std::to_string(run.pointsOnRow454) + "}";
    }) + ",\n";
    json += "  \"bad_arguments\": " + list(sg::known::badArguments(), [](const sg::known::BadArguments& bad) {
        return "\n    {\"args\": " + list(bad.args, quoted) + ", \"fragment\": " + quoted(bad.fragment) + "}";
    }) + ",\n";
    json += "  \"dialog_tab_order\": " + list(sg::known::kDialogTabOrder, [](const char* name) { return quoted(name); })
        + "\n}\n";

    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << json;
    out.close();
    if (!out) {
        std::cerr << "known-values-json: cannot write " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
