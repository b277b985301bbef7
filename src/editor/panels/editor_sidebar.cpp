#include "editor/panels/editor_sidebar.h"

#include "app/ui/format_time.h"
#include "app/ui/link_button.h"
#include "app/ui/symbols.h"
#include "app/ui/text_labels.h"
#include "app/ui/theme.h"
#include "editor/model/editor_model.h"
#include "editor/model/editor_services.h"
#include "editor/panels/labels.h"
#include "editor/window/timeline_shapes.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace quorbel {

namespace {

constexpr int kPadX = 14;
constexpr int kPadY = 12;
constexpr qreal kCardRadius = 14;

QString count(std::size_t n) { return QString::number(n); }

} // namespace

SidebarPanels& sidebarPanels()
{
    static SidebarPanels panels;
    return panels;
}

const EditorSidebar::SectionName EditorSidebar::sectionNames[kSections] = {
    {"background", "Background"}, {"camera", "Camera"},     {"zoom", "Zoom"},         {"cursor", "Cursor"},
    {"text", "Text"},             {"audio", "Audio"},       {"music", "Music"},       {"captions", "Captions"},
    {"blur", "Blur"},             {"privacy", "Privacy"},   {"cuts", "Trim & cuts"},
};

// ---- the header

SectionHeader::SectionHeader(const QString& title, QWidget* parent) : QAbstractButton(parent)
{
    setText(title);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SectionHeader::setOpen(bool open)
{
    if (open_ != open) {
        open_ = open;
        update();
    }
}

void SectionHeader::setSummary(const QString& summary)
{
    if (summary_ != summary) {
        summary_ = summary;
        update();
    }
}

QSize SectionHeader::sizeHint() const
{
    return {200, QFontMetrics(Theme::font(13, QFont::DemiBold)).height() + 2};
}

void SectionHeader::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    constexpr int chevron = 9;
    const QPixmap symbol = symbolPixmap(QStringLiteral("chevron.right"), chevron, Theme::dim, devicePixelRatioF());
    p.save();
    p.translate(chevron / 2.0, height() / 2.0);
    if (open_)
        p.rotate(90);
    p.drawPixmap(QPointF(-chevron / 2.0, -chevron / 2.0), symbol);
    p.restore();

    const int titleLeft = chevron + 8;
    const QFont titleFont = Theme::font(13, QFont::DemiBold);
    const QFont summaryFont = Theme::font(12);
    const int summaryWidth = std::min(QFontMetrics(summaryFont).horizontalAdvance(summary_) + 2, width() / 2);
    const int titleWidth = width() - titleLeft - summaryWidth - 8;
    p.setFont(titleFont);
    p.setPen(Theme::text);
    p.drawText(QRect(titleLeft, 0, titleWidth, height()), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(titleFont).elidedText(text(), Qt::ElideRight, titleWidth));
    p.setFont(summaryFont);
    p.setPen(Theme::dim);
    p.drawText(QRect(width() - summaryWidth, 0, summaryWidth, height()), Qt::AlignRight | Qt::AlignVCenter,
               QFontMetrics(summaryFont).elidedText(summary_, Qt::ElideRight, summaryWidth));
}

// ---- a section

SidebarSection::SidebarSection(EditorModel& model, const QString& id, const QString& title, QWidget* parent)
    : QWidget(parent), model_(model), id_(id), header_(new SectionHeader(title, this))
{
    setObjectName(QStringLiteral("section.") + id);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kPadX, kPadY, kPadX, kPadY);
    column->setSpacing(12);
    column->addWidget(header_);
    connect(header_, &QAbstractButton::clicked, this, [this] {
        QSet<QString> expanded = model_.expanded();
        if (!expanded.remove(id_))
            expanded.insert(id_);
        model_.setExpanded(std::move(expanded));
    });
}

void SidebarSection::setOpen(bool open)
{
    header_->setOpen(open);
    if (open == bool(panel_))
        return;
    if (open) {
        const PanelFactory& make = sidebarPanels().value(id_);
        if (make) {
            panel_ = make(model_, this);
            layout()->addWidget(panel_);
        }
    } else {
        delete panel_.data();
    }
    // The column lays the sections out again at their new heights.
    updateGeometry();
}

void SidebarSection::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(QRect(0, height() - 1, width(), 1), Theme::stroke);
}

// ---- the sidebar

namespace {

// The scrolling column: as tall as its rows need at the width it is given,
// wrapped hints included (a scroll area asks only for a width-free height).
class SectionColumn : public QWidget {
public:
    using QWidget::QWidget;

protected:
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::LayoutRequest || e->type() == QEvent::Resize)
            fitHeight();
        return QWidget::event(e);
    }

private:
    void fitHeight()
    {
        if (!layout())
            return;
        const int h = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width())
                                                    : layout()->totalSizeHint().height();
        if (minimumHeight() != h)
            setMinimumHeight(h);
    }
};

} // namespace

EditorSidebar::EditorSidebar(EditorModel& model, EditorViewActions actions, QWidget* parent)
    : QWidget(parent), model_(model), actions_(std::move(actions))
{
    setObjectName(QStringLiteral("editorSidebar"));
    setAttribute(Qt::WA_NoSystemBackground);
    auto* stack = new QVBoxLayout(this);
    // Inside the card's outline.
    stack->setContentsMargins(1, 1, 1, 1);
    stack->setSpacing(0);

    auto* column = new SectionColumn;
    auto* list = new QVBoxLayout(column);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);
    for (const SectionName& name : sectionNames) {
        auto* s = new SidebarSection(model, QString::fromLatin1(name.id), QString::fromLatin1(name.title), column);
        sections_.push_back(s);
        list->addWidget(s);
    }
    list->addStretch(1);
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The card shows through the list.
    scroll_->setStyleSheet(QStringLiteral(
        "QScrollArea { background: transparent; }"
        "QScrollBar:vertical { background: transparent; width: 8px; margin: 2px 1px 2px 0; }"
        "QScrollBar::handle:vertical { background: rgba(255, 255, 255, 60); border-radius: 3px; min-height: 24px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }"));
    scroll_->viewport()->setAutoFillBackground(false);
    scroll_->setWidget(column);
    column->setAutoFillBackground(false);
    stack->addWidget(scroll_, 1);

    // The footer, outside the scrolling list so it stays at the bottom.
    footer_ = new QWidget(this);
    footer_->setObjectName(QStringLiteral("sidebarFooter"));
    auto* foot = new QVBoxLayout(footer_);
    foot->setContentsMargins(0, 0, 0, 14);
    foot->setSpacing(10);
    foot->addWidget(hairline(footer_));
    auto* lengthRow = new QHBoxLayout;
    lengthRow->setContentsMargins(kPadX, 0, kPadX, 0);
    length_ = plainLabel({}, Theme::font(12, QFont::DemiBold, Theme::Design::monospaced), Theme::text, footer_);
    lengthRow->addWidget(plainLabel(QStringLiteral("Length"), Theme::font(12), Theme::dim, footer_));
    lengthRow->addStretch(1);
    lengthRow->addWidget(length_);
    foot->addLayout(lengthRow);
    delete_ = new LinkButton(QStringLiteral("Delete this take"), Theme::dim, [this] { deleteTake(); }, footer_);
    auto* deleteRow = new QHBoxLayout;
    deleteRow->setContentsMargins(kPadX, 0, kPadX, 0);
    deleteRow->addWidget(delete_);
    deleteRow->addStretch(1);
    foot->addLayout(deleteRow);
    stack->addWidget(footer_);

    connect(&model.document(), &EditDocument::changed, this, &EditorSidebar::refreshSummaries);
    for (auto signal : {&EditorModel::hasCameraChanged, &EditorModel::hasMicChanged, &EditorModel::scanningTextChanged,
                        &EditorModel::scanningFacesChanged, &EditorModel::outputDurationChanged})
        connect(&model, signal, this, &EditorSidebar::refreshSummaries);
    connect(&model, &EditorModel::expandedChanged, this, &EditorSidebar::refreshOpen);
    refreshSummaries();
    refreshOpen();
}

SidebarSection* EditorSidebar::section(const QString& id) const
{
    for (SidebarSection* s : sections_)
        if (s->id() == id)
            return s;
    return nullptr;
}

int EditorSidebar::hiddenCount()
{
    const PrivacySettings& p = model_.settings().privacy;
    found_.refresh(model_);
    const auto covered = [&](const std::vector<EditorModel::FoundItem>& items) {
        return int(std::count_if(items.begin(), items.end(),
                                 [&](const EditorModel::FoundItem& i) { return !model_.isShown(i); }));
    };
    return (p.hideSensitive ? covered(found_.items()) : 0) + (p.hideFaces ? covered(found_.faces()) : 0);
}

QString EditorSidebar::summary(const QString& id)
{
    const EditSettings& s = model_.settings();
    if (id == QLatin1String("background")) {
        switch (s.background.kind) {
        case BackgroundKind::gradient:
            {
            const std::string_view name = GradientPreset::find(s.background.gradientID).name;
            return QString::fromUtf8(name.data(), qsizetype(name.size()));
        }
        default:
            return label(s.background.kind);
        }
    }
    if (id == QLatin1String("camera"))
        return model_.hasCamera() ? label(s.camera.layout) : QStringLiteral("None");
    if (id == QLatin1String("zoom"))
        return count(s.zooms.size());
    if (id == QLatin1String("cursor")) {
        QString style = model_.meta().cursorHidden ? label(s.cursor.style) : QStringLiteral("Recorded");
        if (s.cursor.clickStyle != ClickStyle::none)
            style += QStringLiteral(" · ") + label(s.cursor.clickStyle);
        return style;
    }
    if (id == QLatin1String("text"))
        return count(s.texts.size());
    if (id == QLatin1String("audio"))
        return !model_.hasMic() ? QStringLiteral("None")
               : s.noiseReduction ? QStringLiteral("Clean")
                                  : QStringLiteral("Original");
    if (id == QLatin1String("music"))
        return s.music ? QString::fromStdString(s.music->title) : QStringLiteral("None");
    if (id == QLatin1String("captions"))
        return s.captions.empty()           ? QStringLiteral("None")
               : !s.captionStyle.enabled ? QStringLiteral("Hidden")
                                         : count(s.captions.size());
    if (id == QLatin1String("blur"))
        return count(s.blurs.size());
    if (id == QLatin1String("privacy")) {
        if (model_.scanningText() || model_.scanningFaces())
            return QStringLiteral("Reading…");
        if (!s.privacy.hideSensitive && !s.privacy.hideFaces)
            return QStringLiteral("Off");
        const int n = hiddenCount();
        return n == 1 ? QStringLiteral("1 hidden") : QString::number(n) + QStringLiteral(" hidden");
    }
    if (id == QLatin1String("cuts"))
        return count(s.cuts.size());
    return {};
}

void EditorSidebar::refreshSummaries()
{
    for (SidebarSection* s : sections_)
        s->header()->setSummary(summary(s->id()));
    const QString length = formatTimecode(model_.outputDuration());
    if (length_->text() != length)
        length_->setText(length);
}

void EditorSidebar::refreshOpen()
{
    const QSet<QString>& expanded = model_.expanded();
    for (SidebarSection* s : sections_)
        s->setOpen(expanded.contains(s->id()));
}

void EditorSidebar::deleteTake()
{
    // The sidebar goes with the editor: what the steps after closing need is
    // taken now.
    const Recording take = model_.recording();
    const EditorViewActions actions = actions_;
    std::filesystem::path folder = take.folder;
    if (!folder.has_filename())
        folder = folder.parent_path();
    desktop::Confirm question;
    question.alert.message = QStringLiteral("Delete ") + QString::fromStdString(folder.filename().string())
                           + QStringLiteral("?");
    question.alert.informativeText = QStringLiteral("The take is moved to the Trash.");
    question.confirmTitle = QStringLiteral("Delete");
    question.cancelTitle = QStringLiteral("Cancel");
    if (!editorServices().confirm(question))
        return;
    if (actions.closeEditor)
        actions.closeEditor();
    if (actions.deleteRecording)
        actions.deleteRecording(take);
}

void EditorSidebar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPainterPath card = smoothRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCardRadius);
    p.fillPath(card, Theme::panel);
    p.strokePath(card, QPen(Theme::stroke, 1));
}

} // namespace quorbel
