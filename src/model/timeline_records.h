#pragma once
// Small records marking stretches of a take on the source timeline: cuts,
// camera spotlights, layout sections and zooms.

#include "model/json_support.h"
#include "model/raw_enum.h"
#include "model/recording_meta.h"

#include <QUuid>
#include <optional>
#include <vector>

namespace quorbel {

// One removed stretch: [start, end) of the source is left out.
struct CutRange {
    QUuid id = QUuid::createUuid();
    double start = 0;
    double end = 0;
    bool operator==(const CutRange&) const = default;
};

// A spotlight, during which the camera bubble grows.
struct CameraMoment {
    QUuid id = QUuid::createUuid();
    double start = 0;
    double end = 0;
    bool operator==(const CameraMoment&) const = default;
};

enum class SectionKind { cameraOnly, split, screenOnly };

template <>
struct RawEnum<SectionKind> {
    static constexpr bool listed = true;
    static constexpr std::pair<SectionKind, std::string_view> table[] = {
        {SectionKind::cameraOnly, "cameraOnly"},
        {SectionKind::split, "split"},
        {SectionKind::screenOnly, "screenOnly"},
    };
};

// A stretch with a layout of its own.
struct LayoutSection {
    QUuid id = QUuid::createUuid();
    double start = 0;
    double end = 0;
    SectionKind kind = SectionKind::split;
    bool isAuto = false; // stored as "auto": made by the layout planner
    bool operator==(const LayoutSection&) const = default;
};

struct ZoomSegment {
    QUuid id = QUuid::createUuid();
    double start = 0;
    double end = 0;
    double scale = 2.0;
    double centerX = 0.5; // fraction of the screen picture's width from the left
    double centerY = 0.5; // fraction of its height from the top
    bool followCursor = true;
    std::optional<std::vector<CursorSample>> path; // focus path; never stored
    bool operator==(const ZoomSegment&) const = default;
};

// Every key written; decoders strict except where a key has a reading default
// (a section's "id" and "auto", a zoom's "id", "scale", centre and "followCursor").
Json encodeJson(const CutRange& c);
Json encodeJson(const CameraMoment& m);
Json encodeJson(const LayoutSection& s);
Json encodeJson(const ZoomSegment& z);
std::optional<CutRange> decodeCutRange(const Json& j);
std::optional<CameraMoment> decodeCameraMoment(const Json& j);
std::optional<LayoutSection> decodeLayoutSection(const Json& j);
std::optional<ZoomSegment> decodeZoomSegment(const Json& j);

} // namespace quorbel
