#include "editor/panels/script_panel.h"

#include "app/ui/button_styles.h"
#include "app/ui/spinner.h"
#include "app/ui/symbol_button.h"
#include "app/ui/symbols.h"
#include "app/ui/text_labels.h"
#include "app/ui/theme.h"
#include "editor/model/editor_model.h"
#include "editor/window/timeline_shapes.h"

#include <QContextMenuEvent>
#include <QHash>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace quorbel {

namespace {

constexpr double kParagraphGap = 16;
constexpr double kLineGap = 4;
constexpr double kWordInset = 1;

QFont wordFont() { return Theme::font(14); }

// Plain text that wraps.
QLabel* text(const QString& words, const QFont& font, const QColor& colour, QWidget* parent = nullptr)
{
    QLabel* l = plainLabel(words, font, colour, parent);
    l->setWordWrap(true);
    return l;
}

} // namespace

// ---- the words

ScriptWords::ScriptWords(EditorModel& model, QWidget* parent) : QWidget(parent), model_(model)
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setFont(wordFont());
    setCursor(Qt::PointingHandCursor);
    connect(&model, &EditorModel::paragraphsChanged, this, &ScriptWords::takeParagraphs);
    // The kept parts are those of the composition last built.
    connect(&model, &EditorModel::outputDurationChanged, this, &ScriptWords::takeKept);
    connect(&model.document(), &EditDocument::changed, this, [this](EditAspects changed) {
        EditAspects cutting;
        for (EditAspect a : {EditAspect::cuts, EditAspect::trimStart, EditAspect::trimEnd})
            cutting.add(a);
        if (changed.overlaps(cutting))
            takeKept();
    });
    connect(&model.wordTracker(), &WordTracker::currentWordChanged, this, &ScriptWords::takeCurrent);
    takeParagraphs();
}

void ScriptWords::takeParagraphs()
{
    paragraphs_ = model_.paragraphs();
    words_.clear();
    // Each word measured once (speech repeats its words).
    const QFontMetricsF fm(wordFont());
    QHash<QString, double> widths;
    for (std::size_t p = 0; p < paragraphs_.size(); ++p)
        for (const TranscriptWord& w : paragraphs_[p]) {
            const QString shown = QString::fromStdString(w.text) + QLatin1Char(' ');
            auto width = widths.find(shown);
            if (width == widths.end())
                width = widths.insert(shown, fm.horizontalAdvance(shown) + 2 * kWordInset);
            words_.push_back({w, int(p), shown, *width, {}});
        }
    laidOutWidth_ = -1;
    takeKept();
    takeCurrent();
    updateGeometry();
    update();
}

void ScriptWords::takeKept()
{
    const TimeMap map = model_.timeMap();
    const std::vector<Span>& spans = map.spans();
    std::vector<bool> kept(words_.size());
    for (std::size_t i = 0; i < words_.size(); ++i) {
        const double middle = (words_[i].word.start + words_[i].word.end) / 2;
        // Ends included: a middle on the edge of a kept span is kept.
        kept[i] = std::any_of(spans.begin(), spans.end(),
                              [&](const Span& s) { return middle >= s.start && middle <= s.end; });
    }
    if (kept != kept_) {
        kept_ = std::move(kept);
        update();
    }
}

void ScriptWords::takeCurrent()
{
    std::optional<int> next;
    if (const auto id = model_.wordTracker().currentWord())
        for (std::size_t i = 0; i < words_.size(); ++i)
            if (words_[i].word.id == *id) {
                next = int(i);
                break;
            }
    if (next == current_)
        return;
    // Only the two words repaint.
    for (const auto& i : {current_, next})
        if (i && laidOutWidth_ == width())
            update(words_[std::size_t(*i)].rect.toAlignedRect().adjusted(-1, -1, 1, 1));
    current_ = next;
}

double ScriptWords::layOut(int width, bool place)
{
    if (place && width == laidOutWidth_)
        return height_;
    const double line = QFontMetricsF(wordFont()).height();
    double x = 0, y = 0;
    int paragraph = -1;
    for (Placed& w : words_) {
        if (w.paragraph != paragraph) {
            if (paragraph >= 0)
                y += line + kParagraphGap;
            paragraph = w.paragraph;
            x = 0;
        } else if (x > 0 && x + w.advance > width) {
            y += line + kLineGap;
            x = 0;
        }
        if (place)
            w.rect = QRectF(x, y, w.advance, line);
        x += w.advance;
    }
    const double height = words_.empty() ? 0 : y + line;
    if (place) {
        height_ = height;
        laidOutWidth_ = width;
    }
    return height;
}

int ScriptWords::heightForWidth(int width) const
{
    // Measuring places nothing: the words' rectangles are the shown width's.
    return int(std::ceil(const_cast<ScriptWords*>(this)->layOut(width, false)));
}

QSize ScriptWords::sizeHint() const { return {280, heightForWidth(280)}; }

void ScriptWords::resizeEvent(QResizeEvent*) { layOut(width(), true); }

QRectF ScriptWords::wordRect(int index)
{
    layOut(width(), true);
    return words_[std::size_t(index)].rect;
}

std::optional<int> ScriptWords::wordAt(QPointF point)
{
    layOut(width(), true);
    // Words lie in reading order, so lines by ascending y.
    auto it = std::lower_bound(words_.begin(), words_.end(), point.y(),
                               [](const Placed& w, double y) { return w.rect.bottom() < y; });
    for (; it != words_.end() && it->rect.top() <= point.y(); ++it)
        if (it->rect.contains(point))
            return int(it - words_.begin());
    return std::nullopt;
}

void ScriptWords::paintEvent(QPaintEvent* event)
{
    layOut(width(), true);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF exposed = event->rect();
    auto it = std::lower_bound(words_.begin(), words_.end(), exposed.top(),
                               [](const Placed& w, double y) { return w.rect.bottom() < y; });
    QFont plain = wordFont();
    QFont struck = plain;
    struck.setStrikeOut(true);
    const QColor cutInk = QColor::fromRgbF(0.91f, 0.3f, 0.25f, 0.75f);
    for (; it != words_.end() && it->rect.top() <= exposed.bottom(); ++it) {
        const int i = int(it - words_.begin());
        const bool cut = !kept_[std::size_t(i)];
        const bool lit = !cut && current_ == i;
        if (lit)
            p.fillPath(smoothRect(it->rect, 3), Theme::yellow);
        p.setFont(cut ? struck : plain);
        p.setPen(cut ? cutInk : lit ? QColor(Qt::black) : Theme::text);
        p.drawText(it->rect.adjusted(kWordInset, 0, -kWordInset, 0), Qt::AlignLeft | Qt::AlignVCenter, it->shown);
    }
}

void ScriptWords::mousePressEvent(QMouseEvent* event)
{
    pressed_ = event->button() == Qt::LeftButton ? wordAt(event->position()) : std::nullopt;
}

void ScriptWords::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && pressed_ && wordAt(event->position()) == pressed_)
        model_.seek(words_[std::size_t(*pressed_)].word.start);
    pressed_.reset();
}

QMenu* ScriptWords::menuFor(int index)
{
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const TranscriptWord word = words_[std::size_t(index)].word;
    const std::vector<TranscriptWord> paragraph = paragraphs_[std::size_t(words_[std::size_t(index)].paragraph)];
    EditorModel& m = model_;
    if (!kept_[std::size_t(index)]) {
        menu->addAction(QStringLiteral("Bring this word back"), this, [&m, word] { m.restoreWord(word); });
    } else {
        menu->addAction(QStringLiteral("Cut this word"), this, [&m, word] { m.cutWords({word}); });
        menu->addAction(QStringLiteral("Cut this whole paragraph"), this, [&m, paragraph] { m.cutWords(paragraph); });
        menu->addSeparator();
        menu->addAction(QStringLiteral("Show this paragraph as a title"), this,
                        [&m, paragraph] { m.addTitle(paragraph); });
    }
    return menu;
}

void ScriptWords::contextMenuEvent(QContextMenuEvent* event)
{
    if (const auto i = wordAt(event->pos()))
        menuFor(*i)->popup(event->globalPos());
}

// ---- the panel

ScriptPanel::ScriptPanel(EditorModel& model, QWidget* parent) : QWidget(parent), model_(model)
{
    setObjectName(QStringLiteral("scriptPanel"));
    setAttribute(Qt::WA_NoSystemBackground);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(1, 1, 1, 1);
    stack->setSpacing(0);

    auto* header = new QWidget(this);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(14, 14, 14, 14);
    auto* title = plainLabel(QStringLiteral("Script"), Theme::font(15, QFont::DemiBold), Theme::text, header);
    auto* close = new SymbolButton(QStringLiteral("xmark"), 11, Theme::dim, header);
    close->setObjectName(QStringLiteral("closeScript"));
    connect(close, &QAbstractButton::clicked, this, [this] { model_.setShowScript(false); });
    headerRow->addWidget(title);
    headerRow->addStretch(1);
    headerRow->addWidget(close);
    stack->addWidget(header);
    stack->addWidget(hairline(this));

    pages_ = new QStackedWidget(this);
    stack->addWidget(pages_, 1);

    // Transcribing.
    auto* listening = new QWidget;
    auto* listeningColumn = new QVBoxLayout(listening);
    listeningColumn->setSpacing(10);
    listeningColumn->addStretch(1);
    listeningColumn->addWidget(new Spinner(24), 0, Qt::AlignHCenter);
    listeningColumn->addWidget(plainLabel(QStringLiteral("Listening to your take…"), Theme::font(12), Theme::dim), 0,
                               Qt::AlignHCenter);
    listeningColumn->addStretch(1);
    pages_->addWidget(listening);

    // No transcript.
    auto* none = new QWidget;
    auto* noneColumn = new QVBoxLayout(none);
    noneColumn->setContentsMargins(14, 14, 14, 14);
    noneColumn->setSpacing(12);
    noneColumn->addWidget(text(QStringLiteral("Turn your voice into an editable script. Cut words and the video is "
                                              "cut with them."),
                               Theme::font(13), Theme::text));
    auto* transcribe = new StyledButton(QStringLiteral("Transcribe this take"), PillButtonStyle {Theme::yellow, Qt::black});
    connect(transcribe, &QAbstractButton::clicked, this, [this] { model_.transcribe(); });
    noneColumn->addWidget(transcribe, 0, Qt::AlignLeft);
    noneColumn->addWidget(new HintText(QStringLiteral("Runs on your computer with offline speech recognition.")));
    noneError_ = text({}, Theme::font(12), Theme::orange);
    noneColumn->addWidget(noneError_);
    noneColumn->addStretch(1);
    pages_->addWidget(none);

    // Ready: the words, then what can be done with them.
    auto* ready = new QWidget;
    auto* readyColumn = new QVBoxLayout(ready);
    readyColumn->setContentsMargins(0, 0, 0, 0);
    readyColumn->setSpacing(0);
    auto* scroll = new QScrollArea(ready);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    auto* inset = new QWidget;
    auto* insetColumn = new QVBoxLayout(inset);
    insetColumn->setContentsMargins(14, 14, 14, 14);
    words_ = new ScriptWords(model, inset);
    insetColumn->addWidget(words_);
    insetColumn->addStretch(1);
    scroll->setWidget(inset);
    inset->setAutoFillBackground(false);
    readyColumn->addWidget(scroll, 1);
    readyColumn->addWidget(hairline(ready));
    auto* actions = new QWidget(ready);
    auto* actionColumn = new QVBoxLayout(actions);
    actionColumn->setContentsMargins(14, 14, 14, 14);
    actionColumn->setSpacing(8);
    auto* chips = new QHBoxLayout;
    chips->setSpacing(8);
    auto* fillers = new StyledButton(QStringLiteral("Remove ums & uhs"), ChipButtonStyle {});
    auto* pauses = new StyledButton(QStringLiteral("Tighten pauses"), ChipButtonStyle {});
    connect(fillers, &QAbstractButton::clicked, this, [this] { model_.cutFillers(); });
    connect(pauses, &QAbstractButton::clicked, this, [this] { model_.tightenPauses(); });
    chips->addWidget(fillers);
    chips->addWidget(pauses);
    chips->addStretch(1);
    actionColumn->addLayout(chips);
    auto* captions = new StyledButton(QStringLiteral("Turn into captions"), PillButtonStyle {Theme::purple, Qt::white});
    captions->setIcon(QIcon(symbolPixmap(QStringLiteral("captions.bubble"), 13, Qt::white, 2)));
    captions->setIconSize(QSize(13, 13));
    captions->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(captions, &QAbstractButton::clicked, this, [this] { model_.generateCaptions(); });
    actionColumn->addWidget(captions);
    // A refused word cut or a transcript that could not be saved says so
    // here too; without it the line would show only once the words are gone.
    readyError_ = text({}, Theme::font(12), Theme::orange);
    actionColumn->addWidget(readyError_);
    actionColumn->addWidget(new HintText(QStringLiteral("Click a word to jump to it. Right-click a word to cut it or "
                                                        "bring it back.")));
    readyColumn->addWidget(actions);
    pages_->addWidget(ready);

    for (auto signal : {&EditorModel::transcribingChanged, &EditorModel::transcriptChanged,
                        &EditorModel::transcriptErrorChanged})
        connect(&model, signal, this, &ScriptPanel::refresh);
    refresh();
}

ScriptPanel::State ScriptPanel::state() const
{
    if (model_.transcribing())
        return State::transcribing;
    const auto& t = model_.transcript();
    return t && !t->words.empty() ? State::ready : State::none;
}

void ScriptPanel::refresh()
{
    pages_->setCurrentIndex(int(state()));
    const QString error = model_.transcriptError().value_or(QString());
    for (QLabel* line : {noneError_, readyError_}) {
        line->setText(error);
        line->setVisible(!error.isEmpty());
    }
}

void ScriptPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPainterPath card = smoothRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14);
    p.fillPath(card, Theme::panel);
    p.strokePath(card, QPen(Theme::stroke, 1));
}

} // namespace quorbel
