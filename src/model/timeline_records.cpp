#include "model/timeline_records.h"

namespace quorbel {

namespace {

// The three keys every timed record starts with, all required.
bool readSpan(const Json& j, double& start, double& end)
{
    const auto s = json::readDouble(j, "start");
    const auto e = json::readDouble(j, "end");
    if (!s || !e)
        return false;
    start = *s;
    end = *e;
    return true;
}

Json idStartEnd(const QUuid& id, double start, double end)
{
    Json j = Json::object();
    j["id"] = json::uuidString(id);
    j["start"] = start;
    j["end"] = end;
    return j;
}

} // namespace

Json encodeJson(const CutRange& c)
{
    return idStartEnd(c.id, c.start, c.end);
}

Json encodeJson(const CameraMoment& m)
{
    return idStartEnd(m.id, m.start, m.end);
}

Json encodeJson(const LayoutSection& s)
{
    Json j = idStartEnd(s.id, s.start, s.end);
    j["kind"] = json::rawJson(s.kind);
    j["auto"] = s.isAuto;
    return j;
}

Json encodeJson(const ZoomSegment& z)
{
    Json j = idStartEnd(z.id, z.start, z.end);
    j["scale"] = z.scale;
    j["centerX"] = z.centerX;
    j["centerY"] = z.centerY;
    j["followCursor"] = z.followCursor;
    return j;
}

std::optional<CutRange> decodeCutRange(const Json& j)
{
    CutRange c;
    const auto id = json::readUuid(j, "id");
    if (!id || !readSpan(j, c.start, c.end))
        return std::nullopt;
    c.id = *id;
    return c;
}

std::optional<CameraMoment> decodeCameraMoment(const Json& j)
{
    CameraMoment m;
    const auto id = json::readUuid(j, "id");
    if (!id || !readSpan(j, m.start, m.end))
        return std::nullopt;
    m.id = *id;
    return m;
}

std::optional<LayoutSection> decodeLayoutSection(const Json& j)
{
    LayoutSection s;
    const auto kind = json::readRawEnum<SectionKind>(j, "kind");
    if (!kind || !readSpan(j, s.start, s.end))
        return std::nullopt;
    s.kind = *kind;
    s.id = json::readUuid(j, "id").value_or(s.id);
    s.isAuto = json::readBool(j, "auto").value_or(false);
    return s;
}

std::optional<ZoomSegment> decodeZoomSegment(const Json& j)
{
    ZoomSegment z;
    if (!readSpan(j, z.start, z.end))
        return std::nullopt;
    z.id = json::readUuid(j, "id").value_or(z.id);
    z.scale = json::readDouble(j, "scale").value_or(2.0);
    z.centerX = json::readDouble(j, "centerX").value_or(0.5);
    z.centerY = json::readDouble(j, "centerY").value_or(0.5);
    z.followCursor = json::readBool(j, "followCursor").value_or(true);
    return z;
}

} // namespace quorbel
