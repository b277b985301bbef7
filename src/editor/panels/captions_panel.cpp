#include "editor/panels/captions_panel.h"

#include "app/ui/button_styles.h"
#include "app/ui/color_well.h"
#include "app/ui/format_time.h"
#include "app/ui/link_button.h"
#include "app/ui/switch_row.h"
#include "app/ui/symbols.h"
#include "app/ui/text_labels.h"
#include "app/ui/theme.h"
#include "editor/panels/labels.h"
#include "editor/window/timeline_shapes.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace quorbel {

namespace {

QFont wordsFont() { return Theme::font(12); }
QFont timeFont() { return Theme::font(10, QFont::Normal, Theme::Design::monospaced); }
QColor selectedGround() { return QColor::fromRgbF(0.66f, 0.5f, 0.98f, 0.18f); }

// A switch with a colour well at the end of its row.
QWidget* switchWithWell(SwitchRow* toggle, ColorWell* well)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    // Its title gives way (wrapped) before the well leaves the column.
    toggle->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    layout->addWidget(toggle);
    layout->addStretch(1);
    layout->addWidget(well);
    return row;
}

} // namespace

// ---- a caption's row

CaptionRow::CaptionRow(QWidget* parent) : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void CaptionRow::showCaption(const Caption& caption, bool selected)
{
    // Compared as stored first: a list of thousands is shown after every
    // keystroke, and only the row typed into has changed.
    if (caption.id == id_ && caption.text == text_ && caption.start == start_ && selected == selected_)
        return;
    const bool resized = caption.text != text_;
    if (resized)
        measuredWidth_ = -1;
    id_ = caption.id;
    text_ = caption.text;
    start_ = caption.start;
    words_ = QString::fromStdString(caption.text);
    time_ = formatTime(caption.start);
    selected_ = selected;
    if (resized)
        updateGeometry();
    update();
}

int CaptionRow::linesAt(int width) const
{
    // The list asks every row again whenever one row's height changes.
    if (width == measuredWidth_)
        return measuredLines_;
    measuredWidth_ = width;
    measuredLines_ = measureLines(width);
    return measuredLines_;
}

int CaptionRow::measureLines(int width) const
{
    const int room = std::max(10, width - kTimeWidth - 6 - 2 * kInset);
    const QFontMetrics fm(wordsFont());
    int lines = 0;
    for (const QString& paragraph : words_.split(QLatin1Char('\n'))) {
        QTextLayout layout(paragraph, wordsFont());
        layout.beginLayout();
        int n = 0;
        while (true) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(room);
            ++n;
        }
        layout.endLayout();
        lines += std::max(1, n);
        if (lines >= kMaxLines)
            break;
    }
    return std::clamp(lines, 1, kMaxLines);
}

int CaptionRow::lines() const { return linesAt(width()); }

int CaptionRow::heightForWidth(int width) const
{
    // A pixel beyond the lines: the field laid over the words scrolls its
    // last line out of sight without it.
    return linesAt(width) * QFontMetrics(wordsFont()).lineSpacing() + 2 * kInset + 1;
}

QSize CaptionRow::sizeHint() const { return {200, heightForWidth(200)}; }

QRect CaptionRow::wordsRect() const { return QRect(kTimeWidth + 6, 0, width() - kTimeWidth - 6, height()); }

void CaptionRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(timeFont());
    p.setPen(selected_ ? Theme::purple : Theme::dim);
    p.drawText(QRect(0, 4, kTimeWidth, QFontMetrics(timeFont()).height()), Qt::AlignLeft | Qt::AlignTop, time_);
    const QRect ground = wordsRect();
    p.fillPath(smoothRect(QRectF(ground), 5), selected_ ? selectedGround() : Theme::raised);
    p.setFont(wordsFont());
    p.setPen(Theme::text);
    p.setClipRect(ground.adjusted(kInset, kInset, -kInset, -kInset));
    // Plain text, wrapped at words as the field wraps it.
    p.drawText(ground.adjusted(kInset, kInset, -kInset, -kInset), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
               words_);
}

void CaptionRow::mousePressEvent(QMouseEvent* event) { event->setAccepted(event->button() == Qt::LeftButton); }

void CaptionRow::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint at = event->position().toPoint();
    if (at.x() < kTimeWidth)
        emit timeClicked();
    else if (wordsRect().contains(at))
        emit wordsClicked(at);
}

// ---- the field

CaptionField::CaptionField(QWidget* parent) : QPlainTextEdit(parent)
{
    setFont(wordsFont());
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
    // The row's ground shows through; the field adds only the caret and text.
    setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; color: %1; }")
                      .arg(Theme::text.name(QColor::HexArgb)));
    viewport()->setAutoFillBackground(false);
    document()->setDocumentMargin(0);
}

void CaptionField::focusOutEvent(QFocusEvent* event)
{
    QPlainTextEdit::focusOutEvent(event);
    // A menu of the field (its own context menu) keeps it.
    if (event->reason() != Qt::PopupFocusReason)
        emit left();
}

// ---- the panel

CaptionsPanel::CaptionsPanel(EditorModel& model, QWidget* parent) : Panel(model, parent)
{
    watch(EditAspect::captions);
    watch(&EditorModel::transcriptChanged);
    watch(&EditorModel::captionMessageChanged);
    watchSelection();
    const auto any = [this] { return !settings().captions.empty(); };
    const auto usesStyle = [this, any](TextStyle s) {
        return [this, any, s] { return any() && settings().captionStyle.style == s; };
    };

    auto* make = button(QStringLiteral("Make captions from the script"), [this] { this->model().generateCaptions(); });
    make->setIcon(QIcon(symbolPixmap(QStringLiteral("captions.bubble"), 13, Theme::text, 2)));
    auto* import = button(QStringLiteral("Import script or subtitles…"), [this] { this->model().importCaptions(); });
    import->setIcon(QIcon(symbolPixmap(QStringLiteral("square.and.arrow.down"), 13, Theme::text, 2)));
    for (StyledButton* b : {make, import})
        b->setIconSize(QSize(13, 13));
    add(new HintText(QStringLiteral("To make captions from your voice, open Script (top right) and transcribe the take "
                                    "first. You can also import an .srt, .vtt or .txt file.")),
        [this] { return !this->model().transcript().has_value(); });
    QWidget* message = hint([this] { return this->model().captionMessage().value_or(QString()); });
    QPalette purple = message->palette();
    purple.setColor(QPalette::WindowText, Theme::purple);
    message->setPalette(purple);

    toggle(QStringLiteral("Show captions"), bind(field<&EditSettings::captionStyle, &CaptionSettings::enabled>), any);
    add(new SmallHeading(QStringLiteral("Look")), any);
    fontMenu(QStringLiteral("Font"), bind(field<&EditSettings::captionStyle, &CaptionSettings::fontName>), any);
    slider(QStringLiteral("Size"), 24, 96, bind(field<&EditSettings::captionStyle, &CaptionSettings::fontSize>),
           [](double v) { return QString::asprintf("%.0f pt", v); }, any);
    auto* textColor = bindWell(new ColorWell(true), bind(field<&EditSettings::captionStyle, &CaptionSettings::color>));
    textColor->setToolTip(QStringLiteral("Text color"));
    add(switchWithWell(bindSwitch(new SwitchRow(QStringLiteral("Bold")),
                                  bind(field<&EditSettings::captionStyle, &CaptionSettings::bold>)),
                       textColor),
        any);
    menu(QStringLiteral("Style"),
         choices({TextStyle::darkPill, TextStyle::lightPill, TextStyle::colorPill, TextStyle::outline,
                  TextStyle::highlight, TextStyle::plain}),
         bind(field<&EditSettings::captionStyle, &CaptionSettings::style>), any);
    const auto accent = bind(field<&EditSettings::captionStyle, &CaptionSettings::accent>);
    color(QStringLiteral("Marker color"), false, accent, usesStyle(TextStyle::highlight));
    color(QStringLiteral("Pill color"), false, accent, usesStyle(TextStyle::colorPill));
    add(switchWithWell(bindSwitch(new SwitchRow(QStringLiteral("Light up the spoken word")),
                                  bind(field<&EditSettings::captionStyle, &CaptionSettings::highlightWords>)),
                       bindWell(new ColorWell(false),
                                bind(field<&EditSettings::captionStyle, &CaptionSettings::highlightColor>))),
        any);
    slider(QStringLiteral("Top ↕ bottom"), 0.05, 0.95, bind(field<&EditSettings::captionStyle, &CaptionSettings::y>),
           &ValueSlider::percent, any);
    add(new SmallHeading(QStringLiteral("Lines")), any);
    add(new HintText(QStringLiteral("Edit the words here. Drag the purple blocks on the timeline to change their "
                                    "timing.")),
        any);

    list_ = add(new QWidget, any);
    auto* listLayout = new QVBoxLayout(list_);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(6);
    field_ = new CaptionField(list_);
    field_->hide();
    connect(field_, &QPlainTextEdit::textChanged, this, [this] {
        if (!editing_)
            return;
        // By id: a caption removed meanwhile is written nowhere.
        const std::string typed = field_->toPlainText().toStdString();
        if (const auto caption = ElementBinding<&EditSettings::captions>::find(document(), editing_->captionId()))
            if (caption->read().text != typed)
                caption->member(&Caption::text).set(typed);
    });
    connect(field_, &CaptionField::left, this, [this] {
        editing_ = nullptr;
        field_->hide();
    });
    connect(field_->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &CaptionsPanel::fitField);
    onRefresh([this] { showRows(); });

    auto* actions = add(new QWidget, any);
    auto* actionRow = new QHBoxLayout(actions);
    actionRow->setContentsMargins(0, 0, 0, 0);
    actionRow->addWidget(new LinkButton(QStringLiteral("Export .srt"), Theme::dim, [this] { this->model().exportSRT(); }));
    actionRow->addStretch(1);
    actionRow->addWidget(new LinkButton(QStringLiteral("Remove all captions"), Theme::red, [this] {
        document().set(field<&EditSettings::captions>, {});
        this->model().setSelectedCaption(std::nullopt);
        this->model().setCaptionMessage(std::nullopt);
    }));
    refresh();
}

void CaptionsPanel::showRows()
{
    const std::vector<Caption>& captions = settings().captions;
    // Rows are kept and shown again, so the list keeps its place and only a
    // row whose caption changed repaints.
    while (rows_.size() < captions.size()) {
        auto* row = new CaptionRow(list_);
        connect(row, &CaptionRow::timeClicked, this, [this, row] { model().selectCaption(row->captionId()); });
        connect(row, &CaptionRow::wordsClicked, this, [this, row](QPoint at) { edit(row, at); });
        // The field lies over the row being edited wherever the list puts it.
        row->installEventFilter(this);
        list_->layout()->addWidget(row);
        rows_.push_back(row);
    }
    while (rows_.size() > captions.size()) {
        if (editing_ == rows_.back()) {
            editing_ = nullptr;
            field_->hide();
        }
        delete rows_.back();
        rows_.pop_back();
    }
    const std::optional<QUuid> selected = model().selectedCaption();
    for (std::size_t i = 0; i < captions.size(); ++i)
        rows_[i]->showCaption(captions[i], selected == captions[i].id);
    if (editing_) {
        // A change from elsewhere (undo) is put into the field; typing
        // already put it there, caret and all.
        if (field_->toPlainText() != editing_->words()) {
            const QSignalBlocker block(field_);
            field_->setPlainText(editing_->words());
        }
        fitField();
    }
}

void CaptionsPanel::edit(CaptionRow* row, std::optional<QPoint> point)
{
    editing_ = row;
    {
        const QSignalBlocker block(field_);
        field_->setPlainText(row->words());
    }
    fitField();
    field_->show();
    field_->raise();
    field_->setFocus(Qt::MouseFocusReason);
    QTextCursor caret = field_->textCursor();
    if (point)
        caret = field_->cursorForPosition(field_->viewport()->mapFromGlobal(row->mapToGlobal(*point)));
    else
        caret.movePosition(QTextCursor::End);
    field_->setTextCursor(caret);
}

bool CaptionsPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == editing_ && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        fitField();
    return Panel::eventFilter(watched, event);
}

void CaptionsPanel::fitField()
{
    if (!editing_)
        return;
    const QRect words = editing_->wordsRect().adjusted(CaptionRow::kInset, CaptionRow::kInset, -CaptionRow::kInset,
                                                       -CaptionRow::kInset);
    field_->setGeometry(QRect(editing_->mapTo(list_, words.topLeft()), words.size()));
    field_->setVerticalScrollBarPolicy(editing_->lines() >= CaptionRow::kMaxLines ? Qt::ScrollBarAsNeeded
                                                                                  : Qt::ScrollBarAlwaysOff);
}

} // namespace quorbel
