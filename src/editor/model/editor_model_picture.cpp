// Edits on the preview picture: zooms, blur boxes and texts added at the
// playhead and selected, the zoom's focus picked by a click, blur boxes drawn
// and moved by drags, and the background picture chosen.

#include "editor/model/editor_model.h"

#include "editor/model/editor_services.h"
#include "media/auto_zoom.h"

#include <QDir>
#include <QImageReader>

#include <algorithm>
#include <cmath>

namespace quorbel {

namespace {

// Where the system keeps its desktop pictures, when it has any.
constexpr const char* kDesktopPictures = "/usr/share/backgrounds";
// A drawn blur box is more than this part of the screen in each direction.
constexpr double kSmallestBlur = 0.005;

template <typename List>
auto findId(List& list, const std::optional<QUuid>& id)
{
    return id ? std::find_if(list.begin(), list.end(), [&](const auto& item) { return item.id == *id; }) : list.end();
}

} // namespace

// ---- zooms

void EditorModel::addZoom()
{
    const double t = clock_->time();
    const double d = duration_;
    ZoomSegment zoom;
    zoom.id = QUuid::createUuid();
    zoom.start = std::min(t, std::max(d - 1, 0.0));
    zoom.end = std::min(zoom.start + 3, d);
    zoom.scale = 1.6;
    zoom.centerX = 0.5;
    zoom.centerY = 0.5;
    zoom.followCursor = true;
    // Centred on the click nearest in time, when one is near; the first of
    // equally near ones.
    const ClickEvent* nearest = nullptr;
    for (const ClickEvent& click : meta_.clicks)
        if (!nearest || std::abs(click.t - t) < std::abs(nearest->t - t))
            nearest = &click;
    if (nearest && std::abs(nearest->t - t) < 3) {
        zoom.centerX = nearest->x;
        zoom.centerY = nearest->y;
    }
    edit([&](EditSettings& s) { s.zooms.push_back(zoom); });
    edit([](EditSettings& s) {
        std::stable_sort(s.zooms.begin(), s.zooms.end(),
                         [](const ZoomSegment& a, const ZoomSegment& b) { return a.start < b.start; });
    });
    selectZoom(zoom.id);
}

void EditorModel::autoZoomFromClicks()
{
    std::vector<ZoomSegment> planned = AutoZoom::plan(meta_.clicks, meta_.cursor, meta_.typing, duration_);
    edit([&](EditSettings& s) { s.zooms = planned; });
    if (!planned.empty())
        selectZoom(planned.front().id);
    else if (selectedZoom())
        setSelectedZoom(std::nullopt); // the zoom it named is gone
}

void EditorModel::selectZoom(QUuid id)
{
    setSelectedZoom(id);
    addExpanded(QStringLiteral("zoom"));
}

bool EditorModel::pickingFocus() const
{
    return selectedZoom().has_value();
}

void EditorModel::pickFocus(QPointF click, QSizeF viewSize)
{
    const auto zoom = findId(settings().zooms, selectedZoom());
    if (zoom == settings().zooms.end())
        return;
    const auto mapping = previewMapping(viewSize);
    if (!mapping)
        return; // the frame shows no screen picture
    // The click in the frame's base pixels, y up: on the screen picture, its
    // far edges excluded.
    const RectD& S = mapping->screenRect;
    const double fx = (click.x() - mapping->offsetX) / mapping->scale;
    const double fy = mapping->outHeight - (click.y() - mapping->offsetY) / mapping->scale;
    if (!(S.x <= fx && fx < S.maxX() && S.y <= fy && fy < S.maxY()))
        return;
    const PointD point = mapping->toScreen(PointD {click.x(), click.y()});
    const QUuid id = zoom->id;
    edit([&](EditSettings& s) {
        const auto z = findId(s.zooms, id);
        z->centerX = std::clamp(point.x, 0.0, 1.0);
        z->centerY = std::clamp(point.y, 0.0, 1.0);
        z->followCursor = false;
    });
}

// ---- blur boxes

void EditorModel::addBlur()
{
    // From the picture on screen, so a box made while paused blurs it at once.
    const double t = shownPictureTime();
    const double d = duration_;
    BlurRegion box;
    box.id = QUuid::createUuid();
    box.start = std::min(t, std::max(d - 0.5, 0.0));
    box.end = d; // to the end of the take
    box.x = 0.35;
    box.y = 0.4;
    box.w = 0.3;
    box.h = 0.12;
    box.style = BlurStyle::blur;
    box.strength = 0.6;
    if (!settings().blurs.empty()) {
        box.style = settings().blurs.back().style;
        box.strength = settings().blurs.back().strength;
    }
    edit([&](EditSettings& s) { s.blurs.push_back(box); });
    selectBlur(box.id);
}

void EditorModel::selectBlur(QUuid id)
{
    setSelectedBlur(id);
    addExpanded(QStringLiteral("blur"));
    if (player_->rate() != 0)
        return;
    const auto box = findId(settings().blurs, selectedBlur());
    if (box == settings().blurs.end())
        return;
    const double t = clock_->time();
    if (t < box->start || t > box->end)
        seek(box->start);
}

std::optional<QRectF> EditorModel::selectedBlurFrame(QSizeF viewSize)
{
    const auto box = findId(settings().blurs, selectedBlur());
    if (box == settings().blurs.end())
        return std::nullopt;
    const auto mapping = previewMapping(viewSize);
    if (!mapping)
        return std::nullopt;
    const PointD a = mapping->toView(PointD {box->x, box->y});
    const PointD b = mapping->toView(PointD {box->x + box->w, box->y + box->h});
    return QRectF(std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y));
}

void EditorModel::editBlur(const QUuid& id, double BlurRegion::*field, double value)
{
    edit([&](EditSettings& s) {
        const auto box = findId(s.blurs, id);
        if (box != s.blurs.end())
            (*box).*field = value;
    });
}

void EditorModel::drawBlur(QPointF from, QPointF to, QSizeF viewSize)
{
    const auto box = findId(settings().blurs, selectedBlur());
    if (box == settings().blurs.end())
        return;
    const auto mapping = previewMapping(viewSize);
    if (!mapping)
        return;
    const PointD a = mapping->toScreen(PointD {from.x(), from.y()});
    const PointD b = mapping->toScreen(PointD {to.x(), to.y()});
    const double x0 = std::clamp(std::min(a.x, b.x), 0.0, 1.0), x1 = std::clamp(std::max(a.x, b.x), 0.0, 1.0);
    const double y0 = std::clamp(std::min(a.y, b.y), 0.0, 1.0), y1 = std::clamp(std::max(a.y, b.y), 0.0, 1.0);
    if (!(x1 - x0 > kSmallestBlur && y1 - y0 > kSmallestBlur))
        return;
    const QUuid id = box->id;
    editBlur(id, &BlurRegion::x, x0);
    editBlur(id, &BlurRegion::y, y0);
    editBlur(id, &BlurRegion::w, x1 - x0);
    editBlur(id, &BlurRegion::h, y1 - y0);
}

void EditorModel::moveBlur(const BlurRegion& r, QPointF from, QPointF to, QSizeF viewSize)
{
    if (findId(settings().blurs, std::optional(r.id)) == settings().blurs.end())
        return;
    const auto mapping = previewMapping(viewSize);
    if (!mapping)
        return;
    const PointD a = mapping->toScreen(PointD {from.x(), from.y()});
    const PointD b = mapping->toScreen(PointD {to.x(), to.y()});
    // The box keeps its size and stays on the picture; one wider than the
    // picture is held at its left (top) edge.
    editBlur(r.id, &BlurRegion::x, std::max(0.0, std::min(r.x + b.x - a.x, 1 - r.w)));
    editBlur(r.id, &BlurRegion::y, std::max(0.0, std::min(r.y + b.y - a.y, 1 - r.h)));
}

// ---- texts

void EditorModel::addText()
{
    const double t = clock_->time();
    const double d = duration_;
    TextOverlay text;
    text.id = QUuid::createUuid();
    text.start = std::min(t, std::max(d - 1, 0.0));
    text.end = std::min(text.start + 3, d);
    text.text = "Your title here";
    text.x = 0.5;
    text.y = 0.12;
    text.fontSize = 64;
    text.color = RGBA {1, 1, 1, 1};
    text.bold = true;
    text.italic = false;
    text.fontName = "System";
    text.style = TextStyle::darkPill;
    text.accent = RGBA {0.42, 0.63, 0.96, 1};
    text.entrance = TextAnimation::rise;
    edit([&](EditSettings& s) { s.texts.push_back(text); });
    selectText(text.id);
}

void EditorModel::selectText(QUuid id)
{
    setSelectedText(id);
    addExpanded(QStringLiteral("text"));
    if (player_->rate() != 0)
        return;
    const auto text = findId(settings().texts, selectedText());
    if (text == settings().texts.end())
        return;
    // The middle of the text, but never more than 1.4 s after its start.
    const double t = clock_->time();
    if (t < text->start + 0.3 || t > text->end - 0.3)
        seek(text->start + std::min((text->end - text->start) * 0.5, 1.4));
}

// ---- the background picture

void EditorModel::chooseBackgroundImage()
{
    desktop::OpenPanel panel;
    panel.typeName = QStringLiteral("Images");
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        panel.patterns.append(QStringLiteral("*.") + QString::fromLatin1(format));
    if (QDir(QString::fromLatin1(kDesktopPictures)).exists())
        panel.directory = QString::fromLatin1(kDesktopPictures);
    const auto& choose = editorServices().chooseOpenFile;
    const auto file = choose ? choose(panel) : std::nullopt;
    if (!file)
        return;
    // The picture stays where it is: the document keeps its full path.
    edit([&](EditSettings& s) { s.background.imagePath = file->string(); });
    edit([](EditSettings& s) { s.background.kind = BackgroundKind::image; });
}

} // namespace quorbel
