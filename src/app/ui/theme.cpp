#include "app/ui/theme.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPalette>
#include <QStyleFactory>

namespace quorbel::Theme {

namespace {

const QString& family(Design design)
{
    static const QString standard = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    static const QString fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    return design == Design::monospaced ? fixed : standard;
}

// A shade of white over the window background, for roles that must be opaque.
QColor over(const QColor& shade, const QColor& base)
{
    const float a = shade.alphaF();
    return QColor::fromRgbF(shade.redF() * a + base.redF() * (1 - a), shade.greenF() * a + base.greenF() * (1 - a),
                            shade.blueF() * a + base.blueF() * (1 - a));
}

} // namespace

QFont font(qreal pixels, QFont::Weight weight, Design design)
{
    QFont f(family(design));
    f.setPixelSize(qRound(pixels));
    f.setWeight(weight);
    if (design == Design::monospaced)
        f.setStyleHint(QFont::Monospace);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

const QFont& mono()
{
    static const QFont f = font(11, QFont::Medium, Design::monospaced);
    return f;
}

void apply(QApplication& app)
{
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QPalette p;
    const QColor solidText = over(text, bg);
    p.setColor(QPalette::Window, bg);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, panel);
    p.setColor(QPalette::AlternateBase, raised);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::PlaceholderText, faint);
    p.setColor(QPalette::Button, raised);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::ToolTipBase, raised);
    p.setColor(QPalette::ToolTipText, solidText);
    p.setColor(QPalette::Highlight, yellow);
    p.setColor(QPalette::HighlightedText, Qt::black);
    p.setColor(QPalette::Link, blue);
    p.setColor(QPalette::Light, over(stroke, raised));
    p.setColor(QPalette::Midlight, raised);
    p.setColor(QPalette::Mid, panel);
    p.setColor(QPalette::Dark, bg);
    p.setColor(QPalette::Shadow, Qt::black);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, faint);
    app.setPalette(p);
    app.setFont(font(13));
}

} // namespace quorbel::Theme
