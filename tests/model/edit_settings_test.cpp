// The edit document as stored in "edits.json": its exact bytes, the lenient
// per-key reading, and reading and writing the file.
#include "model/edit_settings.h"
#include "model/quorbel_error.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>

using namespace quorbel;
namespace fs = std::filesystem;

namespace {

// Checked by hand against the document's table: 34 keys minus the two absent
// optionals, every default, every nested record in its own key order.
const char* const kDefaultDocument =
    R"({"background":{"kind":"gradient","gradientID":"sunset","solid":{"r":0.12,"g":0.12,"b":0.14,"a":1.0},"blur":0.0},)"
    R"("aspect":"16:9","padding":0.07,"cornerRadius":0.02,"shadow":0.7,)"
    R"("camera":{"layout":"bottomRight","shape":"circle","size":0.26,"mirror":true,"border":true},)"
    R"("zooms":[],"texts":[],"trimStart":0.0,"cuts":[],"exportHeight":1080,"exportHEVC":false,)"
    R"("exportQuality":"balanced","zoomRamp":0.7,"motionBlur":0.5,"zoomStyle":"camera","lensSize":0.42,)"
    R"("cursor":{"style":"arrow","size":1.0,"smooth":true,"clickStyle":"ripple","clickColor":{"r":0.97,"g":0.8,"b":0.3,"a":1.0},"clickSize":1.0},)"
    R"("captions":[],)"
    R"("captionStyle":{"enabled":true,"fontName":"System","fontSize":46.0,"bold":true,"color":{"r":1.0,"g":1.0,"b":1.0,"a":1.0},)"
    R"("style":"darkPill","accent":{"r":0.42,"g":0.63,"b":0.96,"a":1.0},"y":0.86,"highlightWords":true,)"
    R"("highlightColor":{"r":0.97,"g":0.8,"b":0.3,"a":1.0}},)"
    R"("showKeys":true,"exportGIF":false,"blurs":[],"cameraMoments":[],"spotlightSize":0.5,"cameraShrinkOnZoom":true,)"
    R"("autoSpotlight":true,"sections":[],"autoLayout":false,"noiseReduction":false,"smartVertical":true,)"
    R"("privacy":{"hideSensitive":false,"kinds":["email","phone","card","key"],"phrases":[],"ignored":[],"style":"blur",)"
    R"("strength":0.7,"covers":[],"hideFaces":false,"faceCovers":[]}})";

QUuid uuid(int n)
{
    return QUuid(static_cast<uint>(n), 0x1234, 0x5678, 1, 2, 3, 4, 5, 6, 7, 8);
}

// A document in which every field and every record kind differs from the default.
EditSettings everything()
{
    EditSettings s;
    s.background = {BackgroundKind::image, "ocean", {0.1, 0.2, 0.3, 0.4}, "/home/me/Pictures/bg.png", 0.25};
    s.aspect = OutputAspect::vertical;
    s.padding = 0.1;
    s.cornerRadius = 0.05;
    s.shadow = 0.2;
    s.camera = {CameraLayout::sideBySide, CameraShape::squircle, 0.3, false, false};
    s.zooms = {{uuid(1), 1, 2, 1.5, 0.3, 0.6, false, std::nullopt}, {uuid(2), 3, 4, 2.5, 0.5, 0.5, true, std::nullopt}};
    TextOverlay t;
    t.id = uuid(3);
    t.start = 0.5;
    t.end = 2.75;
    t.text = "Ünïcode \"quoted\" title";
    t.x = 0.4;
    t.y = 0.6;
    t.fontSize = 80;
    t.color = {0, 0, 0, 1};
    t.bold = false;
    t.italic = true;
    t.fontName = "Serif";
    t.style = TextStyle::highlight;
    t.accent = {1, 0, 0, 1};
    t.entrance = TextAnimation::typewriter;
    s.texts = {t};
    s.trimStart = 1.5;
    s.trimEnd = 42.125;
    s.cuts = {{uuid(4), 10, 12}};
    s.exportHeight = 720;
    s.exportHEVC = true;
    s.exportQuality = ExportQuality::small;
    s.zoomRamp = 0.4;
    s.motionBlur = 0;
    s.zoomStyle = ZoomStyle::lens;
    s.lensSize = 0.3;
    s.cursor = {CursorStyle::ring, 1.5, false, ClickStyle::circle, {0, 1, 0, 1}, 2};
    s.captions = {{uuid(5), 1, 2, "Hi you", {{"Hi", 1, 1.4}, {"you", 1.4, 2}}}, {uuid(6), 3, 4, "Quiet", {}}};
    s.captionStyle = {false, "Mono", 30, false, {0.5, 0.5, 0.5, 1}, TextStyle::outline, {0, 0, 1, 1}, 0.5, false, {1, 0, 1, 1}};
    s.showKeys = false;
    s.exportGIF = true;
    s.blurs = {{uuid(7), 0, 5, 0.1, 0.2, 0.3, 0.4, BlurStyle::pixelate, 0.9}};
    s.cameraMoments = {{uuid(8), 6, 8}};
    s.spotlightSize = 0.8;
    s.cameraShrinkOnZoom = false;
    s.autoSpotlight = true; // with spotlights present: the stored flag, not the rule, decides
    s.sections = {{uuid(9), 0, 3, SectionKind::cameraOnly, true}, {uuid(10), 3, 6, SectionKind::split, false}};
    s.autoLayout = true;
    s.noiseReduction = true;
    s.smartVertical = false;
    s.music = MusicSettings {"theme.m4a", "Theme", 2, 30, 0.5, false, false};
    s.privacy.hideSensitive = true;
    s.privacy.kinds = {SensitiveKind::phrase, SensitiveKind::email};
    s.privacy.phrases = {"Project X"};
    s.privacy.ignored = {"k2"};
    s.privacy.style = BlurStyle::solid;
    s.privacy.strength = 1;
    s.privacy.covers = {{"c1", SensitiveKind::email, "k1", "me@example.com", 1, 2, {1.0f, 0.1f, 0.2f, 0.3f, 0.05f}},
                        {"c2", SensitiveKind::phrase, "k2", "Project X", 2, 3, {}}};
    s.privacy.hideFaces = true;
    s.privacy.faceCovers = {{"f1", SensitiveKind::face, "fk", "Face 1", 0, 9,
                             {0, 0.5f, 0.5f, 0.1f, 0.1f, 1.0f / 3.0f, 0.51f, 0.5f, 0.1f, 0.1f}}};
    return s;
}

std::string readBytes(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

using Status = EditDecodeResult::Status;

} // namespace

TEST(EditDocument, DefaultDocumentBytes)
{
    EXPECT_EQ(encode(EditSettings {}), kDefaultDocument);
    const EditDecodeResult r = decodeEditSettings(kDefaultDocument);
    EXPECT_EQ(r.status, Status::ok);
    EXPECT_EQ(r.settings, EditSettings {});

    const EditDecodeResult empty = decodeEditSettings("{}");
    EXPECT_EQ(empty.status, Status::ok);
    EXPECT_EQ(empty.settings, EditSettings {});
    EXPECT_TRUE(empty.settings.autoSpotlight);
}

TEST(EditDocument, EveryRecordKindRoundTrips)
{
    const EditSettings s = everything();
    const std::string bytes = encode(s);
    const EditDecodeResult r = decodeEditSettings(bytes);
    ASSERT_EQ(r.status, Status::ok);
    EXPECT_TRUE(r.fellBackKeys.empty());
    EXPECT_EQ(r.settings, s);
    EXPECT_EQ(encode(r.settings), bytes);

    const Json j = Json::parse(bytes);
    std::vector<std::string> keys;
    for (const auto& [k, v] : j.items())
        keys.push_back(k);
    EXPECT_EQ(keys.size(), 34u);
    EXPECT_EQ(keys[9], "trimEnd");
    EXPECT_EQ(keys[32], "music");
    EXPECT_EQ(j["exportHeight"].dump(), "720");
    EXPECT_EQ(j["privacy"]["faceCovers"][0]["frames"].dump(), "[0.0,0.5,0.5,0.1,0.1,0.33333334,0.51,0.5,0.1,0.1]");

    // Focus paths are the one thing not stored.
    EditSettings withPath = s;
    withPath.zooms[0].path = std::vector<CursorSample> {{1, 0.5, 0.5}, {2, 0.6, 0.4}};
    EXPECT_EQ(encode(withPath), bytes);
    EXPECT_EQ(decodeEditSettings(encode(withPath)).settings, s);
}

TEST(EditDocument, KeysFallBackAlone)
{
    struct Case {
        const char* name;
        const char* json;
        std::function<void(const EditSettings&)> check;
        std::vector<std::string> fellBack;
    };
    const std::string cut = R"({"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","start":1,"end":2})";
    const Case cases[] = {
        {"aspect ratio", R"({"aspect":"9:16"})", [](const EditSettings& s) { EXPECT_EQ(s.aspect, OutputAspect::vertical); }, {}},
        {"every aspect ratio", R"({"aspect":"4:3"})", [](const EditSettings& s) { EXPECT_EQ(s.aspect, OutputAspect::classic); }, {}},
        {"square", R"({"aspect":"1:1"})", [](const EditSettings& s) { EXPECT_EQ(s.aspect, OutputAspect::square); }, {}},
        {"aspect case name", R"({"aspect":"vertical","padding":0.2})",
         [](const EditSettings& s) {
             EXPECT_EQ(s.aspect, OutputAspect::wide);
             EXPECT_EQ(s.padding, 0.2);
         },
         {"aspect"}},
        {"aspect 21:9", R"({"aspect":"21:9"})", [](const EditSettings& s) { EXPECT_EQ(s.aspect, OutputAspect::wide); }, {"aspect"}},
        {"height with a fraction", R"({"exportHeight":720.5})", [](const EditSettings& s) { EXPECT_EQ(s.exportHeight, 1080); },
         {"exportHeight"}},
        {"whole height", R"({"exportHeight":720})", [](const EditSettings& s) { EXPECT_EQ(s.exportHeight, 720); }, {}},
        {"whole height written as float", R"({"exportHeight":2160.0})",
         [](const EditSettings& s) { EXPECT_EQ(s.exportHeight, 2160); }, {}},
        {"height as text", R"({"exportHeight":"720"})", [](const EditSettings& s) { EXPECT_EQ(s.exportHeight, 1080); },
         {"exportHeight"}},
        {"no coercion of Booleans", R"({"showKeys":0,"exportGIF":"true","exportHEVC":true})",
         [](const EditSettings& s) {
             EXPECT_TRUE(s.showKeys);
             EXPECT_FALSE(s.exportGIF);
             EXPECT_TRUE(s.exportHEVC);
         },
         {"showKeys", "exportGIF"}},
        {"null is missing", R"({"padding":null,"trimEnd":null,"music":null,"privacy":null})",
         [](const EditSettings& s) { EXPECT_EQ(s, EditSettings {}); }, {}},
        {"trim end", R"({"trimEnd":12.5})", [](const EditSettings& s) { EXPECT_EQ(s.trimEnd, 12.5); }, {}},
        {"unreadable trim end", R"({"trimEnd":"end"})", [](const EditSettings& s) { EXPECT_FALSE(s.trimEnd); }, {"trimEnd"}},
        {"one overlay without start empties texts",
         R"({"texts":[{"start":1,"end":2},{"end":4},{"start":5,"end":6}],"zooms":[{"start":1,"end":2}],"cuts":[)"
         R"({"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","start":1,"end":2}]})",
         [](const EditSettings& s) {
             EXPECT_TRUE(s.texts.empty());
             EXPECT_EQ(s.zooms.size(), 1u);
             EXPECT_EQ(s.cuts.size(), 1u);
         },
         {"texts"}},
        {"cut with text end empties cuts",
         R"({"cuts":[{"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","start":1,"end":"2"}],"trimStart":3})",
         [](const EditSettings& s) {
             EXPECT_TRUE(s.cuts.empty());
             EXPECT_EQ(s.trimStart, 3);
         },
         {"cuts"}},
        {"section with unknown kind empties sections", R"({"sections":[{"start":1,"end":2,"kind":"pip"}]})",
         [](const EditSettings& s) { EXPECT_TRUE(s.sections.empty()); }, {"sections"}},
        {"blur box without strength", R"({"blurs":[{"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","start":1,"end":2,)"
                                        R"("x":0,"y":0,"w":1,"h":1,"style":"solid"}]})",
         [](const EditSettings& s) { EXPECT_TRUE(s.blurs.empty()); }, {"blurs"}},
        {"music with title but no file", R"({"music":{"title":"Song"}})",
         [](const EditSettings& s) { EXPECT_FALSE(s.music); }, {"music"}},
        {"music leaving the take folder", R"({"music":{"file":"../other-take/voice.m4a"}})",
         [](const EditSettings& s) { EXPECT_FALSE(s.music); }, {"music"}},
        {"music with one damaged key", R"({"music":{"file":"a.m4a","volume":"loud","duck":false}})",
         [](const EditSettings& s) {
             ASSERT_TRUE(s.music);
             EXPECT_EQ(s.music->volume, 0.3);
             EXPECT_FALSE(s.music->duck);
         },
         {"music.volume"}},
        {"background without gradientID", R"({"background":{"kind":"solid","solid":{"r":0,"g":0,"b":0,"a":1},"blur":0},"shadow":0.1})",
         [](const EditSettings& s) {
             EXPECT_EQ(s.background, BackgroundSettings {});
             EXPECT_EQ(s.shadow, 0.1);
         },
         {"background"}},
        {"camera with unknown layout", R"({"camera":{"layout":"middle","shape":"circle","size":0.5,"mirror":false,"border":true}})",
         [](const EditSettings& s) { EXPECT_EQ(s.camera, CameraSettings {}); }, {"camera"}},
        {"caption word without end empties captions",
         R"({"captions":[{"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","start":1,"end":2,"text":"a b",)"
         R"("words":[{"text":"a","start":1,"end":1.5},{"text":"b","start":1.5}]}],)"
         R"("captionStyle":{"enabled":false,"fontName":"Serif","fontSize":20,"bold":false,"color":{"r":0,"g":0,"b":0,"a":1},)"
         R"("style":"plain","accent":{"r":0,"g":0,"b":0,"a":1},"y":0.5,"highlightWords":false,"highlightColor":{"r":0,"g":0,"b":0,"a":1}}})",
         [](const EditSettings& s) {
             EXPECT_TRUE(s.captions.empty());
             EXPECT_EQ(s.captionStyle.style, TextStyle::plain);
             EXPECT_EQ(s.captionStyle.fontName, "Serif");
         },
         {"captions"}},
        {"caption style lacking highlightColor",
         R"({"captionStyle":{"enabled":false,"fontName":"Serif","fontSize":20,"bold":false,"color":{"r":0,"g":0,"b":0,"a":1},)"
         R"("style":"plain","accent":{"r":0,"g":0,"b":0,"a":1},"y":0.5,"highlightWords":false}})",
         [](const EditSettings& s) { EXPECT_EQ(s.captionStyle, CaptionSettings {}); }, {"captionStyle"}},
        {"privacy kinds with address", R"({"privacy":{"kinds":["email","address"],"hideFaces":true,"strength":0.2}})",
         [](const EditSettings& s) {
             EXPECT_EQ(s.privacy.kinds, PrivacySettings::defaultKinds());
             EXPECT_TRUE(s.privacy.hideFaces);
             EXPECT_EQ(s.privacy.strength, 0.2);
         },
         {"privacy.kinds"}},
        {"privacy cover without label",
         R"({"privacy":{"hideSensitive":true,"phrases":["x"],"covers":[{"id":"a","kind":"email","key":"k","start":0,"end":1,"frames":[]}],)"
         R"("faceCovers":[{"id":"f","kind":"face","key":"fk","label":"Face","start":0,"end":1,"frames":[0,0,0,1,1]}]}})",
         [](const EditSettings& s) {
             EXPECT_TRUE(s.privacy.covers.empty());
             EXPECT_EQ(s.privacy.faceCovers.size(), 1u);
             EXPECT_TRUE(s.privacy.hideSensitive);
             EXPECT_EQ(s.privacy.phrases, std::vector<std::string> {"x"});
         },
         {"privacy.covers"}},
        {"privacy that is not an object", R"({"privacy":[true]})",
         [](const EditSettings& s) { EXPECT_EQ(s.privacy, PrivacySettings {}); }, {"privacy"}},
        {"overlay with a damaged key", R"({"texts":[{"start":1,"end":2},{"start":2,"end":5,"fontSize":"large","text":"Hi"}]})",
         [](const EditSettings& s) {
             ASSERT_EQ(s.texts.size(), 2u);
             EXPECT_EQ(s.texts[1].fontSize, 64);
             EXPECT_EQ(s.texts[1].text, "Hi");
         },
         {"texts.1.fontSize"}},
        {"unknown keys ignored", R"({"future":{"a":1},"padding":0.3})",
         [](const EditSettings& s) { EXPECT_EQ(s.padding, 0.3); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const EditDecodeResult r = decodeEditSettings(c.json);
        EXPECT_EQ(r.status, c.fellBack.empty() ? Status::ok : Status::fellBack);
        EXPECT_EQ(r.fellBackKeys, c.fellBack);
        c.check(r.settings);
    }
}

TEST(EditDocument, AutoSpotlightFollowsTheSpotlightsWhenUnreadable)
{
    const std::string moment = R"([{"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","start":1,"end":2}])";
    struct Case {
        std::string json;
        bool autoSpotlight;
    };
    const Case cases[] = {
        {R"({"cameraMoments":)" + moment + "}", false},
        {R"({"cameraMoments":)" + moment + R"(,"autoSpotlight":true})", true},
        {R"({"cameraMoments":)" + moment + R"(,"autoSpotlight":null})", false},
        {R"({"cameraMoments":)" + moment + R"(,"autoSpotlight":"yes"})", false},
        {R"({"cameraMoments":[]})", true},
        {R"({"cameraMoments":[],"autoSpotlight":false})", false},
        // A spotlight list that fails reads as empty before the rule is applied.
        {R"({"cameraMoments":[{"start":1,"end":2}]})", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decodeEditSettings(c.json).settings.autoSpotlight, c.autoSpotlight) << c.json;
}

TEST(EditDocument, WholeReadFailsOnlyForNonObjects)
{
    for (const char* bytes : {"[]", "[{}]", "null", "42", "\"{}\"", "", "{", "not json", "{\"padding\":1e400}",
                              "{\"padding\":0.1} trailing"}) {
        const EditDecodeResult r = decodeEditSettings(bytes);
        EXPECT_EQ(r.status, Status::notJson) << bytes;
        EXPECT_EQ(r.settings, EditSettings {}) << bytes;
    }
    // Absent optionals are left out when written, never null; unknown keys are not written back.
    const EditDecodeResult r = decodeEditSettings(R"({"trimEnd":null,"music":null,"future":{"x":1}})");
    EXPECT_EQ(encode(r.settings), kDefaultDocument);
}

TEST(EditDocument, NonFiniteNumbersAreNeverWritten)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<std::pair<const char*, std::function<void(EditSettings&)>>> cases = {
        {"padding", [&](EditSettings& s) { s.padding = nan; }},
        {"trim end", [&](EditSettings& s) { s.trimEnd = inf; }},
        {"nested colour", [&](EditSettings& s) { s.cursor.clickColor.a = nan; }},
        {"zoom", [&](EditSettings& s) { s.zooms[0].scale = -inf; }},
        {"music end", [&](EditSettings& s) { s.music->end = inf; }},
        {"cover track", [&](EditSettings& s) { s.privacy.covers[0].frames[2] = std::numeric_limits<float>::infinity(); }},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const fs::path folder = dir.path().toStdString();
    const EditSettings good = everything();
    writeEditSettings(folder, good);
    const std::string before = readBytes(folder / "edits.json");
    for (const auto& [name, spoil] : cases) {
        EditSettings s = good;
        spoil(s);
        EXPECT_THROW(encode(s), QuorbelError) << name;
        EXPECT_THROW(writeEditSettings(folder, s), QuorbelError) << name;
        EXPECT_EQ(readBytes(folder / "edits.json"), before) << name;
    }
    // A focus path is not stored, so its numbers do not matter.
    EditSettings withPath = good;
    withPath.zooms[0].path = std::vector<CursorSample> {{nan, nan, nan}};
    EXPECT_NO_THROW(encode(withPath));
}

TEST(EditDocument, TextThatIsNotUnicodeIsRefusedNotCorrupted)
{
    EditSettings s;
    s.background.imagePath = std::string("/home/me/\xff\xfe.png");
    EXPECT_THROW(encode(s), QuorbelError);
}

TEST(EditDocument, FileOnDisk)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const fs::path folder = dir.path().toStdString();

    const EditDecodeResult missing = readEditSettings(folder);
    EXPECT_EQ(missing.status, Status::missing);
    EXPECT_TRUE(missing.intact());
    EXPECT_EQ(missing.settings, EditSettings {});

    const EditSettings s = everything();
    writeEditSettings(folder, s);
    EXPECT_EQ(readBytes(folder / "edits.json"), encode(s));
    const EditDecodeResult back = readEditSettings(folder);
    EXPECT_EQ(back.status, Status::ok);
    EXPECT_EQ(back.settings, s);

    {
        std::ofstream(folder / "edits.json", std::ios::binary | std::ios::trunc) << "{\"padding\":";
    }
    const EditDecodeResult broken = readEditSettings(folder);
    EXPECT_EQ(broken.status, Status::notJson);
    EXPECT_FALSE(broken.intact());
    EXPECT_EQ(broken.settings, EditSettings {});

    const fs::path other = folder / "other";
    fs::create_directories(other / "edits.json");
    EXPECT_EQ(readEditSettings(other).status, Status::unreadable);

    EXPECT_THROW(writeEditSettings(folder / "no such folder", s), QuorbelError);
    EXPECT_FALSE(fs::exists(folder / "no such folder"));
}

TEST(EditDocument, VideoBitrate)
{
    struct Case {
        ExportQuality quality;
        bool hevc;
        std::int64_t bits;
    };
    const Case cases[] = {
        {ExportQuality::best, false, 7'962'624},     {ExportQuality::best, true, 4'976'640},
        {ExportQuality::balanced, false, 3'981'312}, {ExportQuality::balanced, true, 2'488'320},
        {ExportQuality::small, true, 995'328},       {ExportQuality::small, false, 1'592'524},
    };
    for (const Case& c : cases)
        EXPECT_EQ(videoBitrate(c.quality, 1920, 1080, 30, c.hevc), c.bits) << rawValue(c.quality) << c.hevc;
    EXPECT_EQ(videoBitrate(ExportQuality::best, std::nan(""), 1080, 30, false), 0);
    EXPECT_EQ(videoBitrate(ExportQuality::best, 1e300, 1e300, 30, false), 0); // infinite product
    EXPECT_EQ(videoBitrate(ExportQuality::best, 1e9, 1e9, 1e4, false), std::numeric_limits<std::int64_t>::max());
}

TEST(EditDocument, EnumerationsOfTheDocument)
{
    const auto aspects = allCases<OutputAspect>();
    const char* raw[] = {"16:9", "4:3", "1:1", "9:16"};
    ASSERT_EQ(aspects.size(), 4u);
    for (std::size_t i = 0; i < aspects.size(); ++i) {
        EXPECT_EQ(rawValue(aspects[i]), raw[i]);
        EXPECT_EQ(fromRawValue<OutputAspect>(raw[i]), aspects[i]);
    }
    EXPECT_FALSE(fromRawValue<OutputAspect>("wide"));
    EXPECT_EQ(rawValue(CaptureMode::area), "area");
    EXPECT_EQ(fromRawValue<CaptureMode>("window"), CaptureMode::window);
    EXPECT_EQ(allCases<ReelPlatform>().size(), 4u);
    EXPECT_EQ(rawValue(ReelPlatform::tiktok), "tiktok");
    EXPECT_EQ(allCases<ExportQuality>().front(), ExportQuality::best);
    EXPECT_EQ(allCases<ZoomStyle>().back(), ZoomStyle::lens);
}
