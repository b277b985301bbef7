// The automatic spotlight planner on hand-made take records.

#include "editor/model/editor_model.h"

#include <gtest/gtest.h>

#include <string>

using namespace quorbel;

namespace {

// Pointer samples every 0.1 s over the take, at (0.5, 0.5) except where
// `moved` says otherwise.
template <typename Moved>
std::vector<CursorSample> pointer(double duration, Moved moved)
{
    std::vector<CursorSample> out;
    for (int i = 0; i * 0.1 <= duration + 1e-9; ++i) {
        const double t = i * 0.1;
        out.push_back({t, moved(t), 0.5});
    }
    return out;
}

std::vector<CursorSample> still(double duration)
{
    return pointer(duration, [](double) { return 0.5; });
}

RecordingMeta take(std::vector<CursorSample> cursor, std::vector<double> clicks = {}, std::vector<double> keys = {})
{
    RecordingMeta meta;
    meta.cursor = std::move(cursor);
    for (double t : clicks)
        meta.clicks.push_back({t, 0.5, 0.5});
    for (double t : keys)
        meta.keys.push_back({t, "⌘S"});
    return meta;
}

ZoomSegment zoom(double start, double end)
{
    ZoomSegment z;
    z.start = start;
    z.end = end;
    return z;
}

Transcript words(std::vector<std::pair<double, double>> times)
{
    Transcript t;
    int id = 0;
    for (const auto& [s, e] : times)
        t.words.push_back({id++, "word", s, e});
    return t;
}

} // namespace

TEST(SpotlightPlanner, PlacesSpotlightsWhereTheTakeIsQuietOnScreen)
{
    struct Case {
        std::string name;
        RecordingMeta meta;
        std::optional<Transcript> transcript;
        std::vector<ZoomSegment> zooms;
        double duration;
        std::vector<std::pair<double, double>> expected;
    };
    const Case cases[] = {
        {"no pointer samples, even with clicks and zooms", take({}, {4}), std::nullopt, {zoom(1, 2)}, 10, {}},
        {"no length", take(still(10)), std::nullopt, {}, 0, {}},
        {"a still 10 s take", take(still(10)), std::nullopt, {}, 10, {{0, 10}}},
        {"clicks at 4 and 6 s in 12 s", take(still(12), {4, 6}), std::nullopt, {}, 12, {{0, 3.7}, {6.4, 12}}},
        {"a key counts as a click", take(still(12), {4}, {6}), std::nullopt, {}, 12, {{0, 3.7}, {6.4, 12}}},
        {"a lone click at 5 s: the pieces merge", take(still(10), {5}), std::nullopt, {}, 10, {{0, 10}}},
        {"a first click at exactly 2 s", take(still(3.5), {2}), std::nullopt, {}, 3.5, {{0, 1.7}}},
        {"pointer moves at 4 and 6 s",
         take(pointer(12, [](double t) { return t < 3.95 ? 0.5 : t < 5.95 ? 0.6 : 0.7; })),
         std::nullopt,
         {},
         12,
         {{0, 4}, {6.4, 12}}},
        {"small pointer moves are no activity",
         take(pointer(12, [](double t) { return t < 3.95 ? 0.5 : 0.52; })),
         std::nullopt,
         {},
         12,
         {{0, 12}}},
        {"exactly half zoomed stays", take(still(10)), std::nullopt, {zoom(0, 5)}, 10, {{0, 10}}},
        {"more than half zoomed is dropped", take(still(10)), std::nullopt, {zoom(0, 5.1)}, 10, {{6, 10}}},
        {"fitted to the words", take(still(10)), words({{3, 3.5}, {4, 4.5}}), {}, 10, {{2.75, 4.85}}},
        {"too few words", take(still(10)), words({{3, 3.3}, {4, 4.4}}), {}, 10, {}},
        {"never beyond the pause", take(still(10)), words({{0.1, 1}, {9.5, 10}}), {}, 10, {{0, 10}}},
        {"a transcript without words changes nothing", take(still(10)), Transcript {}, {}, 10, {{0, 10}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto moments = EditorModel::spotlightMoments(c.meta, c.transcript, c.zooms, c.duration);
        ASSERT_EQ(moments.size(), c.expected.size());
        for (size_t i = 0; i < moments.size(); ++i) {
            EXPECT_NEAR(moments[i].start, c.expected[i].first, 1e-9);
            EXPECT_NEAR(moments[i].end, c.expected[i].second, 1e-9);
            if (i > 0) {
                EXPECT_GE(moments[i].start - moments[i - 1].end, 1.0);
            }
        }
    }
}
