#pragma once
// Reading one key of a lenient record: a value that is present and decodes
// replaces the field; absent or null leaves the default; a value present but
// undecodable leaves the default and is reported by name.

#include "model/json_support.h"

#include <string>
#include <string_view>
#include <vector>

namespace quorbel::detail {

template <typename T, typename Decode>
bool readLenient(const Json& obj, std::string_view key, T& field, Decode&& decode,
                 std::vector<std::string>* fellBackKeys)
{
    const Json* v = json::member(obj, key);
    if (!v)
        return false;
    if (auto value = decode(*v)) {
        field = std::move(*value);
        return true;
    }
    if (fellBackKeys)
        fellBackKeys->emplace_back(key);
    return false;
}

inline void noteFellBack(std::vector<std::string>* fellBackKeys, std::string_view prefix,
                         const std::vector<std::string>& inner)
{
    if (!fellBackKeys)
        return;
    for (const std::string& k : inner)
        fellBackKeys->push_back(std::string(prefix) + "." + k);
}

} // namespace quorbel::detail
