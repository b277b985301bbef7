#include "editor/panels/labels.h"

namespace quorbel {

QString label(BackgroundKind v)
{
    switch (v) {
    case BackgroundKind::gradient: return QStringLiteral("Gradient");
    case BackgroundKind::solid: return QStringLiteral("Color");
    case BackgroundKind::image: return QStringLiteral("Image");
    }
    return {};
}

QString label(OutputAspect v)
{
    switch (v) {
    case OutputAspect::wide: return QStringLiteral("16:9");
    case OutputAspect::classic: return QStringLiteral("4:3");
    case OutputAspect::square: return QStringLiteral("1:1");
    case OutputAspect::vertical: return QStringLiteral("9:16");
    }
    return {};
}

QString label(ReelPlatform v)
{
    switch (v) {
    case ReelPlatform::off: return QStringLiteral("Off");
    case ReelPlatform::instagram: return QStringLiteral("Reels");
    case ReelPlatform::tiktok: return QStringLiteral("TikTok");
    case ReelPlatform::youtube: return QStringLiteral("Shorts");
    }
    return {};
}

QString label(CameraLayout v)
{
    switch (v) {
    case CameraLayout::bottomRight: return QStringLiteral("Bottom right");
    case CameraLayout::bottomLeft: return QStringLiteral("Bottom left");
    case CameraLayout::topRight: return QStringLiteral("Top right");
    case CameraLayout::topLeft: return QStringLiteral("Top left");
    case CameraLayout::sideBySide: return QStringLiteral("Side by side");
    case CameraLayout::cameraOnly: return QStringLiteral("Camera only");
    case CameraLayout::hidden: return QStringLiteral("Hidden");
    }
    return {};
}

QString label(CameraShape v)
{
    switch (v) {
    case CameraShape::circle: return QStringLiteral("Circle");
    case CameraShape::roundedRect: return QStringLiteral("Rounded");
    case CameraShape::squircle: return QStringLiteral("Squircle");
    }
    return {};
}

QString label(SectionKind v)
{
    switch (v) {
    case SectionKind::cameraOnly: return QStringLiteral("Camera only");
    case SectionKind::split: return QStringLiteral("Side by side");
    case SectionKind::screenOnly: return QStringLiteral("Screen only");
    }
    return {};
}

QString label(CursorStyle v)
{
    switch (v) {
    case CursorStyle::arrow: return QStringLiteral("Arrow");
    case CursorStyle::whiteArrow: return QStringLiteral("White arrow");
    case CursorStyle::dot: return QStringLiteral("Dot");
    case CursorStyle::ring: return QStringLiteral("Highlight");
    case CursorStyle::hidden: return QStringLiteral("Hidden");
    }
    return {};
}

QString label(ClickStyle v)
{
    switch (v) {
    case ClickStyle::none: return QStringLiteral("None");
    case ClickStyle::ripple: return QStringLiteral("Ripple");
    case ClickStyle::circle: return QStringLiteral("Circle");
    }
    return {};
}

QString label(ZoomStyle v)
{
    switch (v) {
    case ZoomStyle::camera: return QStringLiteral("Camera");
    case ZoomStyle::lens: return QStringLiteral("Lens");
    }
    return {};
}

QString label(TextStyle v)
{
    switch (v) {
    case TextStyle::darkPill: return QStringLiteral("Dark pill");
    case TextStyle::lightPill: return QStringLiteral("Light pill");
    case TextStyle::colorPill: return QStringLiteral("Color pill");
    case TextStyle::outline: return QStringLiteral("Outline");
    case TextStyle::highlight: return QStringLiteral("Marker");
    case TextStyle::plain: return QStringLiteral("Shadow only");
    }
    return {};
}

QString label(TextAnimation v)
{
    switch (v) {
    case TextAnimation::rise: return QStringLiteral("Rise");
    case TextAnimation::fade: return QStringLiteral("Fade");
    case TextAnimation::pop: return QStringLiteral("Pop");
    case TextAnimation::typewriter: return QStringLiteral("Typewriter");
    }
    return {};
}

QString label(BlurStyle v)
{
    switch (v) {
    case BlurStyle::blur: return QStringLiteral("Blur");
    case BlurStyle::pixelate: return QStringLiteral("Pixelate");
    case BlurStyle::solid: return QStringLiteral("Solid");
    }
    return {};
}

} // namespace quorbel
