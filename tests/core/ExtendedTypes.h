// SPDX-License-Identifier: MIT
#pragma once
// The 64-bit-significand types this build has, as a GoogleTest type list
// for typed tests, with their names.

#include "plot/Extended.h"
#include "SoftExtended.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>

namespace sg::testing {

template<typename... T>
struct TypeList {};

template<typename... A, typename... B>
TypeList<A..., B...> operator+(TypeList<A...>, TypeList<B...>);

template<typename List>
struct GTestTypes;
template<typename... T>
struct GTestTypes<TypeList<T...>> {
    using type = ::testing::Types<T...>;
};

#if defined(SINEGRAPH_NATIVE_EXTENDED)
using NativeTypes = TypeList<NativeExtended>;
#else
using NativeTypes = TypeList<>;
#endif
#if defined(SINEGRAPH_SOFT_EXTENDED)
using SoftTypes = TypeList<SoftExtended>;
#else
using SoftTypes = TypeList<>;
#endif
#if defined(SINEGRAPH_MPFR_EXTENDED)
using MpfrTypes = TypeList<MpfrExtended>;
#else
using MpfrTypes = TypeList<>;
#endif

using ExtendedTypes = GTestTypes<decltype(NativeTypes {} + SoftTypes {} + MpfrTypes {})>::type;

// Whether the type's sine is the C library's sinl, within one unit in the
// last place; the others' sines are correctly rounded.
template<typename T>
constexpr bool kLibrarySine =
#if defined(SINEGRAPH_NATIVE_EXTENDED)
    std::is_same_v<T, NativeExtended>;
#else
    false;
#endif

class ExtendedTypeNames {
public:
    template<typename T>
    static std::string GetName(int)
    {
#if defined(SINEGRAPH_NATIVE_EXTENDED)
        if (std::is_same_v<T, NativeExtended>)
            return "Native";
#endif
#if defined(SINEGRAPH_MPFR_EXTENDED)
        if (std::is_same_v<T, MpfrExtended>)
            return "Mpfr";
#endif
        return "Software";
    }
};

} // namespace sg::testing
