#include "model/recording.h"

#include "model/quorbel_error.h"
#include "model/recording_meta.h"

#include <QDir>
#include <QStandardPaths>
#include <algorithm>
#include <charconv>
#include <fcntl.h>
#include <limits>
#include <optional>
#include <sys/stat.h>

namespace quorbel {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view takePrefix = "Take ";

fs::path moviesFolder()
{
    const QString xdg = QStandardPaths::standardLocations(QStandardPaths::MoviesLocation).value(0);
    if (!xdg.isEmpty())
        return fs::path(xdg.toStdString());
    // No videos folder configured at all: use the conventional one rather than
    // leave the store without a root.
    return fs::path(QDir::homePath().toStdString()) / "Videos";
}

// "Take 12" → 12; "Take 007" → 7; a sign is allowed, anything else is not a take
// number. A number too large for int64 does not count.
std::optional<std::int64_t> takeNumber(const std::string& name)
{
    if (!name.starts_with(takePrefix))
        return std::nullopt;
    std::string_view rest = std::string_view(name).substr(takePrefix.size());
    bool negative = false;
    if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) {
        negative = rest.front() == '-';
        rest.remove_prefix(1);
    }
    if (rest.empty() || !std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    // Parse with the sign in place so INT64_MIN reads too.
    std::string digits = negative ? "-" + std::string(rest) : std::string(rest);
    std::int64_t value = 0;
    const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec != std::errc() || ptr != digits.data() + digits.size())
        return std::nullopt;
    return value;
}

std::optional<Date> folderCreationDate(const fs::path& folder)
{
    constexpr double unixToReference = 978307200.0;
    struct statx sx {};
    if (statx(AT_FDCWD, folder.c_str(), 0, STATX_BTIME | STATX_MTIME, &sx) == 0) {
        if (sx.stx_mask & STATX_BTIME)
            return double(sx.stx_btime.tv_sec) + sx.stx_btime.tv_nsec * 1e-9 - unixToReference;
        // File systems that keep no birth time: the last change of the folder is
        // the nearest date they have.
        if (sx.stx_mask & STATX_MTIME)
            return double(sx.stx_mtime.tv_sec) + sx.stx_mtime.tv_nsec * 1e-9 - unixToReference;
    }
    return std::nullopt;
}

} // namespace

fs::path Recording::root()
{
    const fs::path movies = moviesFolder();
    const fs::path root = movies / "Quorbel";
    const fs::path earlier = movies / "Sorvate";
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(root, ec)) && fs::exists(fs::symlink_status(earlier, ec)))
        fs::rename(earlier, root, ec);
    fs::create_directories(root, ec);
    return root;
}

std::vector<Recording> Recording::all()
{
    const fs::path dir = root();
    std::vector<std::pair<Recording, Date>> dated;
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec)
        return {};
    for (const fs::directory_entry& entry : it) {
        std::error_code existsError;
        if (!fs::exists(entry.path() / "screen.mov", existsError))
            continue;
        Recording take{entry.path()};
        const Date date = take.createdDate();
        dated.emplace_back(std::move(take), date);
    }
    std::stable_sort(dated.begin(), dated.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    std::vector<Recording> out;
    out.reserve(dated.size());
    for (auto& [take, date] : dated)
        out.push_back(std::move(take));
    return out;
}

Recording Recording::createNew()
{
    const fs::path dir = root();
    std::optional<std::int64_t> largest;
    std::error_code ec;
    // Every entry counts, finished or not, so a number is never used twice.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (const auto n = takeNumber(it->path().filename().string()))
            largest = std::max(largest.value_or(*n), *n);
    }
    if (largest == std::numeric_limits<std::int64_t>::max())
        throw QuorbelError("Couldn't create the next take folder: no take number is left.");
    const std::int64_t next = largest ? *largest + 1 : 1;
    const fs::path folder = dir / (std::string(takePrefix) + std::to_string(next));
    fs::create_directories(folder);
    return Recording{folder};
}

Date Recording::createdDate() const
{
    if (const auto created = RecordingMeta::readCreated(folder))
        return *created;
    if (const auto date = folderCreationDate(folder))
        return *date;
    return dateNow();
}

} // namespace quorbel
