// Covers that follow sensitive text and faces through hand-made scans, and
// the stored forms of both scans.

#include "media/face_scanner.h"
#include "media/sensitive_matcher.h"
#include "model/recording.h"
#include "render/privacy_covers.h"
#include "scan_fixtures.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <tuple>

using namespace quorbel;
using namespace quorbel::test;
namespace fs = std::filesystem;

namespace {

PrivacySettings hiding(std::vector<std::string> phrases = {})
{
    PrivacySettings p;
    p.hideSensitive = true;
    p.phrases = std::move(phrases);
    return p;
}

std::vector<float> times(const PrivacyCover& c)
{
    std::vector<float> t;
    for (size_t i = 0; i < c.sampleCount(); ++i)
        t.push_back(c.frames[i * 5]);
    return t;
}

const TextScan::Line kMail = evenLine("mail jane@example.com", 0.1, 0.4);

// The cover's box where the export draws it at `t`.
CoverSample drawnAt(const PrivacyCover& c, double t)
{
    const auto at = coverRectAt(c, t);
    EXPECT_TRUE(at) << "no box at " << t;
    return at.value_or(CoverSample {});
}

} // namespace

TEST(TextCovers, AnItemSeenOnceIsWidenedToTheNeighbouringSamples)
{
    TextScan scan {1, 5, {sample(3.0, 0, {}), sample(4.0, 3.6, {kMail}), sample(4.2, 4.0, {}), sample(4.4, 4.2, {})}};
    const auto covers = SensitiveMatcher::covers(scan, hiding());
    ASSERT_EQ(covers.size(), 1u);
    const PrivacyCover& c = covers[0];
    EXPECT_EQ(c.key, "email:jane@example.com");
    EXPECT_EQ(c.id, "email:jane@example.com#0");
    EXPECT_EQ(c.kind, SensitiveKind::email);
    EXPECT_DOUBLE_EQ(c.start, 3.6);
    EXPECT_DOUBLE_EQ(c.end, 4.2);
    EXPECT_EQ(times(c), (std::vector<float> {3.6f, 4.0f, 4.2f}));
    EXPECT_EQ(c.frame(0)->x, c.frame(2)->x);
    EXPECT_EQ(c.frame(0)->y, c.frame(2)->y);
    // "mail " is 5 of 21 characters of a line at 0.1 … 0.6.
    EXPECT_NEAR(c.frame(1)->x, 0.1 + 0.5 * 5 / 21, 1e-6);
}

TEST(TextCovers, OneMissIsBridgedTwoEndTheCover)
{
    const auto s = [](double t, bool shown) { return sample(t, std::max(t - 0.2, 0.0), shown ? std::vector {kMail} : std::vector<TextScan::Line> {}); };
    // Missing once: one cover whose sightings skip the gap.
    TextScan once {1, 1.0, {s(0, true), s(0.2, true), s(0.4, false), s(0.6, true)}};
    auto covers = SensitiveMatcher::covers(once, hiding());
    ASSERT_EQ(covers.size(), 1u);
    EXPECT_EQ(times(covers[0]), (std::vector<float> {0, 0.2f, 0.6f, 1.0f}));
    EXPECT_DOUBLE_EQ(covers[0].end, 1.0); // last sighting in the last sample: the scan's duration

    // Missing twice: the first ends at its first miss; the item's return is a second cover.
    TextScan twice {1, 2.0, {s(0, true), s(0.2, true), s(0.4, false), s(0.6, false), s(0.8, true), s(1.0, false)}};
    covers = SensitiveMatcher::covers(twice, hiding());
    ASSERT_EQ(covers.size(), 2u);
    EXPECT_DOUBLE_EQ(covers[0].end, 0.4);
    EXPECT_EQ(covers[0].id, "email:jane@example.com#0");
    EXPECT_EQ(covers[1].id, "email:jane@example.com#1");
    EXPECT_NEAR(covers[1].start, 0.6, 1e-9);
    EXPECT_NEAR(covers[1].end, 1.0, 1e-9);
}

TEST(TextCovers, AValueBeingTypedIsOneCoverStartingWhereItsBeginningShowed)
{
    // The same left edge, growing: "jane@exam" (no address yet), then
    // "jane@example.co", then the final "jane@example.com".
    auto typed = [](const std::string& v) { return evenLine(v, 0.3, 0.5, 0.02 * double(v.size())); };
    TextScan scan {1, 3.0,
                   {sample(0.0, 0, {evenLine("an unrelated line", 0.1, 0.1)}), sample(1.0, 0.8, {typed("jane@exam")}),
                    sample(1.2, 1.0, {typed("jane@example.co")}), sample(1.4, 1.2, {typed("jane@example.com")})}};
    const auto covers = SensitiveMatcher::covers(scan, hiding());
    ASSERT_EQ(covers.size(), 1u);
    EXPECT_EQ(covers[0].key, "email:jane@example.com");
    EXPECT_EQ(covers[0].label, "j\u2022\u2022\u2022@example.com");
    EXPECT_DOUBLE_EQ(covers[0].start, 0.8); // looked back into the sample of "jane@exam"
    EXPECT_DOUBLE_EQ(covers[0].end, 3.0);
    // Typed between two samples: covered as far as the later one reaches.
    for (const auto& [t, right] : std::vector<std::pair<double, double>> {{1.1, 0.6}, {1.2, 0.6}, {1.3, 0.62}, {2.0, 0.62}}) {
        const CoverSample box = drawnAt(covers[0], t);
        EXPECT_NEAR(box.x, 0.3, 1e-5) << t;
        EXPECT_NEAR(box.x + box.w, right, 1e-5) << t;
    }
}

TEST(TextCovers, ABeginningTypedInsideAWordOrAcrossWordsIsCoveredToTheLinesEnd)
{
    // Characters 0.02 of the frame wide from x = 0.1; the item whole at 1.0 s,
    // a step after the line read `before`.
    auto typed = [](const std::string& v) { return evenLine(v, 0.1, 0.5, 0.02 * double(v.size())); };
    struct Case {
        const char* before;
        const char* whole;
        double start;
        int itemAt; // the item's first character in the line
    };
    for (const Case& c : {Case {"export KEY=AKIAIOSFODNN7EXAM", "export KEY=AKIAIOSFODNN7EXAMPLE", 0.4, 11},
                          Case {"call +1 415 55", "call +1 415 555 0167", 0.4, 5},
                          Case {"export KEY=AKI", "export KEY=AKIAIOSFODNN7EXAMPLE", 0.4, 11},
                          Case {"export KEY=AK", "export KEY=AKIAIOSFODNN7EXAMPLE", 0.8, 11}}) {
        SCOPED_TRACE(c.before);
        TextScan scan {1, 2.0, {sample(0.6, 0.4, {typed(c.before)}), sample(1.0, 0.8, {typed(c.whole)})}};
        const auto covers = SensitiveMatcher::covers(scan, hiding());
        ASSERT_EQ(covers.size(), 1u);
        EXPECT_DOUBLE_EQ(covers[0].start, c.start);
        if (c.start > 0.5)
            continue; // two characters tell too little to be looked back for
        const CoverSample box = drawnAt(covers[0], 0.6);
        EXPECT_NEAR(box.x, 0.1 + 0.02 * c.itemAt, 1e-5);
        EXPECT_NEAR(box.x + box.w, 0.1 + 0.02 * double(std::strlen(c.before)), 1e-5);
    }
}

TEST(TextCovers, TwoPlacesInOneSampleArePhrasesAreNeverLookedBackFor)
{
    const auto left = evenLine("from jane@example.com", 0.05, 0.2, 0.4);
    const auto right = evenLine("to jane@example.com", 0.55, 0.7, 0.4);
    TextScan scan {1, 1.0, {sample(0, 0, {left, right})}};
    auto covers = SensitiveMatcher::covers(scan, hiding());
    ASSERT_EQ(covers.size(), 2u);
    EXPECT_EQ(covers[0].id, "email:jane@example.com#0");
    EXPECT_EQ(covers[1].id, "email:jane@example.com#1");

    // A phrase that began to show earlier is not carried back.
    TextScan phrase {1, 1.0,
                     {sample(0, 0, {evenLine("Falcon", 0.1, 0.3)}), sample(0.5, 0.4, {evenLine("Falcon Heavy", 0.1, 0.3)})}};
    covers = SensitiveMatcher::covers(phrase, hiding({"falcon heavy"}));
    ASSERT_EQ(covers.size(), 1u);
    EXPECT_EQ(covers[0].kind, SensitiveKind::phrase);
    EXPECT_DOUBLE_EQ(covers[0].start, 0.4);
}

TEST(TextCovers, WidenedEndsFollowThePageMotion)
{
    // Two long lines scroll up 0.1 of the frame per 0.2 s; the address is
    // last seen in sample 1 and gone 0.1 s later.
    auto page = [](double shift, bool mail) {
        std::vector<TextScan::Line> lines {evenLine("Heading of the page", 0.1, 0.3 - shift),
                                           evenLine("Another long line here", 0.1, 0.4 - shift)};
        if (mail)
            lines.push_back(evenLine("mail jane@example.com", 0.1, 0.6 - shift));
        return lines;
    };
    TextScan scan {1, 2.0, {sample(0, 0, page(0, true)), sample(0.2, 0, page(0.1, true)),
                            sample(0.3, 0.2, page(0.15, false)), sample(0.5, 0.4, page(0.25, false))}};
    const auto motion = SensitiveMatcher::pageMotion(scan.samples);
    ASSERT_EQ(motion.size(), 4u);
    ASSERT_TRUE(motion[1]);
    EXPECT_NEAR(motion[1]->vy, -0.5, 1e-5);
    EXPECT_NEAR(motion[1]->vx, 0, 1e-6);
    EXPECT_FALSE(motion[3]);

    const auto covers = SensitiveMatcher::covers(scan, hiding());
    ASSERT_EQ(covers.size(), 1u);
    const auto& c = covers[0];
    EXPECT_NEAR(c.end, 0.3, 1e-6);
    const CoverSample seen = drawnAt(c, 0.2), gone = drawnAt(c, 0.3), between = drawnAt(c, 0.25);
    EXPECT_NEAR(gone.y, seen.y - 0.05, 1e-5);
    // Between the two, wherever the page was: over both places.
    EXPECT_LE(between.y, gone.y + 1e-6);
    EXPECT_GE(between.y + between.h, seen.y + seen.h - 1e-6);
}

TEST(TextCovers, PageMotionNeedsTwoUniqueLongLines)
{
    auto two = [](double y) {
        return std::vector {evenLine("first long line", 0.1, y), evenLine("second long line", 0.2, y + 0.1)};
    };
    auto lines = two(0.5);
    lines.push_back(evenLine("short", 0.1, 0.9)); // too short to count
    EXPECT_TRUE(SensitiveMatcher::pageMotion({sample(0, 0, lines), sample(0.5, 0, two(0.4))})[0]);
    // The same text twice in the first sample is ambiguous and skipped.
    auto doubled = two(0.5);
    doubled.push_back(evenLine("first long line", 0.1, 0.8));
    EXPECT_FALSE(SensitiveMatcher::pageMotion({sample(0, 0, doubled), sample(0.5, 0, two(0.4))})[0]);
    EXPECT_TRUE(SensitiveMatcher::pageMotion({}).empty());
    EXPECT_FALSE(SensitiveMatcher::pageMotion({sample(0, 0, two(0.5))})[0]);
    // Time standing still gives no motion.
    EXPECT_FALSE(SensitiveMatcher::pageMotion({sample(1, 0, two(0.5)), sample(1, 0, two(0.4))})[0]);
}

TEST(TextCovers, SortedByStartAndOnlyTheChosenKinds)
{
    // The card closes first (missing twice) but starts later than the address.
    const auto card = evenLine("4111 1111 1111 1111", 0.1, 0.8);
    TextScan scan {1, 3.0,
                   {sample(0, 0, {kMail}), sample(1, 0.5, {kMail, card}), sample(1.2, 1.0, {kMail}),
                    sample(1.4, 1.2, {kMail}), sample(1.6, 1.4, {kMail})}};
    auto covers = SensitiveMatcher::covers(scan, hiding());
    ASSERT_EQ(covers.size(), 2u);
    EXPECT_EQ(covers[0].kind, SensitiveKind::email);
    EXPECT_EQ(covers[1].kind, SensitiveKind::card);
    EXPECT_DOUBLE_EQ(covers[1].end, 1.2);

    PrivacySettings cardsOnly = hiding();
    cardsOnly.kinds = {SensitiveKind::card};
    covers = SensitiveMatcher::covers(scan, cardsOnly);
    ASSERT_EQ(covers.size(), 1u);
    EXPECT_EQ(covers[0].kind, SensitiveKind::card);
    EXPECT_TRUE(SensitiveMatcher::covers(TextScan {}, hiding()).empty());
}

TEST(FaceCovers, TrackingTable)
{
    struct Case {
        const char* what;
        std::vector<FaceScan::Sample> samples;
        std::vector<std::pair<double, double>> spans; // start, end per cover
        std::vector<size_t> entries;
    };
    const std::vector<float> face {0.4f, 0.4f, 0.1f, 0.1f, 0.9f};
    const std::vector<float> weak {0.4f, 0.4f, 0.1f, 0.1f, 0.69f};
    const std::vector<float> edge {0.4f, 0.4f, 0.1f, 0.1f, 0.7f};
    // Widths 0.10 and 0.07, heights 0.05, centres straight below each other.
    auto below = [](double gap) { return std::vector<float> {0.415f, float(0.4 + gap), 0.07f, 0.05f, 0.9f}; };
    const std::vector<float> wide {0.4f, 0.4f, 0.1f, 0.05f, 0.9f};
    // Overlapping the face by an intersection over union of about 0.02.
    const std::vector<float> graze {0.49f, 0.4f, 0.1f, 0.02f, 0.9f};
    const std::vector<Case> cases {
        {"single sighting below 0.7", {faceSample(1, 0.5, {weak}), faceSample(2, 1, {})}, {}, {}},
        {"single sighting at 0.7", {faceSample(1, 0.5, {edge}), faceSample(2, 1, {})}, {{0.5, 5}}, {1}},
        {"one miss is bridged",
         {faceSample(1, 0, {face}), faceSample(2, 1, {}), faceSample(3, 2, {face}), faceSample(4, 3, {face})},
         {{0, 5}},
         {3}},
        {"two misses end the track, a return starts another",
         {faceSample(1, 0, {face}), faceSample(2, 1, {}), faceSample(3, 2, {}), faceSample(4, 3.5, {face}),
          faceSample(4.5, 4, {face})},
         {{0, 2}, {3.5, 5}},
         {1, 2}},
        {"open at the end even when missing from the last sample",
         {faceSample(1, 0, {face}), faceSample(2, 1, {face}), faceSample(3, 2, {})},
         {{0, 5}},
         {2}},
        {"near boxes of like size continue", {faceSample(1, 0, {wide}), faceSample(2, 1, {below(0.08)})}, {{0, 5}}, {2}},
        {"farther apart they do not",
         {faceSample(1, 0, {wide}), faceSample(2, 1, {below(0.11)})},
         {{0, 5}, {1, 5}},
         {1, 1}},
        {"a slight overlap continues", {faceSample(1, 0, {face}), faceSample(2, 1, {graze})}, {{0, 5}}, {2}},
        {"starts at the prev of its first sample", {faceSample(3.6, 3.2, {face}), faceSample(3.8, 3.6, {face})}, {{3.2, 5}}, {2}},
        // A picture read again only for the largest gap is the picture before.
        {"missed in unchanged pictures: held, no miss",
         {faceSample(0, 0, {face}), faceSample(1, 0.9, {}, true), faceSample(2, 1.9, {}, true),
          faceSample(3, 2.9, {face}, true)},
         {{0, 5}},
         {4}},
        {"first found in an unchanged picture: there since the picture showed",
         {faceSample(0, 0, {}), faceSample(1, 0.9, {}, true), faceSample(2, 1.9, {face}, true), faceSample(2.5, 2.4, {face})},
         {{0, 5}},
         {4}},
        {"a weak face held over unchanged pictures is still seen once",
         {faceSample(1, 0.5, {weak}), faceSample(2, 1.9, {}, true), faceSample(3, 2.9, {}, true)},
         {},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto covers = FaceTracker::covers(FaceScan {1, 5, c.samples});
        ASSERT_EQ(covers.size(), c.spans.size());
        for (size_t i = 0; i < covers.size(); ++i) {
            EXPECT_NEAR(covers[i].start, c.spans[i].first, 1e-9);
            EXPECT_NEAR(covers[i].end, c.spans[i].second, 1e-9);
            EXPECT_EQ(covers[i].sampleCount(), c.entries[i]);
        }
    }
}

TEST(FaceCovers, GrownBoxesNumbersAndFirstEntryTime)
{
    const std::vector<float> late {0.6f, 0.2f, 0.1f, 0.1f, 0.9f};
    const std::vector<float> early {0.1f, 0.5f, 0.2f, 0.2f, 0.9f};
    FaceScan scan {1, 5, {faceSample(1, 0.5, {early}), faceSample(3.6, 3.2, {early, late}), faceSample(3.8, 3.6, {early, late})}};
    const auto covers = FaceTracker::covers(scan);
    ASSERT_EQ(covers.size(), 2u);
    EXPECT_EQ(covers[0].id, "face-1");
    EXPECT_EQ(covers[0].key, "face:1");
    EXPECT_EQ(covers[0].label, "Face 1");
    EXPECT_EQ(covers[1].key, "face:2");
    EXPECT_DOUBLE_EQ(covers[1].start, 3.2);
    const auto f = covers[1].frame(0);
    ASSERT_TRUE(f);
    EXPECT_NEAR(f->t, 3.6, 1e-6);
    EXPECT_NEAR(f->w, 0.155, 1e-6);
    EXPECT_NEAR(f->h, 0.175, 1e-6);
    EXPECT_NEAR(f->x, 0.65 - 0.0775, 1e-6);
    EXPECT_NEAR(f->y, 0.25 - 0.56 * 0.175, 1e-6);
    EXPECT_EQ(covers[0].kind, SensitiveKind::face);
}

TEST(FaceCovers, SampleFacesReadWholeGroupsOfFive)
{
    EXPECT_EQ((FaceScan::Sample {0, 0, {0.1f, 0.2f, 0.3f, 0.4f, 0.9f, 1, 2}}).faces().size(), 1u);
    EXPECT_TRUE((FaceScan::Sample {0, 0, {0.1f, 0.2f, 0.3f, 0.4f}}).faces().empty());
}

TEST(ScanFiles, RoundTripStrictKeysAndFloatRange)
{
    TextScan text {1, 12.5, {sample(0, 0, {evenLine("hello there")}), sample(0.4, 0.2, {}), sample(2.4, 2.2, {}, true)}};
    const std::string written = json::dump(encodeJson(text));
    EXPECT_EQ(written.find("\"same\""), written.rfind("\"same\"")) << "only where true: " << written;
    auto back = decodeTextScan(written);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, text);
    FaceScan faces {1, 3, {faceSample(0, 0, {{0.1f, 0.2f, 0.3f, 0.4f, 0.5f}}), faceSample(0.1, 0, {}, true)}};
    auto faceBack = decodeFaceScan(json::dump(encodeJson(faces)));
    ASSERT_TRUE(faceBack);
    EXPECT_EQ(*faceBack, faces);

    for (const char* bad : {
             R"({"duration":1,"samples":[]})",
             R"({"version":1,"duration":1,"samples":[{"t":0,"prev":0,"lines":[{"s":"a","b":[0,0,1,1]}]}]})",
             R"({"version":1,"duration":1,"samples":[{"t":0,"prev":0,"lines":[{"s":"a","b":[0,0,1e39,1],"w":[]}]}]})",
             R"({"version":"1","duration":1,"samples":[]})",
             "not json",
         }) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(decodeTextScan(bad));
    }
    EXPECT_FALSE(decodeFaceScan(R"({"version":1,"duration":1,"samples":[{"t":0,"prev":0,"f":[0,0,1,1,1e39]}]})"));
    EXPECT_FALSE(decodeFaceScan(R"({"version":1,"duration":1,"samples":[{"t":0,"f":[]}]})"));
    EXPECT_FALSE(decodeFaceScan(R"({"version":1,"duration":1,"samples":[{"t":0,"prev":0,"f":[],"same":1}]})"));
    // A file of an earlier version has no "same": not the same picture.
    const auto older = decodeTextScan(R"({"version":1,"duration":1,"samples":[{"t":0,"prev":0,"lines":[]}]})");
    ASSERT_TRUE(older);
    EXPECT_FALSE(older->samples[0].same);
    // Other keys are ignored; version 2 still decodes (the editor decides).
    auto v2 = decodeTextScan(R"({"version":2,"duration":1,"samples":[],"extra":true})");
    ASSERT_TRUE(v2);
    EXPECT_EQ(v2->version, 2);
}

TEST(ScanFiles, SaveWritesTheFolderAndIgnoresAMissingOne)
{
    QTemporaryDir dir;
    const Recording take {fs::path(dir.path().toStdString())};
    TextScan text {1, 2, {sample(0, 0, {evenLine("abc def")})}};
    FaceScan faces {1, 2, {faceSample(0, 0, {})}};
    text.save(take);
    faces.save(take);
    EXPECT_EQ(TextScan::read(take.folder), text);
    EXPECT_EQ(FaceScan::read(take.folder), faces);
    const Recording gone {take.folder / "no such folder"};
    text.save(gone); // nothing happens, nothing is thrown
    faces.save(gone);
    EXPECT_FALSE(fs::exists(gone.folder));
}

TEST(TextCovers, PlannerTable)
{
    // A page of two long lines (for its motion) and an address at `mailY`,
    // all `shift` higher; the address left out when the recogniser missed it.
    auto page = [](double shift, std::optional<double> mailY = 0.6, const char* mail = "mail jane@example.com") {
        std::vector<TextScan::Line> lines {evenLine("Heading of the page", 0.1, 0.3 - shift),
                                           evenLine("Another long line here", 0.1, 0.4 - shift)};
        // Characters 0.5 / 21 of the frame wide, as in the whole line.
        if (mailY)
            lines.push_back(evenLine(mail, 0.1, *mailY - shift, 0.5 * std::strlen(mail) / 21));
        return lines;
    };
    const auto missed = std::nullopt;
    struct Case {
        const char* what;
        std::vector<TextScan::Sample> samples;
        double start, end;
        // The cover's top edge where the export draws it, at times along it.
        std::vector<std::pair<float, float>> places;
    };
    const std::vector<Case> cases {
        {"an unchanged page missed at 0 s: covered from 0 s",
         {sample(0, 0, page(0, missed)), sample(2, 1.8, page(0), true), sample(4, 3.8, page(0), true)},
         0, 5, {{0, 0.6f}, {2, 0.6f}}},
        {"an unchanged page missed in the middle: held, not ended",
         {sample(0, 0, page(0)), sample(2, 1.8, page(0, missed), true), sample(4, 3.8, page(0, missed), true),
          sample(6, 5.8, page(0), true)},
         0, 5, {{0, 0.6f}, {2, 0.6f}, {4, 0.6f}}},
        // Read at 0 s, missed at 2 s, read at 3.2 s after a scroll that began at 3 s.
        {"a scroll between two sightings: still until the page moved",
         {sample(0, 0, page(0)), sample(2, 1.8, page(0, missed), true), sample(3.2, 3.0, page(0.1)),
          sample(3.4, 3.2, page(0.1))},
         0, 5, {{0, 0.6f}, {2, 0.6f}, {2.5f, 0.6f}, {3, 0.6f}, {3.1f, 0.5f}, {3.2f, 0.5f}, {3.4f, 0.5f}, {5, 0.5f}}},
        // 0.028 of the frame per 0.2 s step; the address's beginning showed a step before.
        {"looked back for along the page's motion",
         {sample(0, 0, {}), sample(0.2, 0.1, page(0, 0.6, "mail jane@exa")), sample(0.4, 0.3, page(0.028)),
          sample(0.6, 0.5, page(0.056))},
         0.1, 5, {{0.2f, 0.6f}, {0.4f, 0.572f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto covers = SensitiveMatcher::covers(TextScan {1, 5, c.samples}, hiding());
        ASSERT_EQ(covers.size(), 1u);
        EXPECT_NEAR(covers[0].start, c.start, 1e-6);
        EXPECT_NEAR(covers[0].end, c.end, 1e-6);
        for (const auto& [t, y] : c.places)
            EXPECT_NEAR(drawnAt(covers[0], t).y, y, 1e-5) << "at " << t;
    }
}

TEST(TextCovers, AKeySplitByASpaceIsOneItemCoveredToItsEnd)
{
    const auto whole = evenLine("key sk_live_51HxY2eKq8Zt7vW3pLm9aB", 0.1, 0.5);
    const auto split = evenLine("key sk_live_51HxY2eKq8Zt7 vW3pLm9aB", 0.1, 0.5);
    const auto covers = SensitiveMatcher::covers(TextScan {1, 2, {sample(0, 0, {whole}), sample(1, 0.8, {split})}}, hiding());
    ASSERT_EQ(covers.size(), 1u);
    EXPECT_EQ(covers[0].key, "key:sk_live_51hxy2ekq8zt7vw3plm9ab");
    const CoverSample atSplit = drawnAt(covers[0], 1);
    EXPECT_NEAR(atSplit.x + atSplit.w, 0.6, 1e-5) << "to the end of the tail";
    // A word in small letters after a key is a word, not the key's rest.
    const auto hits = SensitiveMatcher::hits(evenLine("aws sk_live_51HxY2eKq8Zt7 here"), {SensitiveKind::key}, {});
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].text, "sk_live_51hxy2ekq8zt7");
}

TEST(TextCovers, ACoverHoldsStillWhileThePageIsKnownUnchanged)
{
    // The page stood still until 0.8 s and had jumped by 1.0 s: the cover
    // stays over the item until 0.8 s instead of sliding from 0 s on, and
    // spans both places while the page was moving.
    const auto before = evenLine("mail jane@example.com", 0.1, 0.6);
    const auto after = evenLine("mail jane@example.com", 0.1, 0.3);
    TextScan scan {1, 2.0, {sample(0, 0, {before}), sample(1.0, 0.8, {after}), sample(1.2, 1.0, {after})}};
    const auto covers = SensitiveMatcher::covers(scan, hiding());
    ASSERT_EQ(covers.size(), 1u);
    for (const auto& [t, top, bottom] : std::vector<std::tuple<double, double, double>> {
             {0.4, 0.6, 0.63}, {0.8, 0.6, 0.63}, {0.81, 0.3, 0.63}, {0.99, 0.3, 0.63}, {1.0, 0.3, 0.33}, {1.5, 0.3, 0.33}}) {
        const CoverSample box = drawnAt(covers[0], t);
        EXPECT_NEAR(box.y, top, 1e-5) << t;
        EXPECT_NEAR(box.y + box.h, bottom, 1e-5) << t;
    }
}
