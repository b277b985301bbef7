#pragma once
// The benchmark's export modes: the timed MP4 export of both documents with
// both codecs and a cancelled export, the timed GIF export, and PNG dumps of
// chosen frames at export size.

#include "model/edit_settings.h"
#include "pipeline/composition_builder.h"

#include <QImage>

#include <cstdint>
#include <filesystem>
#include <string>

namespace quorbel::Bench {

void exportTest(const BaseComposition& base, const EditSettings& settings, const EditSettings& lens,
                const std::filesystem::path& folder);
void gifTest(const BaseComposition& base, const EditSettings& settings, const std::filesystem::path& folder);
void dumpFrames(const BaseComposition& base, const EditSettings& settings, const EditSettings& lens,
                const std::filesystem::path& to);

// The shortest decimal text that reads back as `value`, always with a point
// ("0.02", "0.7", "3.0").
std::string shortestDecimal(double value);

// Writes a picture as a PNG file, whole (an existing file is replaced only by
// a complete one). Throws QuorbelError "Couldn't write "<name>"." on failure.
void writePng(const QImage& picture, const std::filesystem::path& file);

// A written file's size in bytes, 0 when the file system does not tell it.
// Throws QuorbelError ""<name>" was not written" when there is no such file.
std::uint64_t fileBytes(const std::filesystem::path& file);

} // namespace quorbel::Bench
