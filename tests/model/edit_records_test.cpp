// The records inside the edit document, each on its own: their JSON forms,
// which keys are lenient and which fail the record, and their small operations.
#include "model/captions.h"
#include "model/look_settings.h"
#include "model/music_settings.h"
#include "model/privacy.h"
#include "model/rgba_color.h"
#include "model/text_overlay.h"
#include "model/timeline_records.h"

#include <QColor>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <gtest/gtest.h>

using namespace quorbel;

namespace {

Json parse(std::string_view s)
{
    return Json::parse(s);
}

const char* kId = "0F8FAD5B-D9CB-469F-A165-70867728950E";

} // namespace

// ---- look settings -------------------------------------------------------

TEST(LookSettings, GradientPresetLookupFallsBackToSunset)
{
    const auto all = GradientPreset::all();
    ASSERT_EQ(all.size(), 8u);
    const char* ids[] = {"sunset", "ocean", "mint", "peach", "candy", "forest", "night", "mono"};
    for (std::size_t i = 0; i < all.size(); ++i)
        EXPECT_EQ(all[i].id, ids[i]);

    const GradientPreset& ocean = GradientPreset::find("ocean");
    EXPECT_EQ(ocean.name, "Ocean");
    EXPECT_EQ(ocean.from, (RGBA {0.15, 0.6, 0.98, 1}));
    EXPECT_EQ(ocean.to, (RGBA {0.05, 0.15, 0.45, 1}));
    for (const char* other : {"", "Sunset", "lava", "sunset "})
        EXPECT_EQ(GradientPreset::find(other).id, "sunset") << other;
}

TEST(LookSettings, PickedColourBecomesRGBAUnclamped)
{
    EXPECT_EQ(RGBA::fromColor(QColor()), (RGBA {1, 1, 1, 1})); // no sRGB form
    const RGBA c = RGBA::fromColor(QColor::fromRgbF(0.25f, 0.5f, 0.75f, 0.5f));
    EXPECT_EQ(c, (RGBA {0.25, 0.5, 0.75, 0.5}));
    const RGBA wide = RGBA::fromColor(QColor::fromRgbF(1.25f, -0.25f, 0.5f, 1.0f));
    EXPECT_EQ(wide, (RGBA {1.25, -0.25, 0.5, 1}));
    const RGBA hsv = RGBA::fromColor(QColor::fromHsvF(0.0f, 1.0f, 1.0f));
    EXPECT_EQ(hsv, (RGBA {1, 0, 0, 1}));
}

TEST(LookSettings, ColourIsStrictAndUnclamped)
{
    EXPECT_FALSE(decodeRGBA(parse(R"({"r":1,"g":1,"b":1})")));
    EXPECT_FALSE(decodeRGBA(parse(R"({"r":1,"g":1,"b":1,"a":null})")));
    EXPECT_FALSE(decodeRGBA(parse(R"({"r":"1","g":1,"b":1,"a":1})")));
    EXPECT_EQ(decodeRGBA(parse(R"({"r":1.5,"g":-0.2,"b":0,"a":2})")), (RGBA {1.5, -0.2, 0, 2}));
}

TEST(LookSettings, BackgroundPicturePathIsOptional)
{
    const auto none = decodeBackgroundSettings(
        parse(R"({"kind":"image","gradientID":"x","solid":{"r":0,"g":0,"b":0,"a":1},"blur":0.3})"));
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->imagePath);
    EXPECT_EQ(none->gradientID, "x"); // an unknown preset id is kept as stored
    const auto null = decodeBackgroundSettings(
        parse(R"({"kind":"image","gradientID":"x","solid":{"r":0,"g":0,"b":0,"a":1},"imagePath":null,"blur":0.3})"));
    ASSERT_TRUE(null);
    EXPECT_EQ(*null, *none);
    EXPECT_EQ(json::dump(encodeJson(*null)),
              R"({"kind":"image","gradientID":"x","solid":{"r":0.0,"g":0.0,"b":0.0,"a":1.0},"blur":0.3})");

    BackgroundSettings withPath;
    withPath.imagePath = "/home/me/Pictures/wall paper.png";
    EXPECT_EQ(decodeBackgroundSettings(encodeJson(withPath)), withPath);
}

TEST(LookSettings, StrictRecordsFailWhole)
{
    struct Case {
        const char* name;
        bool ok;
        bool (*decode)(const Json&);
        const char* json;
    };
    auto bg = [](const Json& j) { return decodeBackgroundSettings(j).has_value(); };
    auto cam = [](const Json& j) { return decodeCameraSettings(j).has_value(); };
    auto cur = [](const Json& j) { return decodeCursorSettings(j).has_value(); };
    const Case cases[] = {
        {"background without blur", false, bg, R"({"kind":"gradient","gradientID":"sunset","solid":{"r":0,"g":0,"b":0,"a":1}})"},
        {"background path not text", false, bg,
         R"({"kind":"gradient","gradientID":"sunset","solid":{"r":0,"g":0,"b":0,"a":1},"imagePath":5,"blur":0})"},
        {"background solid lacks a", false, bg, R"({"kind":"solid","gradientID":"sunset","solid":{"r":0,"g":0,"b":0},"blur":0})"},
        {"camera complete", true, cam, R"({"layout":"sideBySide","shape":"squircle","size":0.4,"mirror":false,"border":false})"},
        {"camera unknown layout", false, cam, R"({"layout":"middle","shape":"circle","size":0.26,"mirror":true,"border":true})"},
        {"camera mirror as number", false, cam, R"({"layout":"hidden","shape":"circle","size":0.26,"mirror":1,"border":true})"},
        {"cursor complete", true, cur,
         R"({"style":"ring","size":2,"smooth":false,"clickStyle":"none","clickColor":{"r":0,"g":0,"b":0,"a":1},"clickSize":0.5})"},
        {"cursor without clickSize", false, cur,
         R"({"style":"ring","size":2,"smooth":false,"clickStyle":"none","clickColor":{"r":0,"g":0,"b":0,"a":1}})"},
        {"cursor style by case of other enum", false, cur,
         R"({"style":"Arrow","size":2,"smooth":false,"clickStyle":"none","clickColor":{"r":0,"g":0,"b":0,"a":1},"clickSize":1})"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.decode(parse(c.json)), c.ok) << c.name;
}

// ---- text overlays and blur boxes -----------------------------------------

TEST(TextOverlays, OnlyTimesGiveTheDefaultsAndAFreshIdentifier)
{
    const Json j = parse(R"({"start":2,"end":5})");
    const auto a = decodeTextOverlay(j);
    const auto b = decodeTextOverlay(j);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a->id, b->id);
    EXPECT_FALSE(a->id.isNull());
    TextOverlay expected;
    expected.id = a->id;
    expected.start = 2;
    expected.end = 5;
    EXPECT_EQ(*a, expected);
    EXPECT_EQ(a->text, "Your title here");
    EXPECT_EQ(a->style, TextStyle::darkPill);
    EXPECT_EQ(a->accent, (RGBA {0.42, 0.63, 0.96, 1}));
    EXPECT_EQ(a->entrance, TextAnimation::rise);
}

TEST(TextOverlays, StyleAndTheOlderBackgroundFlag)
{
    struct Case {
        const char* extra;
        TextStyle style;
    };
    const Case cases[] = {
        {R"("background":false)", TextStyle::plain},
        {R"("background":true)", TextStyle::darkPill},
        {R"("background":"no")", TextStyle::darkPill},
        {R"("background":false,"style":"outline")", TextStyle::outline},
        {R"("background":false,"style":"neon")", TextStyle::plain},
        {R"("background":false,"style":null)", TextStyle::plain},
        {R"("background":true,"style":"plain")", TextStyle::plain},
        {R"("style":"highlight")", TextStyle::highlight},
    };
    for (const Case& c : cases) {
        const auto t = decodeTextOverlay(parse(std::string(R"({"start":0,"end":1,)") + c.extra + "}"));
        ASSERT_TRUE(t) << c.extra;
        EXPECT_EQ(t->style, c.style) << c.extra;
    }
    // Written back, an overlay from an older document carries a style and no flag.
    const auto old = decodeTextOverlay(parse(R"({"start":0,"end":1,"background":false})"));
    const Json written = encodeJson(*old);
    EXPECT_FALSE(written.contains("background"));
    EXPECT_EQ(written["style"], "plain");
}

TEST(TextOverlays, EachKeyFallsBackAlone)
{
    std::vector<std::string> fellBack;
    const auto t = decodeTextOverlay(
        parse(R"({"id":"0f8fad5b-d9cb-469f-a165-70867728950e","start":1,"end":3,"text":"","x":0.1,"y":0.9,
                 "fontSize":"large","color":{"r":1,"g":0},"bold":false,"italic":true,"fontName":"Serif",
                 "accent":{"r":0,"g":0,"b":0,"a":1},"entrance":"typewriter"})"),
        &fellBack);
    ASSERT_TRUE(t);
    EXPECT_EQ(json::uuidString(t->id), kId);
    EXPECT_EQ(t->text, ""); // an empty text is a text
    EXPECT_EQ(t->x, 0.1);
    EXPECT_EQ(t->y, 0.9);
    EXPECT_EQ(t->fontSize, 64);
    EXPECT_EQ(t->color, (RGBA {1, 1, 1, 1}));
    EXPECT_FALSE(t->bold);
    EXPECT_TRUE(t->italic);
    EXPECT_EQ(t->fontName, "Serif");
    EXPECT_EQ(t->accent, (RGBA {0, 0, 0, 1}));
    EXPECT_EQ(t->entrance, TextAnimation::typewriter);
    EXPECT_EQ(fellBack, (std::vector<std::string> {"fontSize", "color"}));

    EXPECT_FALSE(decodeTextOverlay(parse(R"({"start":1})")));
    EXPECT_FALSE(decodeTextOverlay(parse(R"({"start":1,"end":"2"})")));
    EXPECT_FALSE(decodeTextOverlay(parse(R"({"start":null,"end":2})")));
    EXPECT_FALSE(decodeTextOverlay(parse(R"([1,2])")));
}

TEST(TextOverlays, AccentStyles)
{
    for (TextStyle s : allCases<TextStyle>())
        EXPECT_EQ(usesAccent(s), s == TextStyle::colorPill || s == TextStyle::highlight) << rawValue(s);
}

TEST(BlurBoxes, StrictInEveryKey)
{
    const std::string full = std::string(R"({"id":")") + kId
        + R"(","start":1.0,"end":2.0,"x":0.1,"y":0.2,"w":0.3,"h":0.4,"style":"solid","strength":0.5})";
    const auto b = decodeBlurRegion(parse(full));
    ASSERT_TRUE(b);
    EXPECT_EQ(json::dump(encodeJson(*b)), full);
    for (const char* key : {"id", "start", "end", "x", "y", "w", "h", "style", "strength"}) {
        Json j = parse(full);
        j.erase(key);
        EXPECT_FALSE(decodeBlurRegion(j)) << "without " << key;
        j = parse(full);
        j[key] = nullptr;
        EXPECT_FALSE(decodeBlurRegion(j)) << key << " null";
    }
}

// ---- music ------------------------------------------------------------------

TEST(Music, OnlyTheFileIsRequired)
{
    const auto m = decodeMusicSettings(parse(R"({"file":"song.m4a"})"));
    ASSERT_TRUE(m);
    EXPECT_EQ(*m, (MusicSettings {"song.m4a", "song.m4a", 0, std::nullopt, 0.3, true, true}));

    std::vector<std::string> fellBack;
    const auto loud = decodeMusicSettings(
        parse(R"({"file":"a.mp3","title":"Theme","start":4,"end":null,"volume":"loud","duck":false,"fade":false})"),
        &fellBack);
    ASSERT_TRUE(loud);
    EXPECT_EQ(*loud, (MusicSettings {"a.mp3", "Theme", 4, std::nullopt, 0.3, false, false}));
    EXPECT_EQ(fellBack, std::vector<std::string> {"volume"});
    EXPECT_EQ(json::dump(encodeJson(*loud)),
              R"({"file":"a.mp3","title":"Theme","start":4.0,"volume":0.3,"duck":false,"fade":false})");

    const MusicSettings full {"b.wav", "B", 1.5, 9.25, 0.8, false, true};
    EXPECT_EQ(json::dump(encodeJson(full)),
              R"({"file":"b.wav","title":"B","start":1.5,"end":9.25,"volume":0.8,"duck":false,"fade":true})");
    EXPECT_EQ(decodeMusicSettings(encodeJson(full)), full);
}

TEST(Music, FileMustBeAPlainNameInsideTheTake)
{
    const std::pair<std::string, bool> cases[] = {
        {R"({"file":7,"title":"x"})", false},
        {R"({"title":"x"})", false},
        {R"({"file":null})", false},
        {R"({"file":""})", false},
        {R"({"file":"."})", false},
        {R"({"file":".."})", false},
        {R"({"file":"../../.ssh/id_rsa"})", false},
        {R"({"file":"/etc/passwd"})", false},
        {R"({"file":"sub/song.m4a"})", false},
        {R"({"file":"song\u0000.m4a"})", false},
        {R"({"file":"..song.m4a"})", true},
        {R"({"file":"my song (final).m4a"})", true},
        {R"({"file":"chanson-été.mp3"})", true},
    };
    for (const auto& [text, ok] : cases)
        EXPECT_EQ(decodeMusicSettings(parse(text)).has_value(), ok) << text;
}

// ---- captions ---------------------------------------------------------------

TEST(Captions, StrictRecords)
{
    const std::string caption = std::string(R"({"id":")") + kId
        + R"(","start":1.0,"end":2.5,"text":"Hello there","words":[{"text":"Hello","start":1.0,"end":1.5},{"text":"there","start":1.5,"end":2.5}]})";
    const auto c = decodeCaption(parse(caption));
    ASSERT_TRUE(c);
    ASSERT_EQ(c->words.size(), 2u);
    EXPECT_EQ(c->words[1], (CaptionWord {"there", 1.5, 2.5}));
    EXPECT_EQ(json::dump(encodeJson(*c)), caption);

    const std::string empty = std::string(R"({"id":")") + kId + R"(","start":1.0,"end":2.0,"text":"Hi","words":[]})";
    EXPECT_EQ(json::dump(encodeJson(*decodeCaption(parse(empty)))), empty);

    Json noEnd = parse(caption);
    noEnd["words"][1].erase("end");
    EXPECT_FALSE(decodeCaption(noEnd));
    Json noId = parse(caption);
    noId.erase("id");
    EXPECT_FALSE(decodeCaption(noId));
}

TEST(Captions, StyleFailsWholeOnAnyKey)
{
    CaptionSettings custom;
    custom.fontName = "Serif";
    custom.fontSize = 30;
    custom.style = TextStyle::plain;
    custom.highlightColor = {0, 1, 0, 1};
    const Json stored = encodeJson(custom);
    EXPECT_EQ(decodeCaptionSettings(stored), custom);
    for (const auto& [key, value] : stored.items()) {
        Json j = stored;
        j.erase(key);
        EXPECT_FALSE(decodeCaptionSettings(j)) << "without " << key;
    }
    Json badStyle = stored;
    badStyle["style"] = "fancy";
    EXPECT_FALSE(decodeCaptionSettings(badStyle));
}

// ---- privacy ------------------------------------------------------------------

namespace {

PrivacyCover cover(std::string id, SensitiveKind kind, std::string key)
{
    return PrivacyCover {std::move(id), kind, std::move(key), "label", 0, 1, {0, 0.1f, 0.1f, 0.2f, 0.2f}};
}

std::vector<std::string> ids(const std::vector<PrivacyCover>& list)
{
    std::vector<std::string> out;
    for (const auto& c : list)
        out.push_back(c.id);
    return out;
}

} // namespace

TEST(Privacy, CoversInForce)
{
    PrivacySettings p;
    p.covers = {cover("mail", SensitiveKind::email, "k-mail"), cover("card", SensitiveKind::card, "k-card"),
                cover("face-in-text", SensitiveKind::face, "k-odd")};
    p.faceCovers = {cover("face1", SensitiveKind::face, "k-face1"), cover("face2", SensitiveKind::face, "k-face2")};
    using V = std::vector<std::string>;

    struct Case {
        const char* name;
        bool hideSensitive, hideFaces;
        V ignored;
        std::vector<SensitiveKind> kinds;
        V all, text, faces;
    };
    const Case cases[] = {
        {"nothing hidden", false, false, {}, PrivacySettings::defaultKinds(), {}, {}, {}},
        {"faces only", false, true, {}, PrivacySettings::defaultKinds(), {"face1", "face2"}, {}, {"face1", "face2"}},
        {"text only", true, false, {}, PrivacySettings::defaultKinds(), {"mail", "card", "face-in-text"}, {"mail", "card"},
         {"face-in-text"}},
        {"both, in stored order", true, true, {}, PrivacySettings::defaultKinds(),
         {"mail", "card", "face-in-text", "face1", "face2"}, {"mail", "card"}, {"face-in-text", "face1", "face2"}},
        {"ignored keys left out", true, true, {"k-card", "k-face1", "unknown"}, PrivacySettings::defaultKinds(),
         {"mail", "face-in-text", "face2"}, {"mail"}, {"face-in-text", "face2"}},
        {"kinds play no part", true, false, {}, {SensitiveKind::phone}, {"mail", "card", "face-in-text"}, {"mail", "card"},
         {"face-in-text"}},
    };
    for (const Case& c : cases) {
        p.hideSensitive = c.hideSensitive;
        p.hideFaces = c.hideFaces;
        p.ignored = c.ignored;
        p.kinds = c.kinds;
        EXPECT_EQ(ids(p.activeCovers()), c.all) << c.name;
        EXPECT_EQ(ids(p.activeTextCovers()), c.text) << c.name;
        EXPECT_EQ(ids(p.activeFaceCovers()), c.faces) << c.name;
    }
}

TEST(Privacy, FrameReadsOneSampleWidened)
{
    PrivacyCover c = cover("c", SensitiveKind::key, "k");
    c.frames = {0.0f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f};
    const auto s = c.frame(1);
    ASSERT_TRUE(s);
    EXPECT_EQ(*s, (CoverSample {double(0.5f), double(0.6f), double(0.7f), double(0.8f), double(0.9f)}));
    EXPECT_EQ(c.frame(0)->x, double(0.1f));
    EXPECT_FALSE(c.frame(2));
    EXPECT_FALSE(c.frame(static_cast<std::size_t>(-1)));
}

TEST(Privacy, CoverIsStrictAndItsTrackWhole)
{
    const std::string full =
        R"({"id":"a1","kind":"phone","key":"555","label":"555-0100","start":1.0,"end":2.0,"frames":[1.0,0.1,0.2,0.3,0.4]})";
    const auto c = decodePrivacyCover(parse(full));
    ASSERT_TRUE(c);
    EXPECT_EQ(json::dump(encodeJson(*c)), full); // floats written as themselves
    EXPECT_EQ(c->frames[1], 0.1f);

    struct Case {
        const char* name;
        const char* frames;
        bool ok;
    };
    const Case tracks[] = {
        {"empty", "[]", true},
        {"two samples", "[0,0,0,1,1,1,0,0,1,1]", true},
        {"part of a sample", "[0,0,0,1,1,1,0]", false},
        {"beyond float", "[0,0,0,1e39,1]", false},
        {"text in it", R"([0,0,0,"1",1])", false},
        {"null in it", "[0,0,0,null,1]", false},
        {"not a list", "5", false},
    };
    for (const Case& t : tracks) {
        Json j = parse(full);
        j["frames"] = parse(t.frames);
        EXPECT_EQ(decodePrivacyCover(j).has_value(), t.ok) << t.name;
    }
    for (const char* key : {"id", "kind", "key", "label", "start", "end", "frames"}) {
        Json j = parse(full);
        j.erase(key);
        EXPECT_FALSE(decodePrivacyCover(j)) << "without " << key;
    }
    Json address = parse(full);
    address["kind"] = "address";
    EXPECT_FALSE(decodePrivacyCover(address));
}

// Every float of a track comes back as the very same float after it is written
// and read, the edges of the type included, and the cover list keeps them all.
TEST(Privacy, TrackFloatsRoundTripExactly)
{
    constexpr float big = std::numeric_limits<float>::max();
    constexpr float normal = std::numeric_limits<float>::min();
    constexpr float tiny = std::numeric_limits<float>::denorm_min();
    std::vector<float> values = {big, -big, normal, -normal, tiny, -tiny, 3 * tiny, normal - tiny,
                                 std::nextafter(normal, 0.0f), 7.03853069e-26f, -7.03853069e-26f,
                                 0.1f, 1.0f, 0.0f, -0.0f};
    // A spread of bit patterns over the whole finite range.
    std::uint32_t bits = 0x9E3779B9u;
    while (values.size() % 5 != 0 || values.size() < 20000) {
        bits = bits * 1664525u + 1013904223u;
        const float f = std::bit_cast<float>(bits);
        if (std::isfinite(f))
            values.push_back(f);
    }
    const PrivacyCover cover {"a1", SensitiveKind::phone, "555", "555-0100", 1.0, 2.0, values};
    const auto back = decodePrivacyCover(parse(json::dump(encodeJson(cover))));
    ASSERT_TRUE(back);
    ASSERT_EQ(back->frames.size(), values.size());
    for (std::size_t i = 0; i < values.size(); ++i)
        ASSERT_EQ(std::bit_cast<std::uint32_t>(back->frames[i]), std::bit_cast<std::uint32_t>(values[i]))
            << i << ": " << values[i];

    // Text that only a double can hold still reads when it rounds to a finite float.
    struct Case {
        const char* frames;
        std::optional<float> first;
    };
    const Case cases[] = {
        {"[3.4028235677973362e38,0,0,0,0]", big},  // just below half a unit above the largest
        {"[-3.4028235e38,0,0,0,0]", -big},
        {"[3.4028235677973366e38,0,0,0,0]", std::nullopt}, // half a unit: rounds to infinity
        {"[1e-50,0,0,0,0]", 0.0f},
    };
    for (const Case& c : cases) {
        Json j = encodeJson(cover);
        j["frames"] = parse(c.frames);
        const auto read = decodePrivacyCover(j);
        ASSERT_EQ(read.has_value(), c.first.has_value()) << c.frames;
        if (read)
            EXPECT_EQ(read->frames[0], *c.first) << c.frames;
    }
}

TEST(Privacy, SettingsLenientPerKey)
{
    const auto only = decodePrivacySettings(parse(R"({"hideSensitive":true})"));
    ASSERT_TRUE(only);
    PrivacySettings expected;
    expected.hideSensitive = true;
    EXPECT_EQ(*only, expected);
    EXPECT_EQ(only->kinds, (std::vector<SensitiveKind> {SensitiveKind::email, SensitiveKind::phone, SensitiveKind::card,
                                                        SensitiveKind::key}));
    EXPECT_EQ(only->strength, 0.7);

    std::vector<std::string> fellBack;
    const auto p = decodePrivacySettings(
        parse(R"({"hideSensitive":true,"kinds":["phrase","address"],"phrases":["Project X"],"ignored":["k1"],
                 "style":"pixelate","strength":0.3,"hideFaces":true,
                 "covers":[{"id":"a","kind":"email","key":"k","start":0,"end":1,"frames":[]}],
                 "faceCovers":[{"id":"f","kind":"face","key":"fk","label":"Face 1","start":0,"end":1,"frames":[]}]})"),
        &fellBack);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->kinds, PrivacySettings::defaultKinds());
    EXPECT_TRUE(p->covers.empty()); // the cover without a label empties its list
    ASSERT_EQ(p->faceCovers.size(), 1u);
    EXPECT_EQ(p->phrases, std::vector<std::string> {"Project X"});
    EXPECT_EQ(p->ignored, std::vector<std::string> {"k1"});
    EXPECT_EQ(p->style, BlurStyle::pixelate);
    EXPECT_EQ(p->strength, 0.3);
    EXPECT_TRUE(p->hideFaces);
    EXPECT_EQ(fellBack, (std::vector<std::string> {"kinds", "covers"}));
}

// ---- timeline records ---------------------------------------------------------

TEST(TimelineRecords, RequiredTimesFailTheRecord)
{
    const std::string id = std::string(R"("id":")") + kId + R"(",)";
    struct Case {
        const char* name;
        std::string json;
        bool cut, moment, section, zoom;
    };
    const Case cases[] = {
        {"complete", "{" + id + R"("start":1,"end":2,"kind":"split","auto":true})", true, true, true, true},
        {"no start", "{" + id + R"("end":2,"kind":"split"})", false, false, false, false},
        {"text end", "{" + id + R"("start":1,"end":"2","kind":"split"})", false, false, false, false},
        {"null end", "{" + id + R"("start":1,"end":null,"kind":"split"})", false, false, false, false},
        {"no id", R"({"start":1,"end":2,"kind":"split"})", false, false, true, true},
        {"lower-case id", R"({"id":"0f8fad5b-d9cb-469f-a165-70867728950e","start":1,"end":2,"kind":"split"})", true, true,
         true, true},
        {"unknown kind", "{" + id + R"("start":1,"end":2,"kind":"pip"})", true, true, false, true},
        {"not an object", "[1,2]", false, false, false, false},
    };
    for (const Case& c : cases) {
        const Json j = parse(c.json);
        EXPECT_EQ(decodeCutRange(j).has_value(), c.cut) << c.name;
        EXPECT_EQ(decodeCameraMoment(j).has_value(), c.moment) << c.name;
        EXPECT_EQ(decodeLayoutSection(j).has_value(), c.section) << c.name;
        EXPECT_EQ(decodeZoomSegment(j).has_value(), c.zoom) << c.name;
    }
}

TEST(TimelineRecords, ReadingDefaults)
{
    const auto s1 = decodeLayoutSection(parse(R"({"start":1,"end":2,"kind":"cameraOnly"})"));
    const auto s2 = decodeLayoutSection(parse(R"({"start":1,"end":2,"kind":"cameraOnly","auto":"yes"})"));
    ASSERT_TRUE(s1 && s2);
    EXPECT_NE(s1->id, s2->id);
    EXPECT_FALSE(s1->isAuto);
    EXPECT_FALSE(s2->isAuto);
    EXPECT_EQ(s1->kind, SectionKind::cameraOnly);

    const auto z = decodeZoomSegment(parse(R"({"start":3,"end":4})"));
    ASSERT_TRUE(z);
    EXPECT_FALSE(z->id.isNull());
    EXPECT_EQ(z->scale, 2.0);
    EXPECT_EQ(z->centerX, 0.5);
    EXPECT_EQ(z->centerY, 0.5);
    EXPECT_TRUE(z->followCursor);
    EXPECT_FALSE(z->path);
    const auto partial = decodeZoomSegment(parse(R"({"start":3,"end":4,"scale":"big","centerX":0.2,"followCursor":0})"));
    EXPECT_EQ(partial->scale, 2.0);
    EXPECT_EQ(partial->centerX, 0.2);
    EXPECT_TRUE(partial->followCursor);
}

TEST(TimelineRecords, WrittenInOrderAndReadBackEqual)
{
    const QUuid id = *json::asUuid(Json(kId));
    const CutRange cut {id, 1.25, 2.5};
    const CameraMoment moment {id, 3, 4};
    const LayoutSection section {id, 5, 6, SectionKind::screenOnly, true};
    ZoomSegment zoom {id, 7, 8, 1.8, 0.25, 0.75, false, std::nullopt};
    const std::string head = std::string(R"({"id":")") + kId + R"(",)";
    EXPECT_EQ(json::dump(encodeJson(cut)), head + R"("start":1.25,"end":2.5})");
    EXPECT_EQ(json::dump(encodeJson(section)), head + R"("start":5.0,"end":6.0,"kind":"screenOnly","auto":true})");
    EXPECT_EQ(json::dump(encodeJson(zoom)),
              head + R"("start":7.0,"end":8.0,"scale":1.8,"centerX":0.25,"centerY":0.75,"followCursor":false})");
    EXPECT_EQ(decodeCutRange(encodeJson(cut)), cut);
    EXPECT_EQ(decodeCameraMoment(encodeJson(moment)), moment);
    EXPECT_EQ(decodeLayoutSection(encodeJson(section)), section);
    EXPECT_EQ(decodeZoomSegment(encodeJson(zoom)), zoom);

    // The focus path takes part in equality but is never stored.
    ZoomSegment withPath = zoom;
    withPath.path = std::vector<CursorSample> {{7, 0.1, 0.2}};
    EXPECT_NE(withPath, zoom);
    EXPECT_EQ(encodeJson(withPath), encodeJson(zoom));
    EXPECT_EQ(decodeZoomSegment(encodeJson(withPath)), zoom);
    ZoomSegment emptyPath = zoom;
    emptyPath.path = std::vector<CursorSample> {};
    EXPECT_NE(emptyPath, zoom);
}

TEST(Enumerations, RawValuesAndOrder)
{
    EXPECT_EQ(rawValue(SectionKind::split), "split");
    EXPECT_EQ(fromRawValue<SectionKind>("screenOnly"), SectionKind::screenOnly);
    EXPECT_FALSE(fromRawValue<SectionKind>("ScreenOnly"));
    const auto layouts = allCases<CameraLayout>();
    ASSERT_EQ(layouts.size(), 7u);
    EXPECT_EQ(layouts.front(), CameraLayout::bottomRight);
    EXPECT_EQ(layouts.back(), CameraLayout::hidden);
    const auto kinds = allCases<SensitiveKind>();
    EXPECT_EQ(kinds.back(), SensitiveKind::face);
    // Every raw value reads back as its own case.
    for (CursorStyle s : allCases<CursorStyle>())
        EXPECT_EQ(fromRawValue<CursorStyle>(rawValue(s)), s);
    for (BlurStyle s : allCases<BlurStyle>())
        EXPECT_EQ(fromRawValue<BlurStyle>(rawValue(s)), s);
}
