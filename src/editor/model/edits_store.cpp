#include "editor/model/edits_store.h"

#include "model/json_support.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace quorbel {

namespace {

bool damagedOpening(EditDecodeResult::Status s)
{
    return s == EditDecodeResult::Status::unreadable || s == EditDecodeResult::Status::notJson
        || s == EditDecodeResult::Status::fellBack;
}

// Writes `bytes` to a new file `path`, which must not exist: written under a
// temporary name, then linked to its name (which fails rather than replace a
// file that appeared meanwhile). Returns the system's reason on failure.
std::optional<std::string> writeNewFile(const std::filesystem::path& path, const std::string& bytes)
{
    std::string temp = (path.parent_path() / ".edits-keep-XXXXXX").string();
    const int fd = mkstemp(temp.data());
    if (fd < 0)
        return std::strerror(errno);
    std::optional<std::string> failure;
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            failure = std::strerror(errno);
            break;
        }
        done += static_cast<size_t>(n);
    }
    if (!failure && ::fsync(fd) != 0)
        failure = std::strerror(errno);
    if (::close(fd) != 0 && !failure)
        failure = std::strerror(errno);
    if (!failure && ::link(temp.c_str(), path.c_str()) != 0)
        failure = std::strerror(errno);
    ::unlink(temp.c_str());
    return failure;
}

} // namespace

EditsStore::EditsStore(std::filesystem::path folder, EditDecodeResult::Status opened)
    : folder_(std::move(folder)), damaged_(damagedOpening(opened))
{
}

std::uint64_t EditsStore::nextSequence()
{
    std::lock_guard l(lock_);
    return ++issued_;
}

std::string EditsStore::damagedName(const std::filesystem::path& folder)
{
    std::error_code ec;
    for (int n = 1;; ++n) {
        const std::string name = n == 1 ? "edits.damaged.json" : "edits.damaged " + std::to_string(n) + ".json";
        if (!std::filesystem::exists(folder / name, ec) && !ec)
            return name;
    }
}

std::optional<std::string> EditsStore::keepDamaged(std::string& keptAs)
{
    const auto original = folder_ / EditSettings::fileName;
    std::error_code ec;
    if (!std::filesystem::exists(original, ec) && !ec)
        return std::nullopt; // nothing left to keep
    const std::optional<std::string> bytes = readFile(original);
    if (!bytes || std::filesystem::is_directory(original, ec))
        return std::string("the damaged edits.json couldn't be read, so it was left as it is");
    // Another editor may take the same name meanwhile: try the next one.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = damagedName(folder_);
        const auto failure = writeNewFile(folder_ / name, *bytes);
        if (!failure) {
            keptAs = name;
            return std::nullopt;
        }
        if (*failure != std::strerror(EEXIST))
            return "couldn't keep a copy of the damaged edits.json (" + *failure + ")";
    }
    return std::string("couldn't keep a copy of the damaged edits.json");
}

std::uint64_t EditsStore::savedVersion()
{
    std::lock_guard l(lock_);
    return savedVersion_;
}

EditsStore::Outcome EditsStore::write(const EditSettings& settings, std::uint64_t sequence, std::uint64_t version,
                                      bool closing)
{
    std::lock_guard l(lock_);
    Outcome out;
    if ((closed_ && !closing) || sequence <= written_)
        return out;
    if (closing)
        closed_ = true;
    if (damaged_ && !kept_) {
        std::string keptAs;
        if (auto failure = keepDamaged(keptAs)) {
            out.failure = *failure;
            return out; // the damaged file stays untouched
        }
        kept_ = true;
        if (!keptAs.empty())
            out.keptAs = keptAs;
    }
    try {
        writeEditSettings(folder_, settings);
        written_ = sequence;
        savedVersion_ = version;
        out.written = true;
    } catch (const FileWriteError& e) {
        out.failure = e.code() == ENOSPC ? std::string("the disk is full.") : e.reason();
    } catch (const QuorbelError& e) {
        out.failure = e.message();
    }
    return out;
}

} // namespace quorbel
