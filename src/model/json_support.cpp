#include "model/json_support.h"

#include "model/quorbel_error.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <utility>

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

namespace {

// The temporary file a whole write goes to, beside its destination; removed
// unless it was renamed over the destination.
class TemporaryBeside {
public:
    explicit TemporaryBeside(const std::filesystem::path& destination)
    {
        // A long name is shortened (at a character's start) to keep the
        // temporary name within the file system's limit.
        std::string stem = destination.filename().string();
        if (stem.size() > 200) {
            std::size_t cut = 200;
            while (cut > 0 && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80)
                --cut;
            stem.resize(cut);
        }
        std::random_device seed;
        std::mt19937_64 random((std::uint64_t(seed()) << 32) ^ seed());
        for (int attempt = 0; attempt < 100; ++attempt) {
            char tag[17];
            std::snprintf(tag, sizeof tag, "%016llx", static_cast<unsigned long long>(random()));
            path_ = destination;
            path_.replace_filename("." + stem + "." + tag + ".tmp");
            // Exclusive and never through a link: the name is ours alone.
            fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            error_ = fd_ >= 0 ? 0 : errno;
            if (error_ != EEXIST)
                break;
        }
        made_ = fd_ >= 0;
    }
    ~TemporaryBeside()
    {
        if (fd_ >= 0)
            ::close(fd_);
        if (made_ && !renamed_)
            ::unlink(path_.c_str());
    }
    TemporaryBeside(const TemporaryBeside&) = delete;
    TemporaryBeside& operator=(const TemporaryBeside&) = delete;

    // 0, or why the file could not be made.
    int error() const { return error_; }
    int fd() const { return fd_; }
    // 0, or the error closing reports.
    int close() { return ::close(std::exchange(fd_, -1)) == 0 ? 0 : errno; }
    int renameOver(const std::filesystem::path& destination)
    {
        if (::rename(path_.c_str(), destination.c_str()) != 0)
            return errno;
        renamed_ = true;
        return 0;
    }

private:
    std::filesystem::path path_;
    int fd_ = -1;
    int error_ = 0;
    bool made_ = false;
    bool renamed_ = false;
};

// 0 once every byte is written, else the error that stopped the writing.
int writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

} // namespace

void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes)
{
    // Unbuffered, so a write that fails (a full disk) is seen at once, and
    // synced, as some file systems tell a failure only then: the destination
    // is replaced only once every byte is on the disk.
    TemporaryBeside temp(path);
    int error = temp.error();
    if (!error) {
        // A replaced file keeps who may read it.
        struct stat existing {};
        if (::stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode))
            ::fchmod(temp.fd(), existing.st_mode & 07777);
        error = writeAll(temp.fd(), bytes);
        // EINVAL: a file system that cannot sync has nothing to wait for.
        if (!error && ::fsync(temp.fd()) != 0 && errno != EINVAL)
            error = errno;
        const int closed = temp.close();
        if (!error)
            error = closed;
    }
    if (!error)
        error = temp.renameOver(path);
    if (error) {
        const std::string reason = std::strerror(error);
        throw FileWriteError("Couldn't save " + path.filename().string() + ": " + reason, reason, error);
    }
    // The rename lasts once the folder is synced; the file is in place
    // whatever this gives.
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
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
