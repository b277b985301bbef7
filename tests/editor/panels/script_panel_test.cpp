// The script panel: transcribing, the words with what is cut and what is
// spoken, and the words' clicks and menus.

#include "panel_test_support.h"

#include "editor/panels/script_panel.h"
#include "editor/window/window_test_support.h"
#include "render/overlay_layers.h"

#include <QMenu>

#include <cmath>

using namespace quorbel;
using namespace quorbel::test;

namespace {

Transcript talk()
{
    Transcript t;
    // Two paragraphs (a pause of 2 s between them).
    const char* first[] = {"So", "this", "is", "the", "quarterly", "dashboard."};
    const char* second[] = {"Thanks", "for", "watching."};
    double at = 0.5;
    std::int64_t id = 0;
    for (const char* w : first) {
        t.words.push_back({id++, w, at, at + 0.4});
        at += 0.5;
    }
    at += 2;
    for (const char* w : second) {
        t.words.push_back({id++, w, at, at + 0.4});
        at += 0.5;
    }
    return t;
}

struct ScriptFixture {
    PanelTake take;
    std::optional<Window> w;
    ScriptPanel* panel = nullptr;

    explicit ScriptFixture(bool camera = true) : take(8, camera)
    {
        installEditorPanels();
        w.emplace(take.recording());
        w->m().setShowScript(true);
        QCoreApplication::processEvents();
        panel = w->view->findChild<ScriptPanel*>();
    }
    EditorModel& m() { return w->m(); }
    int indexOf(const std::string& text)
    {
        for (int i = 0; i < panel->words()->wordCount(); ++i)
            if (panel->words()->word(i).text == text)
                return i;
        return -1;
    }
    QPoint at(int index) { return panel->words()->wordRect(index).center().toPoint(); }
    void choose(int index, const QString& action)
    {
        QMenu* menu = panel->words()->menuFor(index);
        for (QAction* a : menu->actions())
            if (a->text() == action) {
                a->trigger();
                delete menu;
                return;
            }
        delete menu;
        ADD_FAILURE() << "no " << action.toStdString();
    }
};

} // namespace

TEST(ScriptPanel, ATakeWithoutSoundSaysSoUnderTheButton)
{
    ScriptFixture s(false);
    ASSERT_TRUE(s.panel);
    EXPECT_EQ(s.panel->state(), ScriptPanel::State::none);
    click(findShown<QAbstractButton>(s.panel, "Transcribe this take"));
    EXPECT_EQ(s.panel->state(), ScriptPanel::State::transcribing);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !s.m().transcribing(); }, 30000));
    EXPECT_EQ(s.panel->state(), ScriptPanel::State::none);
    EXPECT_TRUE(findShown<QLabel>(s.panel, "This take has no audio to transcribe."));

    // The close button hides the column.
    click(s.panel->findChild<QAbstractButton*>("closeScript"));
    EXPECT_FALSE(s.m().showScript());
    EXPECT_FALSE(s.w->view->scriptColumn()->isVisible());
}

TEST(ScriptPanel, WordsShowWhatIsCutAndWhatIsSpokenAndTheirMenusEditTheTake)
{
    ScriptFixture s;
    s.m().setTranscript(talk());
    ASSERT_EQ(s.panel->state(), ScriptPanel::State::ready);
    ScriptWords* words = s.panel->words();
    ASSERT_EQ(words->wordCount(), 9);
    // Paragraphs 16 apart: the second starts below the first's line.
    EXPECT_GE(words->wordRect(6).top() - words->wordRect(5).bottom(), 16 - 0.5);

    // A click goes to the word's start; the spoken word lights up.
    const int quarterly = s.indexOf("quarterly");
    QTest::mouseClick(words, Qt::LeftButton, {}, s.at(quarterly));
    EXPECT_NEAR(s.m().clock().time(), words->word(quarterly).start, 1 / 30.0);
    s.m().seek(words->word(quarterly).start + 0.2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return words->currentIndex() == quarterly; }, 30000));

    // Cut it from its menu: struck, and a click on it lands after it.
    s.choose(quarterly, "Cut this word");
    ASSERT_EQ(s.m().settings().cuts.size(), 1u);
    ASSERT_TRUE(QTest::qWaitFor([&] { return words->isCut(quarterly); }, 30000));
    EXPECT_FALSE(words->isCut(quarterly + 1));
    QTest::mouseClick(words, Qt::LeftButton, {}, s.at(quarterly));
    EXPECT_NEAR(s.m().clock().time(), s.m().settings().cuts[0].end, 1 / 30.0);
    QMenu* menu = words->menuFor(quarterly);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), "Bring this word back");
    delete menu;
    s.choose(quarterly, "Bring this word back");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !words->isCut(quarterly); }, 30000));

    // A paragraph as a title; a cut that would leave nothing is refused and
    // said beside the words.
    s.choose(0, "Show this paragraph as a title");
    ASSERT_EQ(s.m().settings().texts.size(), 1u);
    EXPECT_EQ(s.m().settings().texts[0].text, "So this is the quarterly dashboard.");
    s.m().document().transaction([](EditSettings& e) {
        e.trimStart = 0.6;
        e.trimEnd = 3.2;
    });
    s.choose(0, "Cut this whole paragraph");
    ASSERT_TRUE(s.m().transcriptError().has_value());
    EXPECT_TRUE(findShown<QLabel>(s.panel, *s.m().transcriptError()));
    EXPECT_EQ(s.panel->state(), ScriptPanel::State::ready);
}

TEST(ScriptPanel, AClickOnWordsThatTouchLightsTheWordClicked)
{
    // Recognised words touch: each ends where the next begins.
    ScriptFixture s;
    Transcript t;
    std::int64_t id = 0;
    double at = 0.5;
    for (const char* w : {"He", "married", "her", "in", "June."}) {
        t.words.push_back({id++, w, at, at + 0.35});
        at += 0.35;
    }
    s.m().setTranscript(t);
    ASSERT_EQ(s.panel->state(), ScriptPanel::State::ready);
    ScriptWords* words = s.panel->words();
    for (int i = 0; i < words->wordCount(); ++i) {
        QTest::mouseClick(words, Qt::LeftButton, {}, s.at(i));
        EXPECT_TRUE(QTest::qWaitFor([&] { return words->currentIndex() == i; }, 30000))
            << "clicked \"" << words->word(i).text << "\", lit " << words->currentIndex().value_or(-1);
    }
}

// Recognised words start between the player's ticks of 1/600 s and touch,
// one pair overlapping by a rounding error. A click lights the word clicked,
// paused, and playing, where the player brings the playhead back from its
// tick, up to half a tick before the word; the caption lights the same word.
TEST(ScriptPanel, AClickLightsTheWordClickedWhateverThePlayersRounding)
{
    ScriptFixture s;
    const std::vector<std::string> texts = {"Thanks", "to", "the", "quick", "team", "for", "watching."};
    std::vector<double> starts;
    for (std::size_t i = 0; i <= texts.size(); ++i)
        starts.push_back((300 + 197 * double(i)) / 600 + 0.0003); // rounds down to a tick, off every frame
    Transcript t;
    Caption caption;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // Where the halving search looks first, the end a rounding error past the next start.
        const double end = i == 3 ? std::nextafter(starts[4], 10.0) : starts[i + 1];
        t.words.push_back({std::int64_t(i), texts[i], starts[i], end});
        caption.words.push_back({texts[i], starts[i], end});
        caption.text += (i ? " " : "") + texts[i];
    }
    caption.start = starts.front();
    caption.end = starts.back();
    s.m().setTranscript(t);
    EditSettings edits = s.m().settings();
    edits.captions = {caption};
    s.m().setSettings(edits);
    ASSERT_EQ(s.panel->state(), ScriptPanel::State::ready);
    ScriptWords* words = s.panel->words();

    for (const bool playing : {false, true}) {
        SCOPED_TRACE(playing ? "playing" : "paused");
        if (playing)
            s.m().togglePlay();
        for (int i = 0; i < words->wordCount(); ++i) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !EditorModelTestAccess::seekInFlight(s.m()); }, 30000));
            QTest::mouseClick(words, Qt::LeftButton, {}, s.at(i));
            if (playing) // the player's next report of its time, while it brings the seek
                EditorModelTestAccess::observeTime(s.m());
            const double at = s.m().clock().time();
            EXPECT_EQ(words->currentIndex(), i) << "clicked \"" << texts[std::size_t(i)] << "\" at " << at
                                                << ", lit " << words->currentIndex().value_or(-1);
            EXPECT_EQ(spokenWord(caption, at), i) << "the caption at " << at;
        }
        if (playing)
            s.m().togglePlay();
    }
}
