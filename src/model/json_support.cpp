#include "model/json_support.h"

#include "model/quorbel_error.h"

#include <QFile>
#include <QSaveFile>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

namespace {

// The double that a float's stored text (its shortest form) reads back as.
double storedDouble(float f)
{
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, f);
    double d = 0;
    std::from_chars(buf, res.ptr, d);
    return d;
}

} // namespace

std::optional<float> asFloat(const Json& v)
{
    const auto d = asDouble(v);
    if (!d)
        return std::nullopt;
    // Doubles up to half a unit above the largest float round to it; from
    // FLT_MAX + 2^103 on they would round to infinity.
    constexpr double roundsToInfinity = 0x1.ffffffp127;
    const double magnitude = std::fabs(*d);
    if (magnitude >= roundsToInfinity)
        return std::nullopt;
    const float nearest = magnitude > std::numeric_limits<float>::max()
        ? (*d < 0 ? -std::numeric_limits<float>::max() : std::numeric_limits<float>::max())
        : static_cast<float>(*d);
    // A float is stored as its shortest decimal text, which is read as a
    // double first; rounding that double to a float again can land one unit
    // off. The neighbour whose own stored text gives this very double is the
    // float that was written.
    if (storedDouble(nearest) == *d)
        return nearest;
    for (const float toward : {-std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity()}) {
        const float neighbour = std::nextafter(nearest, toward);
        if (std::isfinite(neighbour) && storedDouble(neighbour) == *d)
            return neighbour;
    }
    return nearest;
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
    return Json(storedDouble(f));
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

namespace {

// Reads up to `count` bytes of a regular file no larger than `limit`. The file
// is opened without blocking (a FIFO would otherwise wait for a writer forever)
// and judged on the open descriptor, so what is read is what was checked.
std::optional<std::string> readRegularFile(const std::filesystem::path& path, std::size_t count,
                                           std::size_t limit)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    struct FdCloser {
        int fd;
        ~FdCloser() { ::close(fd); }
    } closer {fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0
        || static_cast<std::uint64_t>(st.st_size) > limit)
        return std::nullopt;
    // A file that grows while it is read (or whose size the file system does
    // not tell, as in /proc) is read no further than one byte past the limit,
    // which tells the caller it is too large.
    const std::size_t wanted = limit < std::numeric_limits<std::size_t>::max() ? std::min(count, limit + 1) : count;
    std::string bytes;
    bytes.resize(std::min<std::size_t>(wanted, static_cast<std::size_t>(st.st_size)));
    std::size_t have = 0;
    for (;;) {
        if (have == bytes.size()) {
            if (have >= wanted)
                break;
            bytes.resize(std::min(wanted, have + std::max<std::size_t>(have, 4096)));
        }
        const ssize_t n = ::read(fd, bytes.data() + have, bytes.size() - have);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        have += static_cast<std::size_t>(n);
    }
    bytes.resize(have);
    return bytes;
}

} // namespace

std::optional<std::string> readFile(const std::filesystem::path& path, std::size_t limit)
{
    // One byte more than the limit tells a file that grew past it.
    const std::size_t count = limit < std::numeric_limits<std::size_t>::max() ? limit + 1 : limit;
    auto bytes = readRegularFile(path, count, limit);
    if (bytes && bytes->size() > limit)
        return std::nullopt; // grew past the limit while it was read
    return bytes;
}

std::optional<std::string> readFileStart(const std::filesystem::path& path, std::size_t count, std::size_t limit)
{
    return readRegularFile(path, count, limit);
}

} // namespace quorbel
