// The Privacy panel: the switches and what they bring, the phrases, the list
// of what was found, the scans' progress and the look of the covers.

#include "panel_test_support.h"

#include "app/ui/button_styles.h"
#include "app/ui/elided_label.h"
#include "editor/panels/privacy_panel.h"
#include "media/scan_fixtures.h"
#include "model/json_support.h"

#include <QLineEdit>
#include <QTextDocumentFragment>

using namespace quorbel;
using namespace quorbel::test;

namespace {

struct PrivacyFixture {
    PanelTake take {4, false};
    std::optional<SidebarFixture> f;
    PrivacyPanel* panel = nullptr;

    explicit PrivacyFixture(bool storedScan = false)
    {
        if (storedScan) {
            const TextScan::Line mail = evenLine("mail jane@example.com");
            writeFileAtomically(take.folder / TextScan::fileName,
                                json::dump(encodeJson(TextScan {TextScan {}.version, 4, {{1.5, 1, {mail}}, {3, 1.5, {mail}}}})));
        }
        f.emplace(take.recording(), QSize {270, 1400});
        f->openOnly("privacy");
        panel = qobject_cast<PrivacyPanel*>(f->panel("privacy"));
    }
    EditorModel& m() { return f->m(); }
    void set(bool text, bool faces)
    {
        m().document().transaction([&](EditSettings& s) {
            s.privacy.hideSensitive = text;
            s.privacy.hideFaces = faces;
        });
    }
    bool has(const QString& words) const
    {
        return findShown<QLabel>(panel, words) || findShown<SwitchRow>(panel, words)
            || findShown<QAbstractButton>(panel, words);
    }
};

} // namespace

TEST(PrivacyPanel, EachSwitchBringsItsGroupAndEitherTheLook)
{
    PrivacyFixture p;
    struct Case {
        bool text, faces;
    };
    for (const Case& c : {Case {false, false}, Case {false, true}, Case {true, false}, Case {true, true}}) {
        EditorModelTestAccess::setScanningFaces(p.m(), 0.5); // no scan runs for real here
        p.set(c.text, c.faces);
        EditorModelTestAccess::setScanningFaces(p.m(), std::nullopt);
        EXPECT_TRUE(p.has("Hide sensitive data") && p.has("Hide faces"));
        EXPECT_EQ(p.has("EMAILS") || p.has("Emails"), c.text) << c.text << c.faces;
        EXPECT_EQ(p.has("NAMES AND WORDS"), c.text);
        EXPECT_EQ(p.panel->phraseField()->isVisibleTo(p.panel), c.text);
        EXPECT_EQ(p.has("Look for faces again"), c.faces);
        EXPECT_EQ(p.has("LOOK"), c.text || c.faces);
        EXPECT_EQ(sliderTitled(p.panel, "Strength") != nullptr, c.text || c.faces);
    }

    // Solid takes the strength away and keeps its value.
    dragSlider(sliderTitled(p.panel, "Strength"), 0.3);
    const double strength = p.m().settings().privacy.strength;
    auto* style = p.panel->findChildren<SegmentedPicker*>().back();
    clickSegment(style, 2);
    EXPECT_EQ(p.m().settings().privacy.style, BlurStyle::solid);
    EXPECT_FALSE(sliderTitled(p.panel, "Strength"));
    clickSegment(style, 1);
    ASSERT_TRUE(sliderTitled(p.panel, "Strength"));
    EXPECT_EQ(p.m().settings().privacy.strength, strength);

    // A kind's switch: off removes it, on appends it at the end.
    click(findShown<SwitchRow>(p.panel, "Phone numbers"));
    EXPECT_EQ(p.m().settings().privacy.kinds,
              (std::vector<SensitiveKind> {SensitiveKind::email, SensitiveKind::card, SensitiveKind::key}));
    click(findShown<SwitchRow>(p.panel, "Phone numbers"));
    EXPECT_EQ(p.m().settings().privacy.kinds.back(), SensitiveKind::phone);
}

TEST(PrivacyPanel, ScansShowACutPercentageAndHideTheirLinkWhileTheyRun)
{
    PrivacyFixture p;
    EditorModelTestAccess::setScanningText(p.m(), 0.0);
    EditorModelTestAccess::setScanningFaces(p.m(), 0.0);
    p.set(true, true);
    struct Case {
        double fraction;
        const char* shown;
    };
    for (const Case& c : {Case {0, "0"}, Case {0.29, "28"}, Case {0.376, "37"}, Case {0.999, "99"}}) {
        EditorModelTestAccess::setScanningText(p.m(), c.fraction);
        EditorModelTestAccess::setScanningFaces(p.m(), c.fraction);
        EXPECT_TRUE(p.has(QStringLiteral("Reading the screen… ") + c.shown + "%")) << c.fraction;
        EXPECT_TRUE(p.has(QStringLiteral("Looking for faces… ") + c.shown + "%")) << c.fraction;
        EXPECT_FALSE(p.has("Read the screen again"));
        EXPECT_FALSE(p.has("Look for faces again"));
    }
    // Hiding off: the scan's status stays.
    p.set(false, false);
    EXPECT_TRUE(p.has("Reading the screen… 99%"));
    EditorModelTestAccess::setScanningText(p.m(), std::nullopt);
    EditorModelTestAccess::setScanningFaces(p.m(), std::nullopt);
}

TEST(PrivacyPanel, PhrasesAreTypedAddedAndRemovedAsPlainText)
{
    PrivacyFixture p;
    EditorModelTestAccess::setScanningText(p.m(), 0.5); // no scan runs for real here
    p.set(true, false);
    p.f->sidebar->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(p.f->sidebar.get()));
    QLineEdit* field = p.panel->phraseField();
    field->setFocus();

    // Letters and space are the field's: no cut, trim or play.
    QTest::keyClicks(field, " x");
    EXPECT_FALSE(p.panel->addButton()->isEnabled()) << "one character between spaces";
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_TRUE(p.m().settings().privacy.phrases.empty());
    QTest::keyClicks(field, "i <b>x</b>");
    EXPECT_TRUE(p.panel->addButton()->isEnabled());
    EXPECT_TRUE(p.m().settings().cuts.empty());
    EXPECT_FALSE(p.m().isPlaying());
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(p.m().settings().privacy.phrases, std::vector<std::string> {"i <b>x</b>"});
    QTest::keyClicks(field, "I <B>X</B>");
    click(p.panel->addButton());
    EXPECT_EQ(p.m().settings().privacy.phrases.size(), 1u) << "the same but for case";
    EXPECT_TRUE(field->text().isEmpty());

    // The row shows the phrase as typed; its remove button's tooltip too.
    QCoreApplication::processEvents();
    const auto phraseShown = [&] {
        for (ElidedLabel* l : p.panel->phraseList()->findChildren<ElidedLabel*>())
            if (l->isVisibleTo(p.panel) && l->text() == "i <b>x</b>")
                return true;
        return false;
    };
    ASSERT_TRUE(phraseShown());
    QAbstractButton* remove = nullptr;
    for (QAbstractButton* b : p.panel->phraseList()->findChildren<QAbstractButton*>())
        if (b->isVisibleTo(p.panel))
            remove = b;
    ASSERT_TRUE(remove);
    EXPECT_EQ(QTextDocumentFragment::fromHtml(remove->toolTip()).toPlainText(), "Stop hiding “i <b>x</b>”");
    click(remove);
    EXPECT_TRUE(p.m().settings().privacy.phrases.empty());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(phraseShown());
    EditorModelTestAccess::setScanningText(p.m(), std::nullopt);
}

TEST(PrivacyPanel, AFoundItemIsVisitedAndLeftVisibleFromItsRow)
{
    PrivacyFixture p(true);
    EXPECT_FALSE(p.has("FOUND ON SCREEN"));
    p.set(true, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.m().foundItems().size() == 1; }, 20000));
    QTest::qWait(20);
    EXPECT_TRUE(p.has("FOUND ON SCREEN"));
    auto rows = p.panel->foundList()->findChildren<FoundRow*>();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_FALSE(rows[0]->isShownItem());
    EXPECT_EQ(rows[0]->eyeButton()->toolTip(), "Leave it visible");
    EXPECT_EQ(rows[0]->goButton()->toolTip(), "Go to where it first shows");

    click(rows[0]->goButton());
    EXPECT_NEAR(p.m().clock().time(), p.m().foundItems()[0].first + 0.05, 1 / 30.0);

    click(rows[0]->eyeButton());
    EXPECT_TRUE(p.m().isShown(p.m().foundItems()[0]));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    rows = p.panel->foundList()->findChildren<FoundRow*>();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_TRUE(rows[0]->isShownItem());
    EXPECT_EQ(rows[0]->eyeButton()->toolTip(), "Hide it again");
    click(rows[0]->eyeButton());
    EXPECT_FALSE(p.m().isShown(p.m().foundItems()[0]));

    // Left without covers, the list and its heading go.
    p.m().document().transaction([](EditSettings& s) { s.privacy.covers.clear(); });
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(p.has("FOUND ON SCREEN"));
    EXPECT_TRUE(p.panel->foundList()->findChildren<FoundRow*>().isEmpty());
}
