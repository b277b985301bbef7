// The Text panel: the list of titles, the selected title's controls, typing
// into it and the font list.

#include "panel_test_support.h"

#include "editor/window/window_test_support.h"

#include "editor/panels/font_library.h"
#include "editor/panels/text_panel.h"

#include <QPlainTextEdit>
#include <QScrollBar>

using namespace quorbel;
using namespace quorbel::test;

namespace {

TextOverlay titled(const std::string& words, double start)
{
    TextOverlay t;
    t.text = words;
    t.start = start;
    t.end = start + 1.5;
    return t;
}

struct TextFixture {
    PanelTake take {6, false, drawnPointer()};
    SidebarFixture f {take.recording(), {270, 1200}};
    TextPanel* panel = nullptr;

    explicit TextFixture(std::vector<TextOverlay> texts = {})
    {
        f.m().document().set(field<&EditSettings::texts>, std::move(texts));
        f.openOnly("text");
        panel = qobject_cast<TextPanel*>(f.panel("text"));
    }
    std::vector<TextRow*> rows() const
    {
        std::vector<TextRow*> out;
        for (TextRow* r : panel->list()->findChildren<TextRow*>())
            if (r->isVisibleTo(panel))
                out.push_back(r);
        return out;
    }
};

const QString kNoSelection = "Select an orange block on the timeline to edit its text.";

} // namespace

TEST(TextPanel, ListsTitlesFromTwoOnAndShowsTheHintWithoutASelection)
{
    struct Case {
        const char* what;
        std::vector<TextOverlay> texts;
        std::vector<std::pair<QString, QString>> rows; // words, time
    };
    const Case cases[] = {
        {"no texts", {}, {}},
        {"one text", {titled("Hello", 1)}, {}},
        {"two texts, in stored order", {titled("Later", 3.57), titled("", 1)}, {{"Later", "0:03.5"}, {"Empty text", "0:01.0"}}},
    };
    for (const Case& c : cases) {
        TextFixture t(c.texts);
        EXPECT_TRUE(findShown<QAbstractButton>(t.panel, "Add text at the playhead")) << c.what;
        EXPECT_TRUE(findShown<QLabel>(t.panel, kNoSelection)) << c.what;
        EXPECT_EQ(t.panel->list()->isVisibleTo(t.panel), !c.rows.empty()) << c.what;
        const auto rows = t.rows();
        ASSERT_EQ(rows.size(), c.rows.empty() ? rows.size() : c.rows.size()) << c.what;
        for (std::size_t i = 0; i < c.rows.size(); ++i) {
            EXPECT_EQ(rows[i]->text(), c.rows[i].first) << c.what;
            EXPECT_EQ(rows[i]->time(), c.rows[i].second) << c.what;
        }
    }
}

TEST(TextPanel, ARowSelectsItsTitleAndTheGroupShowsItsValues)
{
    TextFixture t({titled("First", 1), titled("Second", 3)});
    auto rows = t.rows();
    ASSERT_EQ(rows.size(), 2u);
    click(rows[1]);
    EXPECT_EQ(t.f.m().selectedText(), t.f.s().texts[1].id);
    EXPECT_TRUE(rows[1]->isSelected());
    EXPECT_FALSE(rows[0]->isSelected());
    // The selected row is orange.
    const QImage row = rows[1]->grab().toImage();
    EXPECT_LT(colourDistance(row.pixelColor(3, row.height() / 2), Theme::orange), 0.02);
    EXPECT_FALSE(findShown<QLabel>(t.panel, kNoSelection));

    // A new title's values.
    EXPECT_EQ(t.panel->field()->toPlainText(), "Second");
    EXPECT_EQ(sliderTitled(t.panel, "Size")->valueText(), "64 pt");
    EXPECT_EQ(inRowTitled<QComboBox>(t.panel, "Font")->currentText(), "System");
    EXPECT_EQ(inRowTitled<QComboBox>(t.panel, "Style")->currentText(), "Dark pill");
    EXPECT_EQ(inRowTitled<QComboBox>(t.panel, "Animation")->currentText(), "Rise");
    EXPECT_EQ(sliderTitled(t.panel, "Left ↔ right")->valueText(), "50%");
    EXPECT_EQ(sliderTitled(t.panel, "Top ↕ bottom")->valueText(), "12%");
    EXPECT_TRUE(findShown<SwitchRow>(t.panel, "Bold")->isOn());
    EXPECT_FALSE(findShown<SwitchRow>(t.panel, "Italic")->isOn());

    // Size at its ends.
    for (const auto& [value, text] : {std::pair(24.0, QString("24 pt")), std::pair(160.0, QString("160 pt"))}) {
        t.f.m().document().transaction([&, v = value](EditSettings& s) { s.texts[1].fontSize = v; });
        EXPECT_EQ(sliderTitled(t.panel, "Size")->valueText(), text);
    }

    // Remove: the title goes, the hint comes back, the list goes with one left.
    click(findShown<QAbstractButton>(t.panel, "Remove this text"));
    ASSERT_EQ(t.f.s().texts.size(), 1u);
    EXPECT_TRUE(findShown<QLabel>(t.panel, kNoSelection));
    EXPECT_FALSE(t.panel->list()->isVisibleTo(t.panel));
}

TEST(TextPanel, TheAccentWellFollowsTheStyleAndEachWellWritesOneColour)
{
    TextFixture t({titled("Title", 1)});
    t.f.m().selectText(t.f.s().texts[0].id);
    QComboBox* style = inRowTitled<QComboBox>(t.panel, "Style");
    struct Case {
        const char* style;
        bool pill, marker;
    };
    for (const Case& c : {Case {"Color pill", true, false}, Case {"Marker", false, true}, Case {"Outline", false, false},
                          Case {"Light pill", false, false}, Case {"Shadow only", false, false}}) {
        choose(style, c.style);
        EXPECT_EQ(inRowTitled<ColorWell>(t.panel, "Pill color") != nullptr, c.pill) << c.style;
        EXPECT_EQ(inRowTitled<ColorWell>(t.panel, "Marker color") != nullptr, c.marker) << c.style;
    }
    EXPECT_EQ(t.f.s().texts[0].style, TextStyle::plain);

    choose(style, "Marker");
    ColorWell* accent = inRowTitled<ColorWell>(t.panel, "Marker color");
    ASSERT_TRUE(accent);
    EXPECT_FALSE(accent->allowsAlpha());
    accent->pick(QColor::fromRgbF(0.2f, 0.4f, 0.6f, 0.5f));
    const RGBA stored = t.f.s().texts[0].accent;
    EXPECT_NEAR(stored.b, 0.6, 1e-3);
    EXPECT_EQ(stored.a, 1) << "no opacity in the accent well";
    choose(style, "Dark pill");
    choose(style, "Color pill");
    EXPECT_EQ(t.f.s().texts[0].accent, stored) << "switching away and back keeps the accent";

    ColorWell* colour = nullptr;
    for (ColorWell* w : t.panel->findChildren<ColorWell*>())
        if (w->toolTip() == "Text color")
            colour = w;
    ASSERT_TRUE(colour && colour->allowsAlpha());
    colour->pick(QColor::fromRgbF(1, 0, 0, 0.25f));
    EXPECT_NEAR(t.f.s().texts[0].color.a, 0.25, 1e-3);
    EXPECT_NEAR(t.f.s().texts[0].color.r, 1, 1e-3);
}

// Typing: each keystroke is one assignment; the caret stays where it is,
// also in the middle of the words; the field grows to four lines.
TEST(TextPanel, EachKeystrokeIsOneAssignmentAndTheCaretStays)
{
    TextFixture t({titled("Hello", 1)});
    t.f.m().selectText(t.f.s().texts[0].id);
    TitleField* field = t.panel->field();
    field->setFocus();
    QTextCursor caret = field->textCursor();
    caret.setPosition(2);
    field->setTextCursor(caret);
    int assignments = 0;
    QObject::connect(&t.f.m().document(), &EditDocument::assigned, [&] { ++assignments; });
    QTest::keyClicks(field, "xyz");
    EXPECT_EQ(assignments, 3);
    EXPECT_EQ(t.f.s().texts[0].text, "Hexyzllo");
    EXPECT_EQ(field->textCursor().position(), 5);

    // Lines: one to four, and no more.
    const int oneLine = field->height();
    EXPECT_EQ(field->shownLines(), 1);
    caret = field->textCursor();
    caret.movePosition(QTextCursor::End);
    field->setTextCursor(caret);
    for (int line = 2; line <= 5; ++line) {
        QTest::keyClick(field, Qt::Key_Return);
        QTest::keyClicks(field, "more");
        EXPECT_EQ(field->shownLines(), std::min(line, 4)) << line;
    }
    EXPECT_GT(field->height(), oneLine);
    EXPECT_EQ(t.f.s().texts[0].text, "Hexyzllo\nmore\nmore\nmore\nmore");

    // The column keeps its place while the title changes under the list.
    t.f.m().document().transaction([](EditSettings& s) {
        for (int i = 0; i < 30; ++i)
            s.texts.push_back(titled("More " + std::to_string(i), 2));
    });
    QScrollBar* bar = t.f.sidebar->scrollArea()->verticalScrollBar();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->maximum() > 100; }, 2000));
    bar->setValue(bar->maximum() / 2);
    const int place = bar->value();
    QTest::keyClicks(field, "!");
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->value(), place);
    EXPECT_EQ(t.rows().front()->text().toStdString(), t.f.s().texts[0].text) << "its row follows";

    // A change from elsewhere (undo) is put into the field.
    t.f.m().undo();
    EXPECT_EQ(field->toPlainText().toStdString(), t.f.s().texts[0].text);
}

TEST(TextPanel, TheFontListOffersTheBuiltInNamesThenTheInstalledFamilies)
{
    TextFixture t({titled("Title", 1)});
    t.f.m().selectText(t.f.s().texts[0].id);
    QComboBox* font = inRowTitled<QComboBox>(t.panel, "Font");
    ASSERT_TRUE(font);
    const QStringList& families = FontLibrary::families();
    ASSERT_FALSE(families.isEmpty());
    ASSERT_EQ(font->count(), 5 + families.size());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(font->itemText(i), (QStringList {"System", "Rounded", "Serif", "Mono"})[i]);
    EXPECT_EQ(font->itemData(4, Qt::AccessibleDescriptionRole).toString(), "separator");
    EXPECT_EQ(font->itemText(5), families.front());
    EXPECT_EQ(&FontLibrary::families(), &families) << "read once";

    choose(font, families.back());
    EXPECT_EQ(t.f.s().texts[0].fontName, families.back().toStdString());
    choose(font, "Mono");
    EXPECT_EQ(t.f.s().texts[0].fontName, "Mono");

    // A family from another machine is shown as itself and kept until another is chosen.
    t.f.m().document().transaction([](EditSettings& s) { s.texts[0].fontName = "Nobody's Grotesk"; });
    EXPECT_EQ(font->currentText(), "Nobody's Grotesk");
    EXPECT_EQ(font->count(), 6 + families.size());
    choose(font, "Serif");
    EXPECT_EQ(t.f.s().texts[0].fontName, "Serif");
    EXPECT_EQ(font->count(), 5 + families.size());
}
