#include "app/ui/button_styles.h"
#include "app/ui/color_well.h"
#include "app/ui/flow_layout.h"
#include "app/ui/format_time.h"
#include "app/ui/switch_row.h"
#include "app/ui/symbols.h"
#include "app/ui/text_labels.h"
#include "app/ui/tool_icon.h"
#include "app/ui/value_slider.h"
#include "shell_fixture.h"

#include <QColorDialog>
#include <QPainter>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QVBoxLayout>
#include <cmath>
#include <limits>

using namespace quorbel;
using test::near;
using test::over;

TEST(FormatTime, Table)
{
    const double inf = std::numeric_limits<double>::infinity();
    const std::pair<double, const char*> cases[] = {
        {-3, "0:00.0"},     {0, "0:00.0"},       {0.96, "0:00.9"},  {59.99, "0:59.9"},
        {65.37, "1:05.3"},  {600, "10:00.0"},    {3725.5, "62:05.5"}, {std::nan(""), "0:00.0"},
        {-inf, "0:00.0"},   {inf, "∞"},          {1e300, "∞"},      {9.2e18, "153333333333333333:20.0"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(formatTime(seconds).toStdString(), text) << seconds;
}

TEST(FormatSeconds, Table)
{
    const double inf = std::numeric_limits<double>::infinity();
    const std::pair<double, const char*> cases[] = {
        {0, "0.0s"},        {12.34, "12.3s"},  {59.96, "60.0s"}, {60, "1:00"},     {75.9, "1:15"},
        {600, "10:00"},     {3725, "62:05"},   {std::nan(""), "0.0s"}, {-inf, "0.0s"}, {inf, "∞"},
        {1e300, "∞"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(formatSeconds(seconds).toStdString(), text) << seconds;
}

namespace {

// An item with an ideal size and nothing else.
class Box : public QWidget {
public:
    Box(int w, int h, QWidget* parent) : QWidget(parent), size_(w, h) {}
    QSize sizeHint() const override { return size_; }

private:
    QSize size_;
};

} // namespace

TEST(FlowLayout, MeasuresAndPlaces)
{
    struct Case {
        const char* what;
        std::vector<QSize> items;
        int width;
        std::vector<QPoint> placed;
        QSize measured;           // for the width
        QSize measuredUnproposed; // with no width proposed (lines broken at 300)
    };
    // Spacing 8 between items, 6 between lines.
    const std::vector<Case> cases = {
        {"three 100-wide items in 300", {{100, 20}, {100, 20}, {100, 20}}, 300, {{0, 0}, {108, 0}, {0, 26}},
         {300, 46}, {216, 46}},
        {"empty", {}, 300, {}, {300, 0}, {0, 0}},
        {"an item wider than the line", {{350, 20}, {50, 10}}, 300, {{0, 0}, {0, 26}}, {300, 36}, {358, 36}},
        {"a short item sits at the top of its line", {{100, 40}, {100, 20}}, 300, {{0, 0}, {108, 0}}, {300, 40},
         {216, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget host;
        auto* flow = new FlowLayout(8, 6, &host);
        std::vector<Box*> boxes;
        for (const QSize& s : c.items) {
            boxes.push_back(new Box(s.width(), s.height(), &host));
            flow->addWidget(boxes.back());
        }
        EXPECT_EQ(flow->measure(c.width), c.measured);
        EXPECT_EQ(flow->measure(std::nullopt), c.measuredUnproposed);
        EXPECT_EQ(flow->heightForWidth(c.width), c.measured.height());
        flow->setGeometry(QRect(10, 20, c.width, 500));
        for (size_t i = 0; i < boxes.size(); ++i) {
            EXPECT_EQ(boxes[i]->geometry().topLeft(), c.placed[i] + QPoint(10, 20)) << i;
            EXPECT_EQ(boxes[i]->size(), c.items[i]) << i;
        }
    }
}

namespace {

// Controls are grabbed on the window's own colour, as they are shown.
void fillWithWindowColour(QWidget& surface)
{
    QPalette p = surface.palette();
    p.setColor(QPalette::Window, Theme::bg);
    surface.setPalette(p);
    surface.setAutoFillBackground(true);
}

// A button on a window-coloured surface, grabbed together.
struct OnSurface {
    QWidget surface;
    StyledButton* button;
    explicit OnSurface(ButtonStyle style, const QString& title = QStringLiteral("Record"))
    {
        fillWithWindowColour(surface);
        surface.resize(300, 80);
        button = new StyledButton(title, std::move(style), &surface);
        button->move(20, 20);
        button->resize(button->sizeHint());
    }
    QColor at(QPoint p) { return test::pixel(surface, button->pos() + p); }
};

} // namespace

TEST(ButtonStyles, PressedLooks)
{
    {
        OnSurface pill(PillButtonStyle{Theme::red, Qt::white});
        const QPoint inFill(6, pill.button->height() / 2); // inside the capsule, before the label
        EXPECT_TRUE(near(pill.at(inFill), Theme::red)) << pill.at(inFill);
        pill.button->setDown(true);
        QColor dimmedRed = Theme::red;
        dimmedRed.setAlphaF(0.75f);
        EXPECT_TRUE(near(pill.at(inFill), over(dimmedRed, Theme::bg))) << pill.at(inFill);
        pill.surface.grab().save(QString::fromStdString((test::screenshotDir("home") / "pill-pressed.png").string()));
        pill.button->setDown(false);
        EXPECT_TRUE(near(pill.at(inFill), Theme::red));
    }
    {
        OnSurface chip(ChipButtonStyle{});
        const QPoint inFill(chip.button->width() / 2, 3), onOutline(chip.button->width() / 2, 0);
        EXPECT_TRUE(near(chip.at(inFill), Theme::panel)) << chip.at(inFill);
        const QColor restOutline = chip.at(onOutline);
        EXPECT_TRUE(near(restOutline, over(Theme::stroke, Theme::panel), 4)) << restOutline;
        chip.button->setDown(true);
        EXPECT_TRUE(near(chip.at(inFill), Theme::raised)) << chip.at(inFill);
        EXPECT_TRUE(near(chip.at(onOutline), over(Theme::stroke, Theme::raised), 4)) << chip.at(onOutline);
        chip.surface.grab().save(QString::fromStdString((test::screenshotDir("home") / "chip-pressed.png").string()));
    }
}

TEST(ButtonStyles, WholeShapeTakesClicks)
{
    for (const ButtonStyle& style : {ButtonStyle(PillButtonStyle{Theme::red, Qt::white}), ButtonStyle(ChipButtonStyle{})}) {
        OnSurface on(style, QStringLiteral("A"));
        on.button->resize(120, on.button->sizeHint().height());
        int clicks = 0;
        QObject::connect(on.button, &QAbstractButton::clicked, [&] { ++clicks; });
        // Far from the centred label, still inside the shape.
        QTest::mouseClick(on.button, Qt::LeftButton, {}, QPoint(12, on.button->height() / 2));
        EXPECT_EQ(clicks, 1);
        // The rectangle's corner lies outside the rounded shape (QTest reads
        // (0, 0) as "the middle").
        QTest::mouseClick(on.button, Qt::LeftButton, {}, QPoint(1, 1));
        EXPECT_EQ(clicks, 1);
    }
}

TEST(ButtonStyles, SidebarButtonTakesTheColumnWidth)
{
    for (const QString& title : {QStringLiteral("Go"), QStringLiteral("A much longer title than that")}) {
        QWidget column;
        column.setFixedWidth(270);
        auto* layout = new QVBoxLayout(&column);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* button = new StyledButton(title, SidebarButtonStyle{}, &column);
        layout->addWidget(button);
        column.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(button->width(), 270) << title.toStdString();
        EXPECT_TRUE(near(test::pixel(*button, QPoint(4, button->height() / 2)), Theme::raised));
    }
}

TEST(SmallControls, Looks)
{
    // Selection wins over dimming: black symbol on the accent plate.
    ToolIcon icon(QStringLiteral("xmark"), QStringLiteral("Close"), nullptr);
    EXPECT_EQ(icon.size(), QSize(36, 32));
    EXPECT_EQ(icon.toolTip(), QStringLiteral("Close"));
    icon.setSelected(true);
    icon.setDimmed(true);
    QImage picture = icon.grab().toImage();
    EXPECT_TRUE(near(picture.pixelColor(4, 16), Theme::yellow)) << picture.pixelColor(4, 16);
    EXPECT_TRUE(near(picture.pixelColor(18, 16), Qt::black, 40)) << picture.pixelColor(18, 16); // the middle of the cross
    icon.setSelected(false);
    picture = icon.grab().toImage();
    const QColor ground = picture.pixelColor(0, 0); // the window's own background
    EXPECT_EQ(picture.pixelColor(4, 16), ground);
    EXPECT_TRUE(near(picture.pixelColor(18, 16), over(QColor::fromRgbF(1, 1, 1, 0.45f), ground), 30))
        << picture.pixelColor(18, 16);
    icon.setDimmed(false);
    EXPECT_TRUE(near(icon.grab().toImage().pixelColor(18, 16), over(QColor::fromRgbF(1, 1, 1, 0.9f), ground), 30));

    struct SliderCase {
        double value;
        const char* text;
    };
    ValueSlider slider(QStringLiteral("Size"), 0, 1);
    for (const SliderCase& c : {SliderCase{1, "100%"}, SliderCase{0.5, "50%"}, SliderCase{0.333, "33%"}}) {
        slider.setValue(c.value);
        EXPECT_EQ(slider.valueText().toStdString(), c.text);
        EXPECT_EQ(slider.findChildren<QLabel*>().last()->text().toStdString(), c.text);
    }

    SmallHeading heading(QStringLiteral("Camera"));
    EXPECT_EQ(heading.text(), QStringLiteral("CAMERA"));
    HintText hint(QStringLiteral("<b>bold</b>"));
    EXPECT_EQ(hint.textFormat(), Qt::PlainText);
}

// Every symbol the views name draws, in the colour asked for; the resources
// travel with the static library.
TEST(Symbols, EveryNameDrawsTinted)
{
    const QString names[] = {"bubble.left.and.exclamationmark.bubble.right", "exclamationmark.triangle.fill",
                             "film.stack", "folder", "trash", "xmark", "menubar.dock.rectangle", "macwindow",
                             "rectangle.dashed", "video.fill", "video.slash.fill", "mic.fill", "mic.slash.fill",
                             "text.alignleft", "ellipsis", "pause.fill", "play.fill", "minus"};
    QImage sheet(96 * static_cast<int>(std::size(names)), 96, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(Theme::bg);
    QPainter painter(&sheet);
    int x = 0;
    for (const QString& name : names) {
        const QPixmap pm = symbolPixmap(name, 64, Theme::yellow);
        ASSERT_FALSE(pm.isNull()) << name.toStdString();
        const QImage image = pm.toImage();
        int inked = 0;
        for (int py = 0; py < image.height(); ++py)
            for (int px = 0; px < image.width(); ++px) {
                const QColor c = image.pixelColor(px, py);
                if (c.alpha() == 255) {
                    ++inked;
                    EXPECT_TRUE(near(c, Theme::yellow, 2)) << name.toStdString();
                }
            }
        EXPECT_GT(inked, 64) << name.toStdString();
        painter.drawPixmap(x + 16, 16, pm);
        x += 96;
    }
    EXPECT_TRUE(symbolPixmap("no.such.symbol", 16, Qt::white).isNull());
    const QPixmap icon = applicationIconPixmap(80);
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.toImage().pixelColor(40, 40).alpha(), 255);
    EXPECT_EQ(icon.toImage().pixelColor(0, 0).alpha(), 0); // a rounded tile
    painter.drawPixmap(x + 8, 8, icon);
    painter.end();
    sheet.save(QString::fromStdString((test::screenshotDir("home") / "symbols.png").string()));
}

TEST(ValueSlider, OnlyThePersonsMovesReportMoved)
{
    QWidget window;
    window.resize(240, 60);
    auto* slider = new ValueSlider(QStringLiteral("Size"), 0, 2, &ValueSlider::percent, &window);
    slider->setGeometry(10, 10, 220, slider->sizeHint().height());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QSlider* track = slider->findChild<QSlider*>();
    ASSERT_NE(track, nullptr);
    std::vector<double> moved, changed;
    QObject::connect(slider, &ValueSlider::moved, [&](double v) { moved.push_back(v); });
    QObject::connect(slider, &ValueSlider::valueChanged, [&](double v) { changed.push_back(v); });

    slider->setValue(0.5);
    EXPECT_TRUE(moved.empty());
    EXPECT_EQ(changed, std::vector<double>{0.5});

    const int mid = track->height() / 2;
    const auto handleX = [&] {
        // A drag starts only from a press on the handle, wherever the style
        // draws it.
        QStyleOptionSlider option;
        option.initFrom(track);
        option.orientation = Qt::Horizontal;
        option.minimum = track->minimum();
        option.maximum = track->maximum();
        option.sliderPosition = option.sliderValue = track->value();
        return track->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, track).center().x();
    };
    // Each from where the one before left the slider.
    struct Case {
        const char* what;
        std::function<void()> act;
        double expected;
        double tolerance;
    };
    const Case cases[] = {
        {"End key", [&] { QTest::keyClick(track, Qt::Key_End); }, 2, 0},
        {"Home key", [&] { QTest::keyClick(track, Qt::Key_Home); }, 0, 0},
        {"Right arrow: a thousandth of the span", [&] { QTest::keyClick(track, Qt::Key_Right); }, 0.002, 1e-9},
        {"a click on the track right of the handle: the handle goes under the pointer",
         [&] {
             const int length = track->style()->pixelMetric(QStyle::PM_SliderLength, nullptr, track);
             QTest::mouseClick(track, Qt::LeftButton, {}, QPoint(length / 2 + (track->width() - length) * 3 / 4, mid));
         },
         1.5, 0.01},
        {"dragging the handle to the middle",
         [&] {
             const int from = handleX();
             QTest::mousePress(track, Qt::LeftButton, {}, QPoint(from, mid));
             QTest::mouseMove(track, QPoint(track->width() / 2, mid));
             QTest::mouseRelease(track, Qt::LeftButton, {}, QPoint(track->width() / 2, mid));
         },
         1, 0.05},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        moved.clear();
        changed.clear();
        c.act();
        ASSERT_EQ(moved.size(), 1u);
        EXPECT_NEAR(moved.back(), c.expected, c.tolerance);
        EXPECT_EQ(moved.back(), slider->value());
        EXPECT_EQ(changed, moved);
    }
}

TEST(ValueSlider, ShowsAValueOutsideItsRangeAtTheEndAndKeepsIt)
{
    ValueSlider slider(QStringLiteral("Padding"), 0, 0.2);
    QSlider* track = slider.findChild<QSlider*>();
    QLabel* label = slider.findChildren<QLabel*>().last();
    int moves = 0;
    QObject::connect(&slider, &ValueSlider::moved, [&] { ++moves; });
    struct Case {
        double value;
        const char* text;
        int position;
    };
    for (const Case& c : {Case{0.35, "35%", track->maximum()}, Case{-0.1, "-10%", track->minimum()},
                          Case{0.1, "10%", (track->minimum() + track->maximum()) / 2}}) {
        slider.setValue(c.value);
        EXPECT_EQ(slider.value(), c.value);
        EXPECT_EQ(label->text().toStdString(), c.text);
        EXPECT_EQ(track->value(), c.position) << c.value;
    }
    EXPECT_EQ(moves, 0);
}

TEST(SwitchRow, ThePersonFlipsItShowingDoesNot)
{
    QWidget surface;
    fillWithWindowColour(surface);
    surface.resize(260, 40);
    auto* row = new SwitchRow(QStringLiteral("Mirror"), &surface);
    row->setGeometry(10, 8, 240, row->sizeHint().height());
    surface.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&surface));
    std::vector<bool> toggled;
    QObject::connect(row, &SwitchRow::toggled, [&](bool on) { toggled.push_back(on); });
    // The track's colour between its top edge and the knob, and where the knob
    // sits at either end.
    const QRect track = row->switchRect();
    const auto at = [&](QPoint p) { return test::pixel(*row, p); };
    const QPoint trackEdge(track.center().x(), track.top() + 1);
    const QPoint knobOn(track.right() - 8, track.center().y()), knobOff(track.left() + 8, track.center().y());
    const auto expectLooks = [&](bool on) {
        EXPECT_EQ(row->isOn(), on);
        const QColor fill = at(trackEdge);
        if (on)
            EXPECT_TRUE(near(fill, Theme::yellow)) << fill;
        else
            EXPECT_TRUE(!near(fill, Theme::yellow, 60) && fill.hsvSaturation() < 40) << fill; // grey
        EXPECT_TRUE(near(at(on ? knobOn : knobOff), Qt::white)) << at(on ? knobOn : knobOff);
    };
    expectLooks(false);

    struct Case {
        const char* what;
        std::function<void()> act;
        bool on;
    };
    const Case cases[] = {
        {"a click on the title", [&] { QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(4, row->height() / 2)); },
         true},
        {"a click on the switch", [&] { QTest::mouseClick(row, Qt::LeftButton, {}, track.center()); }, false},
        {"Space with the focus",
         [&] {
             row->setFocus();
             QTest::keyClick(row, Qt::Key_Space);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        toggled.clear();
        c.act();
        EXPECT_EQ(toggled, std::vector<bool>{c.on});
        expectLooks(c.on);
    }

    toggled.clear();
    row->setOn(false);
    expectLooks(false);
    row->setOn(true);
    expectLooks(true);
    EXPECT_TRUE(toggled.empty());
    surface.grab().save(QString::fromStdString((test::screenshotDir("home") / "switch-row.png").string()));

    // Disabled: dimmed, and clicks do nothing.
    row->setEnabled(false);
    QColor faded = Theme::yellow;
    faded.setAlphaF(0.4f);
    EXPECT_TRUE(near(at(trackEdge), over(faded, Theme::bg))) << at(trackEdge);
    QTest::mouseClick(row, Qt::LeftButton, {}, track.center());
    EXPECT_TRUE(row->isOn());
    EXPECT_TRUE(toggled.empty());
}

TEST(ColorWell, ThePersonsPickIsShownAndReported)
{
    const QColor red(200, 40, 40), translucentRed(200, 40, 40, 128);
    for (const bool alpha : {false, true}) {
        SCOPED_TRACE(alpha ? "with opacity" : "opaque only");
        QWidget surface;
        fillWithWindowColour(surface);
        surface.resize(80, 40);
        auto* well = new ColorWell(alpha, &surface);
        well->setGeometry(QRect(QPoint(10, 8), well->sizeHint()));
        surface.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&surface));
        std::vector<QColor> picked;
        QObject::connect(well, &ColorWell::picked, [&](const QColor& c) { picked.push_back(c); });
        const QPoint middle = well->rect().center();

        well->setColor(Theme::blue);
        EXPECT_TRUE(picked.empty());
        EXPECT_TRUE(near(test::pixel(*well, middle), Theme::blue)) << test::pixel(*well, middle);

        well->pick(translucentRed);
        const QColor expected = alpha ? translucentRed : red;
        EXPECT_EQ(picked, std::vector<QColor>{expected});
        EXPECT_EQ(well->color(), expected);
        // Through a translucent colour two neighbouring squares of the
        // checkerboard differ; an opaque one covers them alike.
        const QImage picture = well->grab().toImage();
        const QColor a = picture.pixelColor(middle), b = picture.pixelColor(middle + QPoint(5, 0));
        if (alpha) {
            EXPECT_FALSE(near(a, b, 10)) << a << " " << b;
            EXPECT_TRUE(near(a, over(translucentRed, Qt::white), 4) || near(a, over(translucentRed, Qt::lightGray), 4))
                << a;
        } else {
            EXPECT_TRUE(near(a, red) && near(b, red)) << a << " " << b;
        }

        // A click opens Qt's own chooser, offering opacity only where the well does.
        picked.clear();
        QTest::mouseClick(well, Qt::LeftButton);
        auto* dialog = well->findChild<QColorDialog*>();
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->testOption(QColorDialog::DontUseNativeDialog));
        EXPECT_EQ(dialog->testOption(QColorDialog::ShowAlphaChannel), alpha);
        dialog->setCurrentColor(Theme::green);
        dialog->accept();
        ASSERT_EQ(picked.size(), 1u);
        EXPECT_TRUE(near(picked[0], Theme::green, 1)) << picked[0];
        EXPECT_EQ(picked[0].alpha(), 255);
        EXPECT_TRUE(near(test::pixel(*well, middle), Theme::green, 1));
    }
}
