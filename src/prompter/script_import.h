#pragma once
// Reading a script from a file the person chose: RTF reduced to its
// characters by a small reader of our own, everything else as strict UTF-8.

#include <QByteArray>
#include <QString>

#include <filesystem>
#include <optional>

namespace quorbel {

// The largest script file read.
constexpr std::size_t kScriptFileLimit = 1 << 20;

// The plain characters of an RTF document: paragraphs and line breaks as
// "\n", tabs as "\t", "\'hh" in the document's code page, "\uN" (skipping
// "\ucN" fallback characters); destinations ("{\*…}", the font, colour,
// style and information tables, pictures) dropped. None when the bytes are
// not an RTF document or it is malformed.
std::optional<QString> plainTextOfRtf(const QByteArray& rtf);

// The script `path` holds: a regular file of at most kScriptFileLimit bytes,
// read without blocking; ".rtf" (any case) through plainTextOfRtf, and when
// that fails, or for other files, strict UTF-8. None when the file cannot be
// read or is not valid text: the script is then left as it was.
std::optional<QString> readScriptFile(const std::filesystem::path& path);

} // namespace quorbel
