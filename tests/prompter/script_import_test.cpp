// Importing a script (Part 10.101, importFile): RTF reduced to its characters
// by our own reader, other files as strict UTF-8, hostile files refused.
#include "prompter/script_import.h"

#include "support/test_support.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <unistd.h>

namespace quorbel {
namespace {

void writeBytes(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

std::filesystem::path folderOf(const QTemporaryDir& dir)
{
    return std::filesystem::path(dir.path().toStdString());
}

TEST(PrompterImport, RtfTable)
{
    const struct {
        const char* name;
        const char* rtf;
        const char16_t* text;
    } cases[] = {
        {"paragraphs, lines and tabs", R"({\rtf1\ansi Hello\par World\line Line\tab Tab})",
         u"Hello\nWorld\nLine\tTab"},
        {"the delimiting space is one space", R"({\rtf1\ansi a\par  b\par})", u"a\n b\n"},
        {"a control word ends at a non-letter", R"({\rtf1\ansi\b bold\b0, plain\i0\par-2\fs24.})", u"bold, plain\n."},
        {"raw line breaks are not text", "{\\rtf1 one\r\ntwo\nthree}", u"onetwothree"},
        {"a backslash ending a line is a paragraph", "{\\rtf1 one\\\ntwo\\\r\nthree}", u"one\ntwo\nthree"},
        {"hex in code page 1252", R"({\rtf1\ansi\ansicpg1252 caf\'e9 \'93q\'94 \'80})", u"caf\u00E9 \u201Cq\u201D \u20AC"},
        {"hex in the default code page", R"({\rtf1\ansi na\'efve})", u"na\u00EFve"},
        {"hex in code page 1251", R"({\rtf1\ansi\ansicpg1251 \'cf\'f0\'e8\'e2\'e5\'f2})", u"\u041F\u0440\u0438\u0432\u0435\u0442"},
        {"double-byte code page 932", R"({\rtf1\ansi\ansicpg932 \'82\'a0\'82\'a2})", u"\u3042\u3044"},
        {"Mac Roman", R"({\rtf1\mac\ansicpg10000 caf\'8e})", u"caf\u00E9"},
        {"an unknown code page reads as 1252", R"({\rtf1\ansi\ansicpg9999 caf\'e9})", u"caf\u00E9"},
        {"\\u with one fallback character", R"({\rtf1\ansi\uc1 Price: \u8364? 5})", u"Price: \u20AC 5"},
        {"\\u with the default fallback", R"({\rtf1\ansi \u8364?x})", u"\u20ACx"},
        {"\\uc0", R"({\rtf1\ansi\uc0 \u8364 x})", u"\u20ACx"},
        {"\\uc2", R"({\rtf1\ansi\uc2 \u8364 EUx})", u"\u20ACx"},
        {"a hex fallback counts as one", R"({\rtf1\ansi\uc1\u233\'e9 x})", u"\u00E9 x"},
        {"two hex fallbacks", R"({\rtf1\ansi\ansicpg932\uc2\u12354\'82\'a0!})", u"\u3042!"},
        {"negative \\u", R"({\rtf1\ansi \u-1279?})", u"\uFB01"},
        {"a surrogate pair in two \\u", R"({\rtf1\ansi \u-10179?\u-8704?!})", u"\U0001F600!"},
        {"\\uc is scoped to its group", R"({\rtf1\uc2{\uc0 \u8364 a}\u8364 bcd})", u"\u20ACa\u20ACd"},
        {"escaped braces and backslash", R"({\rtf1 a\{b\}c\\d})", u"a{b}c\\d"},
        {"no-break space, optional and no-break hyphens", R"({\rtf1 a\~b c\-d e\_f})", u"a\u00A0b cd e\u2011f"},
        {"typographic symbols", R"({\rtf1 \emdash\endash\bullet\lquote\rquote\ldblquote\rdblquote})",
         u"\u2014\u2013\u2022\u2018\u2019\u201C\u201D"},
        {"an ignorable destination", R"({\rtf1{\*\generator Riched20 10.0.19041;}Text})", u"Text"},
        {"font table, colour table, style sheet",
         R"({\rtf1\ansi{\fonttbl{\f0\fswiss Helvetica;}{\f1 Times;}}{\colortbl;\red255\green0\blue0;})"
         R"({\stylesheet{\s0 Normal;}{\s1 Heading 1;}}Body})",
         u"Body"},
        {"information and pictures",
         R"({\rtf1{\info{\title The title}{\author Me}}Before{\pict\pngblip\picw10 89504e470d0a}After})",
         u"BeforeAfter"},
        {"binary data in a picture", R"({\rtf1 a{\pict\bin4 {}{}}b})", u"ab"},
        {"headers, footers and field instructions",
         R"({\rtf1{\header Page}{\footer Foot}{\field{\*\fldinst HYPERLINK "https://x"}{\fldrslt Link}}.})",
         u"Link."},
        {"text after the document is not read", R"({\rtf1 a}more text)", u"a"},
        {"groups of formatting keep their text", R"({\rtf1 {\b bold} and {\i {\ul deep}}})", u"bold and deep"},
        {"an empty document", R"({\rtf1})", u""},
        {"a TextEdit document",
         "{\\rtf1\\ansi\\ansicpg1252\\cocoartf2709\n"
         "\\cocoatextscaling0\\cocoaplatform0{\\fonttbl\\f0\\fswiss\\fcharset0 Helvetica;}\n"
         "{\\colortbl;\\red255\\green255\\blue255;}\n"
         "{\\*\\expandedcolortbl;;}\n"
         "\\paperw11900\\paperh16840\\margl1440\\margr1440\\vieww11520\\viewh8400\\viewkind0\n"
         "\\pard\\tx566\\tx1133\\pardirnatural\\partightenfactor0\n"
         "\n"
         "\\f0\\fs24 \\cf0 Hello, caf\\'e9.\\\n"
         "Second \\uc0\\u8212  line.}",
         u"Hello, caf\u00E9.\nSecond \u2014 line."},
        {"a WordPad document",
         "{\\rtf1\\ansi\\ansicpg1252\\deff0\\nouicompat\\deflang1033{\\fonttbl{\\f0\\fnil\\fcharset0 Calibri;}}\r\n"
         "{\\*\\generator Riched20 10.0.19041}\\viewkind4\\uc1 \r\n"
         "\\pard\\sa200\\sl276\\slmult1\\f0\\fs22\\lang9 First paragraph.\\par\r\n"
         "Second \\u8211?\\par\r\n"
         "}\r\n",
         u"First paragraph.\nSecond \u2013\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QString> text = plainTextOfRtf(QByteArray(c.rtf));
        ASSERT_TRUE(text.has_value());
        EXPECT_EQ(*text, QString::fromUtf16(c.text));
    }
}

TEST(PrompterImport, NotRtfOrMalformed)
{
    for (const char* bytes : {"", "Hello", "{\\rtx1 a}", " {\\rtf1 a}", "{\\rtf", "{\\rtf1 abc", "{\\rtf1 {abc}",
                              "{\\rtf1 {\\*\\generator x}", "\\rtf1 a}", "{rtf1 a}"}) {
        SCOPED_TRACE(bytes);
        EXPECT_FALSE(plainTextOfRtf(QByteArray(bytes)).has_value());
    }
}

TEST(PrompterImport, HostileFilesAreRefusedPromptly)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const char* name : {"script.txt", "script.rtf"}) {
        const auto path = folderOf(dir) / name;
        for (const test::HostileEntry kind : test::kHostileEntries) {
            SCOPED_TRACE(std::string(name) + ": " + test::hostileEntryName(kind));
            test::makeHostileEntry(path, kind);
            const auto started = std::chrono::steady_clock::now();
            const auto run = test::runWithWatchdog(
                [&] {
                    const std::optional<QString> text = readScriptFile(path);
                    return text ? "read: " + text->toStdString() : std::string("refused");
                },
                std::chrono::seconds(20), std::size_t(1) << 30);
            ASSERT_TRUE(run.finished) << "hung or died";
            EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
            if (kind == test::HostileEntry::unreadable && ::geteuid() == 0)
                continue; // mode 000 does not stop the super-user
            EXPECT_EQ(run.output, "refused");
        }
    }
}

TEST(PrompterImport, SizeLimit)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto path = folderOf(dir) / "long.txt";
    std::string text;
    while (text.size() < kScriptFileLimit)
        text += "Line of the script.\n";
    text.resize(kScriptFileLimit);
    writeBytes(path, text);
    const std::optional<QString> read = readScriptFile(path);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->size(), qsizetype(kScriptFileLimit));
    EXPECT_EQ(read->toStdString(), text);

    writeBytes(path, text + "x");
    EXPECT_FALSE(readScriptFile(path).has_value());
    EXPECT_EQ(kScriptFileLimit, std::size_t(1) << 20);
}

TEST(PrompterImport, FilesByExtension)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto folder = folderOf(dir);
    const std::string rtf = R"({\rtf1\ansi\ansicpg1252 Caf\'e9\par Two})";
    const struct {
        const char* name;
        std::string bytes;
        std::optional<QString> text;
    } cases[] = {
        {"script.rtf", rtf, QStringLiteral("Caf\u00E9\nTwo")},
        {"SCRIPT.RTF", rtf, QStringLiteral("Caf\u00E9\nTwo")},
        {"script.Rtf", rtf, QStringLiteral("Caf\u00E9\nTwo")},
        // Not really RTF: read as UTF-8 text.
        {"plain.rtf", "Just text, caf\xC3\xA9.\n", QStringLiteral("Just text, caf\u00E9.\n")},
        {"broken.rtf", "{\\rtf1 never closed", QStringLiteral("{\\rtf1 never closed")},
        {"latin1.rtf", "caf\xE9", std::nullopt},
        // Other files are UTF-8, RTF or not.
        {"script.txt", rtf, QString::fromStdString(rtf)},
        {"notes.md", "# Title\n\n*Don\xE2\x80\x99t* read this \xF0\x9F\x8E\x89\n",
         QStringLiteral("# Title\n\n*Don\u2019t* read this \U0001F389\n")},
        {"script", "no extension", QStringLiteral("no extension")},
        {"windows.txt", "one\r\ntwo\r\n", QStringLiteral("one\r\ntwo\r\n")},
        {"bom.txt", "\xEF\xBB\xBFWith a mark", QStringLiteral("With a mark")},
        {"empty.txt", "", QString()},
        // Strict UTF-8: any invalid byte refuses the file.
        {"invalid.txt", "abc\xFF", std::nullopt},
        {"latin1.txt", "caf\xE9 au lait", std::nullopt},
        {"truncated.md", "abc\xC3", std::nullopt},
        {"overlong.txt", "a\xC0\xAF", std::nullopt},
        {"surrogate.txt", "a\xED\xA0\x80", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(folder / c.name, c.bytes);
        const std::optional<QString> read = readScriptFile(folder / c.name);
        ASSERT_EQ(read.has_value(), c.text.has_value());
        if (read) {
            EXPECT_EQ(*read, *c.text);
        }
    }
    EXPECT_FALSE(readScriptFile(folder / "missing.txt").has_value());
}

} // namespace
} // namespace quorbel
