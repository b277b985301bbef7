#include "model/json_support.h"

#include "model/quorbel_error.h"

#include <QFile>
#include <QSaveFile>
#include <charconv>
#include <chrono>
#include <fstream>
#include <limits>

namespace quorbel {

Date dateNow()
{
    // 978307200 s separate the Unix epoch from 2001-01-01 00:00:00 UTC.
    using namespace std::chrono;
    const double unix = duration<double>(system_clock::now().time_since_epoch()).count();
    return unix - 978307200.0;
}

namespace json {

const Json* member(const Json& obj, std::string_view key)
{
    if (!obj.is_object())
        return nullptr;
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null())
        return nullptr;
    return &*it;
}

std::optional<double> asDouble(const Json& v)
{
    if (!v.is_number())
        return std::nullopt;
    const double d = v.get<double>();
    if (!std::isfinite(d))
        return std::nullopt;
    return d;
}

std::optional<float> asFloat(const Json& v)
{
    const auto d = asDouble(v);
    if (!d || std::fabs(*d) > std::numeric_limits<float>::max())
        return std::nullopt;
    return static_cast<float>(*d);
}

std::optional<std::int64_t> asInt(const Json& v)
{
    if (v.is_number_integer() && !v.is_number_unsigned())
        return v.get<std::int64_t>();
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    if (v.is_number_float()) {
        // 1080.0 is a whole number; 720.5 is not.
        const double d = v.get<double>();
        if (!std::isfinite(d) || d != std::trunc(d) || d < -9.2233720368547758e18 || d >= 9.2233720368547758e18)
            return std::nullopt;
        return static_cast<std::int64_t>(d);
    }
    return std::nullopt;
}

std::optional<bool> asBool(const Json& v)
{
    if (!v.is_boolean())
        return std::nullopt;
    return v.get<bool>();
}

std::optional<std::string> asString(const Json& v)
{
    if (!v.is_string())
        return std::nullopt;
    return v.get<std::string>();
}

std::optional<QUuid> asUuid(const Json& v)
{
    if (!v.is_string())
        return std::nullopt;
    const auto& s = v.get_ref<const std::string&>();
    // Only the plain 36-character form; QUuid alone would also take braces.
    if (s.size() != 36)
        return std::nullopt;
    const QUuid id = QUuid::fromString(QLatin1String(s.data(), static_cast<qsizetype>(s.size())));
    if (id.isNull() && s != "00000000-0000-0000-0000-000000000000")
        return std::nullopt;
    return id;
}

#define QUORBEL_READ(name, type, conv)                                              \
    std::optional<type> name(const Json& obj, std::string_view key)                 \
    {                                                                                \
        const Json* v = member(obj, key);                                            \
        return v ? conv(*v) : std::nullopt;                                          \
    }
QUORBEL_READ(readDouble, double, asDouble)
QUORBEL_READ(readFloat, float, asFloat)
QUORBEL_READ(readInt, std::int64_t, asInt)
QUORBEL_READ(readBool, bool, asBool)
QUORBEL_READ(readString, std::string, asString)
QUORBEL_READ(readUuid, QUuid, asUuid)
#undef QUORBEL_READ

std::string uuidString(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper().toStdString();
}

Json floatValue(float f)
{
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, f);
    double d = 0;
    std::from_chars(buf, res.ptr, d);
    return Json(d);
}

bool allFinite(const Json& j)
{
    if (j.is_number_float())
        return std::isfinite(j.get<double>());
    if (j.is_structured()) {
        for (const Json& e : j)
            if (!allFinite(e))
                return false;
    }
    return true;
}

std::string dump(const Json& j)
{
    return j.dump(-1, ' ', false, Json::error_handler_t::strict);
}

} // namespace json

void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes)
{
    const QString name = QString::fromStdString(path.string());
    QSaveFile file(name);
    const auto fail = [&] {
        const std::string reason = file.errorString().toStdString();
        throw FileWriteError("Couldn't save " + path.filename().string() + ": " + reason, reason);
    };
    if (!file.open(QIODevice::WriteOnly))
        fail();
    if (file.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size()) || !file.commit())
        fail();
}

std::optional<std::string> readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    try {
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (in.bad())
            return std::nullopt;
        return bytes;
    } catch (const std::ios_base::failure&) {
        // A folder opens like a file and throws at the first read.
        return std::nullopt;
    }
}

} // namespace quorbel
