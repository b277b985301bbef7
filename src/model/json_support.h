#pragma once
// Reading and writing the take's JSON files.
//
// Readers come in two flavours. Strict record decoders return std::nullopt when
// any required key is absent, null or of the wrong type. Lenient documents start
// from defaults and take each key through the `read*` helpers below, which also
// answer std::nullopt on absence, null or a wrong type, so a damaged key falls
// back alone. No helper coerces between bool, number and string.
//
// Writers build `Json` objects key by key in the stored order (ordered_json keeps
// insertion order) and dump them compactly.

#include "model/quorbel_error.h"

#include <QUuid>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorbel {

using Json = nlohmann::ordered_json;

// Seconds since 2001-01-01 00:00:00 UTC, the reference date of every stored date.
using Date = double;
Date dateNow();

namespace json {

// The value under `key` of an object, or nullptr when `obj` is not an object,
// the key is absent or its value is null (null counts as missing everywhere).
const Json* member(const Json& obj, std::string_view key);

// Scalars. Numbers must be finite; integers refuse fractional values.
std::optional<double> asDouble(const Json& v);
std::optional<float> asFloat(const Json& v); // refuses values outside float's range
std::optional<std::int64_t> asInt(const Json& v);
std::optional<bool> asBool(const Json& v);
std::optional<std::string> asString(const Json& v);
std::optional<QUuid> asUuid(const Json& v); // any case on reading

std::optional<double> readDouble(const Json& obj, std::string_view key);
std::optional<float> readFloat(const Json& obj, std::string_view key);
std::optional<std::int64_t> readInt(const Json& obj, std::string_view key);
std::optional<bool> readBool(const Json& obj, std::string_view key);
std::optional<std::string> readString(const Json& obj, std::string_view key);
std::optional<QUuid> readUuid(const Json& obj, std::string_view key);

// A list is all or nothing: one element that fails makes the whole list fail.
// `decode` maps one element to std::optional<T>.
template <typename T, typename Decode>
std::optional<std::vector<T>> asArray(const Json& v, Decode&& decode)
{
    if (!v.is_array())
        return std::nullopt;
    std::vector<T> out;
    out.reserve(v.size());
    for (const Json& e : v) {
        std::optional<T> item = decode(e);
        if (!item)
            return std::nullopt;
        out.push_back(std::move(*item));
    }
    return out;
}

template <typename T, typename Decode>
std::optional<std::vector<T>> readArray(const Json& obj, std::string_view key, Decode&& decode)
{
    const Json* v = member(obj, key);
    if (!v)
        return std::nullopt;
    return asArray<T>(*v, std::forward<Decode>(decode));
}

// Enumerations stored as their raw values. `table` lists (value, raw) pairs.
template <typename E, std::size_t N>
std::optional<E> asEnum(const Json& v, const std::pair<E, std::string_view> (&table)[N])
{
    if (!v.is_string())
        return std::nullopt;
    const auto& s = v.get_ref<const std::string&>();
    for (const auto& [value, raw] : table)
        if (raw == s)
            return value;
    return std::nullopt;
}

template <typename E, std::size_t N>
std::string_view rawValue(E e, const std::pair<E, std::string_view> (&table)[N])
{
    for (const auto& [value, raw] : table)
        if (value == e)
            return raw;
    return table[0].second;
}

// Upper-case string form, the stored form of every identifier.
std::string uuidString(const QUuid& id);

// A float written as its own shortest decimal form (0.1f is written "0.1", not
// the widened double's 0.10000000149011612).
Json floatValue(float f);

// True when every number in `j`, however deeply nested, is finite. Encoders check
// this so that a non-finite number is never written as null.
bool allFinite(const Json& j);

// Compact text of a value.
std::string dump(const Json& j);

} // namespace json

// A file that could not be written. The message names the file; `reason` is
// the system's own account ("Permission denied"), for messages of their own;
// `code` is the system's error number (ENOSPC for a full disk).
class FileWriteError : public QuorbelError {
public:
    FileWriteError(std::string message, std::string reason, int code)
        : QuorbelError(std::move(message)), reason_(std::move(reason)), code_(code)
    {
    }
    const std::string& reason() const noexcept { return reason_; }
    int code() const noexcept { return code_; }

private:
    std::string reason_;
    int code_;
};

// Writes `bytes` to `path` whole: a temporary file in the same folder, synced,
// renamed over the destination. Throws FileWriteError when any byte cannot be
// written or synced; the previous file then stays as it was.
void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes);

// The largest stored file read: a one-hour take's meta.json is about 15 MB, so
// this leaves room for recordings of well over ten hours, while a damaged or
// hostile file (a huge sparse file) can never take more memory than this.
inline constexpr std::size_t kStoredFileLimit = std::size_t(256) << 20;

// Reads a whole stored file; std::nullopt when it is missing or unreadable,
// when it is not a regular file (after links: a FIFO, a device, a folder) or
// when it is larger than `limit`. Never blocks on a special file.
std::optional<std::string> readFile(const std::filesystem::path& path, std::size_t limit = kStoredFileLimit);

// At most the first `count` bytes of a stored file, under the same rules as
// readFile (a file over `limit` is refused even though only its start is read).
std::optional<std::string> readFileStart(const std::filesystem::path& path, std::size_t count,
                                         std::size_t limit = kStoredFileLimit);

} // namespace quorbel
