#pragma once
// Enumerations stored as strings. Each stored enumeration specialises RawEnum
// with its table of (case, raw value) pairs in the order lists offer them; the
// raw value is also the case's identity.

#include "model/json_support.h"

#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace quorbel {

template <typename E>
struct RawEnum; // static constexpr std::pair<E, std::string_view> table[]; static constexpr bool listed;

template <typename E>
std::string_view rawValue(E e)
{
    return json::rawValue(e, RawEnum<E>::table);
}

// The case whose raw value is `raw` exactly; none for any other text.
template <typename E>
std::optional<E> fromRawValue(std::string_view raw)
{
    for (const auto& [value, r] : RawEnum<E>::table)
        if (r == raw)
            return value;
    return std::nullopt;
}

// Every case, in the order lists offer them.
template <typename E>
constexpr auto allCases()
{
    static_assert(RawEnum<E>::listed, "this enumeration offers no list of its cases");
    constexpr std::size_t n = std::size(RawEnum<E>::table);
    std::array<E, n> out {};
    for (std::size_t i = 0; i < n; ++i)
        out[i] = RawEnum<E>::table[i].first;
    return out;
}

namespace json {

template <typename E>
std::optional<E> asRawEnum(const Json& v)
{
    return asEnum(v, RawEnum<E>::table);
}

template <typename E>
std::optional<E> readRawEnum(const Json& obj, std::string_view key)
{
    const Json* v = member(obj, key);
    return v ? asRawEnum<E>(*v) : std::nullopt;
}

template <typename E>
Json rawJson(E e)
{
    return Json(std::string(rawValue(e)));
}

} // namespace json

} // namespace quorbel
