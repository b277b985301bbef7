#include "editor/panels/text_panel.h"

#include "app/ui/color_well.h"
#include "app/ui/format_time.h"
#include "app/ui/link_button.h"
#include "app/ui/switch_row.h"
#include "app/ui/text_labels.h"
#include "app/ui/theme.h"
#include "editor/panels/labels.h"
#include "editor/window/timeline_shapes.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QVBoxLayout>

#include <algorithm>

namespace quorbel {

namespace {

constexpr int kPadX = 8;
constexpr int kPadY = 6;
constexpr int kMaxLines = 4;

QFont rowFont() { return Theme::font(12); }
QFont timeFont() { return Theme::font(10, QFont::Normal, Theme::Design::monospaced); }

} // namespace

// ---- a row of the list

TextRow::TextRow(QWidget* parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void TextRow::showText(const TextOverlay& text, bool selected)
{
    const QString words = text.text.empty() ? QStringLiteral("Empty text") : QString::fromStdString(text.text);
    const QString time = formatTime(text.start);
    if (id_ == text.id && words == this->text() && time == time_ && selected == selected_)
        return;
    id_ = text.id;
    setText(words);
    time_ = time;
    selected_ = selected;
    update();
}

QSize TextRow::sizeHint() const
{
    return {200, kPadY + std::max(QFontMetrics(rowFont()).height(), QFontMetrics(timeFont()).height()) + kPadY};
}

QSize TextRow::minimumSizeHint() const { return {40, sizeHint().height()}; }

void TextRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(smoothRect(QRectF(rect()), 6), selected_ ? Theme::orange : Theme::raised);
    const QRect inner = rect().adjusted(kPadX, 0, -kPadX, 0);
    p.setFont(timeFont());
    const int timeWidth = QFontMetrics(timeFont()).horizontalAdvance(time_);
    p.setPen(selected_ ? QColor::fromRgbF(0, 0, 0, 0.6f) : Theme::dim);
    p.drawText(inner, Qt::AlignRight | Qt::AlignVCenter, time_);
    // One line of plain text, whatever the title holds.
    QString line = text();
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    p.setFont(rowFont());
    p.setPen(selected_ ? QColor(Qt::black) : Theme::text);
    const int room = inner.width() - timeWidth - 8;
    p.drawText(QRect(inner.left(), 0, room, height()), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(rowFont()).elidedText(line, Qt::ElideRight, room));
}

// ---- the text field

TitleField::TitleField(QWidget* parent) : QPlainTextEdit(parent)
{
    setPlaceholderText(QStringLiteral("Text"));
    setFont(Theme::font(12));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
    setFrameShape(QFrame::NoFrame);
    setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; border: 1px solid %2; border-radius: 5px; "
                                 "padding: 2px 4px; color: %3; }")
                      .arg(Theme::raised.name(QColor::HexArgb), QColor::fromRgbF(1, 1, 1, 0.16f).name(QColor::HexArgb),
                           Theme::text.name(QColor::HexArgb)));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this, &TitleField::fit);
    fit();
}

int TitleField::shownLines() const
{
    const int line = QFontMetrics(font()).lineSpacing();
    return std::max(1, (height() - 12) / std::max(1, line));
}

void TitleField::fit()
{
    // The document's height in lines (a wrapped line counts as it is shown).
    int lines = 0;
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next())
        lines += std::max(1, b.layout() ? b.layout()->lineCount() : 1);
    lines = std::clamp(lines, 1, kMaxLines);
    setFixedHeight(lines * QFontMetrics(font()).lineSpacing() + 12);
    setVerticalScrollBarPolicy(lines == kMaxLines ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

// ---- the panel

TextPanel::TextPanel(EditorModel& model, QWidget* parent) : Panel(model, parent)
{
    const auto selected = [this] { return selectedElement<&EditSettings::texts>(&EditorModel::selectedText); };
    const auto member = [this](auto m) { return selectedMember<&EditSettings::texts>(&EditorModel::selectedText, m); };
    const auto hasSelection = [selected] { return selected().has_value(); };

    button(QStringLiteral("Add text at the playhead"), [this] { this->model().addText(); });

    // 2: the list, from two texts on; its rows are kept and shown again.
    list_ = add(new QWidget, [this] { return settings().texts.size() >= 2; });
    auto* listLayout = new QVBoxLayout(list_);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(4);
    onRefresh([this] { showList(); });

    // 3: the selected text.
    add(new SmallHeading(QStringLiteral("Selected text")), hasSelection);
    field_ = add(new TitleField, hasSelection);
    const Binding<std::string> words = member(&TextOverlay::text);
    connect(field_, &QPlainTextEdit::textChanged, this, [this, words] {
        const std::string typed = field_->toPlainText().toStdString();
        if (typed != words.get())
            words.set(typed);
    });
    onRefresh([this, words] {
        // Only a text changed elsewhere (undo, another control) is put in:
        // while typing the field already holds it, caret and all.
        const QString stored = QString::fromStdString(words.get());
        if (field_->toPlainText() != stored) {
            const QSignalBlocker block(field_);
            field_->setPlainText(stored);
        }
    });
    slider(QStringLiteral("Size"), 24, 160, member(&TextOverlay::fontSize),
           [](double v) { return QString::asprintf("%.0f pt", v); }, hasSelection);
    fontMenu(QStringLiteral("Font"), member(&TextOverlay::fontName), hasSelection);

    auto* looks = add(new QWidget, hasSelection);
    auto* looksRow = new QHBoxLayout(looks);
    looksRow->setContentsMargins(0, 0, 0, 0);
    looksRow->setSpacing(14);
    for (const auto& [title, m] : {std::pair(QStringLiteral("Bold"), &TextOverlay::bold),
                                   std::pair(QStringLiteral("Italic"), &TextOverlay::italic)}) {
        auto* toggle = bindSwitch(new SwitchRow(title), member(m));
        toggle->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        looksRow->addWidget(toggle);
    }
    looksRow->addStretch(1);
    auto* textColor = bindWell(new ColorWell(true), member(&TextOverlay::color));
    textColor->setToolTip(QStringLiteral("Text color"));
    looksRow->addWidget(textColor);

    menu(QStringLiteral("Style"),
         choices({TextStyle::darkPill, TextStyle::lightPill, TextStyle::colorPill, TextStyle::outline,
                  TextStyle::highlight, TextStyle::plain}),
         member(&TextOverlay::style), hasSelection);
    const auto styleIs = [selected](TextStyle style) {
        return [selected, style] {
            const auto b = selected();
            return b && b->read().style == style;
        };
    };
    color(QStringLiteral("Pill color"), false, member(&TextOverlay::accent), styleIs(TextStyle::colorPill));
    color(QStringLiteral("Marker color"), false, member(&TextOverlay::accent), styleIs(TextStyle::highlight));
    menu(QStringLiteral("Animation"),
         choices({TextAnimation::rise, TextAnimation::fade, TextAnimation::pop, TextAnimation::typewriter}),
         member(&TextOverlay::entrance), hasSelection);
    slider(QStringLiteral("Left ↔ right"), 0, 1, member(&TextOverlay::x), &ValueSlider::percent, hasSelection);
    slider(QStringLiteral("Top ↕ bottom"), 0, 1, member(&TextOverlay::y), &ValueSlider::percent, hasSelection);
    add(new LinkButton(QStringLiteral("Remove this text"), Theme::dim, [this] { this->model().deleteSelection(); }),
        hasSelection);
    add(new HintText(QStringLiteral("Select an orange block on the timeline to edit its text.")),
        [hasSelection] { return !hasSelection(); });
    refresh();
}

void TextPanel::showList()
{
    const std::vector<TextOverlay>& texts = settings().texts;
    if (texts.size() < 2)
        return;
    // Rows are reused, so the list keeps its place while titles change.
    while (rows_.size() < texts.size()) {
        auto* row = new TextRow(list_);
        connect(row, &QAbstractButton::clicked, this, [this, row] { model().selectText(row->textId()); });
        list_->layout()->addWidget(row);
        rows_.push_back(row);
    }
    while (rows_.size() > texts.size()) {
        delete rows_.back();
        rows_.pop_back();
    }
    const std::optional<QUuid> selected = model().selectedText();
    for (std::size_t i = 0; i < texts.size(); ++i)
        rows_[i]->showText(texts[i], selected == texts[i].id);
}

} // namespace quorbel
