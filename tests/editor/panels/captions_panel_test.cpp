// The Captions panel: making and importing captions, their look, and
// correcting their words in the list.

#include "panel_test_support.h"

#include "editor/panels/captions_panel.h"
#include "editor/window/window_test_support.h"
#include "model/json_support.h"

#include <QPaintEngine>
#include <QTextItem>

using namespace quorbel;
using namespace quorbel::test;
namespace fs = std::filesystem;

namespace {

const QString kNoTranscript = "To make captions from your voice, open Script (top right) and transcribe the take "
                              "first. You can also import an .srt, .vtt or .txt file.";

struct CaptionsFixture {
    PanelTake take {6, false};
    SidebarFixture f {take.recording(), {270, 1600}};
    CaptionsPanel* panel = nullptr;
    QTemporaryDir files;

    CaptionsFixture()
    {
        f.openOnly("captions");
        panel = qobject_cast<CaptionsPanel*>(f.panel("captions"));
        f.sidebar->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(f.sidebar.get()));
    }
    // Imports a file of `text` named `name`, as the person would.
    void import(const std::string& name, const std::string& text)
    {
        const fs::path file = fs::path(files.path().toStdString()) / name;
        writeFileAtomically(file, text);
        f.answers.openAnswer = file;
        click(findShown<QAbstractButton>(panel, "Import script or subtitles…"));
    }
    bool looks() const { return findShown<SwitchRow>(panel, "Show captions") != nullptr; }
};

// The text a widget paints, line by line: a paint device that keeps the runs
// of text its painter draws, and where they lie, and nothing else.
class DrawnText : public QPaintDevice {
public:
    // Paints `w` alone (not its children).
    explicit DrawnText(QWidget* w) : widget_(w) { w->render(this, QPoint(), QRegion(), {}); }

    // The lines top to bottom, each its runs joined, the lines joined by a space.
    QString words() const
    {
        std::map<int, std::map<qreal, QString>> lines;
        for (const Run& r : runs_)
            lines[qRound(r.baseline)][r.box.left()] += r.text;
        QStringList out;
        for (const auto& [y, line] : lines) {
            QString joined;
            for (const auto& [x, text] : line)
                joined += text;
            out << joined;
        }
        return out.join(QLatin1Char(' ')).simplified();
    }
    // Whether every run lies inside the widget.
    bool inside() const
    {
        const QRectF bounds = QRectF(widget_->rect()).adjusted(-1, -1, 1, 1);
        return std::all_of(runs_.begin(), runs_.end(), [&](const Run& r) { return bounds.contains(r.box); });
    }

    QPaintEngine* paintEngine() const override { return &engine_; }

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth: return widget_->width();
        case PdmHeight: return widget_->height();
        case PdmWidthMM: return widget_->widthMM();
        case PdmHeightMM: return widget_->heightMM();
        case PdmDpiX:
        case PdmPhysicalDpiX: return widget_->logicalDpiX();
        case PdmDpiY:
        case PdmPhysicalDpiY: return widget_->logicalDpiY();
        case PdmDepth: return 32;
        case PdmNumColors: return INT_MAX;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
        }
        return 0;
    }

private:
    struct Run {
        QString text;
        QRectF box;
        qreal baseline;
    };
    class Engine : public QPaintEngine {
    public:
        explicit Engine(DrawnText& device) : QPaintEngine(AllFeatures), device_(device) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        Type type() const override { return User; }
        void updateState(const QPaintEngineState&) override {}
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}
        void drawPath(const QPainterPath&) override {}
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawRects(const QRectF*, int) override {}
        void drawLines(const QLineF*, int) override {}
        void drawEllipse(const QRectF&) override {}
        void drawTextItem(const QPointF& p, const QTextItem& item) override
        {
            const QTransform t = state->transform();
            const QRectF box(p.x(), p.y() - item.ascent(), item.width(), item.ascent() + item.descent());
            device_.runs_.push_back({item.text(), t.mapRect(box), t.map(p).y()});
        }

    private:
        DrawnText& device_;
    };

    QWidget* widget_;
    std::vector<Run> runs_;
    mutable Engine engine_ {*this};
};

// The words a label of the panel holds, or none for a widget that is no label.
std::optional<QString> labelOf(QWidget* w)
{
    if (auto* l = qobject_cast<QLabel*>(w))
        return l->text();
    if (auto* s = qobject_cast<SwitchRow*>(w))
        return s->title();
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        return b->text();
    return std::nullopt;
}

} // namespace

TEST(CaptionsPanel, ShowsTheLookOnlyWithCaptionsAndTheHintOnlyWithoutATranscript)
{
    CaptionsFixture c;
    EXPECT_TRUE(findShown<QLabel>(c.panel, kNoTranscript));
    EXPECT_FALSE(c.looks());

    // An .srt file: timed captions, the look, and still the hint.
    c.import("talk.srt", "1\n00:00:00,500 --> 00:00:01,500\nWelcome to the demo\n\n2\n00:00:02,000 --> "
                         "00:00:03,000\nHere is the <b>dashboard</b>\n\n3\n00:00:04,000 --> 00:00:05,000\nThanks\n");
    ASSERT_EQ(c.f.s().captions.size(), 3u);
    EXPECT_EQ(c.f.m().captionMessage(), "Imported 3 timed captions.");
    QLabel* message = findShown<QLabel>(c.panel, "Imported 3 timed captions.");
    ASSERT_TRUE(message);
    EXPECT_LT(colourDistance(message->palette().color(QPalette::WindowText), Theme::purple), 0.01);
    EXPECT_TRUE(c.looks());
    EXPECT_TRUE(findShown<QLabel>(c.panel, kNoTranscript));
    ASSERT_EQ(c.panel->rows().size(), 3u);
    EXPECT_EQ(c.panel->rows()[1]->words(), "Here is the dashboard");
    EXPECT_EQ(c.panel->rows()[0]->time(), "0:00.5");

    // A transcript without words: no hint, and the script makes nothing.
    c.f.m().setTranscript(Transcript {});
    EXPECT_FALSE(findShown<QLabel>(c.panel, kNoTranscript));
    click(findShown<QAbstractButton>(c.panel, "Make captions from the script"));
    EXPECT_EQ(c.f.m().captionMessage(), "Transcribe this take first (Script button, top right).");
    EXPECT_EQ(c.f.s().captions.size(), 3u);

    // The wells: opacity for the text only; the accent follows the style.
    QComboBox* style = inRowTitled<QComboBox>(c.panel, "Style");
    choose(style, "Marker");
    ASSERT_TRUE(inRowTitled<ColorWell>(c.panel, "Marker color"));
    EXPECT_FALSE(inRowTitled<ColorWell>(c.panel, "Marker color")->allowsAlpha());
    EXPECT_FALSE(inRowTitled<ColorWell>(c.panel, "Pill color"));
    choose(style, "Color pill");
    EXPECT_TRUE(inRowTitled<ColorWell>(c.panel, "Pill color"));
    choose(style, "Outline");
    EXPECT_FALSE(inRowTitled<ColorWell>(c.panel, "Pill color"));
    EXPECT_FALSE(inRowTitled<ColorWell>(c.panel, "Marker color"));
    int wellsWithAlpha = 0;
    for (ColorWell* w : c.panel->findChildren<ColorWell*>())
        if (w->isVisibleTo(c.panel) && w->allowsAlpha()) {
            ++wellsWithAlpha;
            EXPECT_EQ(w->toolTip(), "Text color");
        }
    EXPECT_EQ(wellsWithAlpha, 1);
    EXPECT_EQ(sliderTitled(c.panel, "Size")->valueText(), "46 pt");

    // Remove all: the captions, the selection and the message go; undo
    // brings the list back.
    c.f.m().selectCaption(c.f.s().captions[1].id);
    EXPECT_TRUE(c.panel->rows()[1]->isSelected());
    click(findShown<QAbstractButton>(c.panel, "Remove all captions"));
    EXPECT_TRUE(c.f.s().captions.empty());
    EXPECT_FALSE(c.f.m().selectedCaption());
    EXPECT_FALSE(c.f.m().captionMessage());
    EXPECT_FALSE(c.looks());
    c.f.m().undo();
    EXPECT_EQ(c.f.s().captions.size(), 3u);
    EXPECT_TRUE(c.looks());
}

// A take in which nothing is said: its transcript is stored without words,
// kept for the next opening, and the panel stops asking for a transcription.
TEST(CaptionsPanel, ATranscriptionThatFindsNoSpeechIsKeptWithoutWords)
{
    PanelTake take(1, false);
    // A short take whose sound is silence.
    ffmpeg({"-f", "lavfi", "-i", "color=c=gray:s=64x36:r=10:d=1", "-f", "lavfi", "-i",
            "anullsrc=r=48000:cl=mono", "-t", "1", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
            "-c:a", "aac", q(take.folder / "screen.mov")});
    SidebarFixture f(take.recording(), {270, 1200});
    f.openOnly("captions");
    QWidget* panel = f.panel("captions");
    ASSERT_TRUE(findShown<QLabel>(panel, kNoTranscript));

    f.m().transcribe();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.m().transcribing(); }, 120000));
    EXPECT_EQ(f.m().transcriptError(), "No speech was found in this take.");
    const std::optional<Transcript> stored = Transcript::read(take.folder);
    ASSERT_TRUE(stored) << "transcript.json holds an empty transcript";
    EXPECT_TRUE(stored->words.empty());
    EXPECT_EQ(readFile(take.folder / "transcript.json"), R"({"words":[]})");

    EXPECT_FALSE(findShown<QLabel>(panel, kNoTranscript));
    click(findShown<QAbstractButton>(panel, "Make captions from the script"));
    EXPECT_EQ(f.m().captionMessage(), "Transcribe this take first (Script button, top right).");
    EXPECT_TRUE(f.s().captions.empty());
    const QImage shot = f.grab();
    shot.save(QString::fromStdString((screenshotDir("captions") / "no-speech.png").string()));
}

// Typing into a caption edits its words only: letters and space are no
// editor keys there, each keystroke is one assignment, the caret stays.
TEST(CaptionsPanel, TypingEditsTheWordsOnlyOneAssignmentPerKey)
{
    CaptionsFixture c;
    c.import("script.txt", "First line\nSecond line\n");
    ASSERT_EQ(c.f.s().captions.size(), 2u);
    const Caption before = c.f.s().captions[1];
    CaptionRow* row = c.panel->rows()[1];
    QTest::mouseClick(row, Qt::LeftButton, {}, row->wordsRect().center() + QPoint(row->wordsRect().width() / 2 - 6, 0));
    CaptionField* field = c.panel->wordsField();
    ASSERT_TRUE(field->isVisible());
    ASSERT_TRUE(field->hasFocus());
    QTextCursor caret = field->textCursor();
    caret.setPosition(6);
    field->setTextCursor(caret);

    int assignments = 0;
    QObject::connect(&c.f.m().document(), &EditDocument::assigned, [&] { ++assignments; });
    for (const char* key : {"x", "i", " "})
        QTest::keyClicks(QApplication::focusWidget(), key);
    EXPECT_EQ(assignments, 3);
    EXPECT_EQ(c.f.s().captions[1].text, "Secondxi  line");
    EXPECT_EQ(field->textCursor().position(), 9);
    EXPECT_EQ(c.f.s().captions[1].start, before.start);
    EXPECT_EQ(c.f.s().captions[1].end, before.end);
    EXPECT_TRUE(c.f.s().cuts.empty()) << "no cut";
    EXPECT_FALSE(c.f.m().isTrimmed()) << "no trim";
    EXPECT_FALSE(c.f.m().isPlaying()) << "no play";
    EXPECT_EQ(c.panel->rows()[1]->words(), "Secondxi  line");

    // Emptied, the caption stays.
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    ASSERT_EQ(c.f.s().captions.size(), 2u);
    EXPECT_EQ(c.f.s().captions[1].text, "");

    // Removed meanwhile (an undo of the import, say): typing writes nothing.
    c.f.m().document().transaction([](EditSettings& s) { s.captions.erase(s.captions.begin()); });
    const EditSettings now = c.f.s();
    if (field->isVisible())
        QTest::keyClicks(field, "zz");
    EXPECT_EQ(c.f.s(), now);
}

TEST(CaptionsPanel, ATimeClickSelectsItsCaption)
{
    CaptionsFixture c;
    c.import("script.txt", "One\nTwo\nThree\n");
    ASSERT_EQ(c.panel->rows().size(), 3u);
    CaptionRow* row = c.panel->rows()[2];
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(10, 8));
    EXPECT_EQ(c.f.m().selectedCaption(), c.f.s().captions[2].id);
    EXPECT_TRUE(row->isSelected());
    EXPECT_FALSE(c.panel->rows()[0]->isSelected());
    // On the card: the selected row's ground is purple, the others raised.
    QTest::qWait(50); // laid out
    const QImage card = c.f.grab();
    const auto groundOf = [&](CaptionRow* r) {
        const QPoint at = r->mapTo(c.f.sidebar.get(), QPoint(r->wordsRect().left() + 2, r->height() / 2));
        return card.pixelColor(at * card.devicePixelRatio());
    };
    const QColor ground = groundOf(row);
    EXPECT_GT(ground.blueF(), ground.greenF() + 0.05);
    EXPECT_LT(colourDistance(groundOf(c.panel->rows()[0]), Theme::raised), 0.02);
}

// At the sidebar's width every label of the panel shows all its words, on as
// many lines as it takes, inside its row: the long switch titles wrap.
TEST(CaptionsPanel, EveryLabelIsShownWholeAtTheSidebarsWidth)
{
    CaptionsFixture c;
    c.import("talk.srt", "1\n00:00:00,500 --> 00:00:01,500\nWelcome to the demo\n");
    choose(inRowTitled<QComboBox>(c.panel, "Style"), "Marker");
    QCoreApplication::processEvents();
    ASSERT_EQ(c.f.sidebar->width(), 270);
    int checked = 0;
    for (QWidget* w : c.panel->findChildren<QWidget*>()) {
        const std::optional<QString> label = labelOf(w);
        if (!label || label->isEmpty() || !w->isVisibleTo(c.panel))
            continue;
        SCOPED_TRACE(label->toStdString());
        const DrawnText drawn(w);
        EXPECT_EQ(drawn.words().toCaseFolded().toStdString(), label->simplified().toCaseFolded().toStdString());
        EXPECT_TRUE(drawn.inside());
        ++checked;
    }
    EXPECT_GE(checked, 15);
    saveShot(c.panel->grab().toImage(), "captions-panel-labels.png");
}

// Typing past the row's width: the row grows a line, and the field grows with
// it, over the row's words.
TEST(CaptionsPanel, TheFieldFollowsItsRowAsTheWordsWrap)
{
    CaptionsFixture c;
    c.import("script.txt", "Short\nSecond line\n");
    CaptionRow* row = c.panel->rows()[0];
    ASSERT_EQ(row->lines(), 1);
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->wordsRect().right() - 2, row->height() / 2));
    CaptionField* field = c.panel->wordsField();
    ASSERT_TRUE(field->hasFocus());
    QTest::keyClicks(field, " words and more words than one line holds");
    ASSERT_EQ(field->toPlainText(), "Short words and more words than one line holds");
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    ASSERT_EQ(row->lines(), 2);
    const QRect words = row->wordsRect().adjusted(CaptionRow::kInset, CaptionRow::kInset, -CaptionRow::kInset,
                                                  -CaptionRow::kInset);
    const auto text = [](const QRect& r) {
        return QString::asprintf("%d,%d %dx%d", r.x(), r.y(), r.width(), r.height()).toStdString();
    };
    EXPECT_EQ(text(field->geometry()), text(QRect(row->mapTo(field->parentWidget(), words.topLeft()), words.size())));
    // Its lines lie over the row's, the first at the top, none scrolled away.
    const int middle = QFontMetrics(field->font()).lineSpacing() / 2;
    EXPECT_EQ(field->cursorForPosition(QPoint(0, middle)).position(), 0);
    EXPECT_EQ(field->cursorForPosition(QPoint(words.width() - 1, words.height() - middle)).position(),
              field->toPlainText().size());
    saveShot(c.panel->grab().toImage(), "captions-panel-editing.png");
}
