// SPDX-License-Identifier: MIT
#pragma once
// How bytes travel from an encoder to where they are kept: runs of bytes
// handed to a sink, which may be a file being saved or memory.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace sg {

// A run of bytes owned by the caller, valid until the sink or write returns.
struct ByteSpan {
    const void* data;
    std::size_t size;
};

// Takes a file's bytes in order, a few spans at a time.
using ByteSink = std::function<void(const ByteSpan* spans, std::size_t count)>;

// A sink that appends what it takes to bytes, which outlive it.
inline ByteSink appendingTo(std::vector<std::uint8_t>& bytes)
{
    return [&bytes](const ByteSpan* spans, std::size_t count) {
        for (const ByteSpan* span = spans; span != spans + count; ++span) {
            const auto* data = static_cast<const std::uint8_t*>(span->data);
            bytes.insert(bytes.end(), data, data + span->size);
        }
    };
}

} // namespace sg
