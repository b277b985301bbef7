#include "editor/window/editor_view.h"

#include "app/ui/button_styles.h"
#include "app/ui/symbol_button.h"
#include "app/ui/symbols.h"
#include "app/ui/theme.h"
#include "app/ui/tour_anchor.h"
#include "editor/model/editor_model.h"
#include "editor/window/control_row.h"
#include "editor/window/editor_timeline.h"
#include "editor/window/editor_view_parts.h"
#include "editor/window/export_panel.h"
#include "editor/window/preview_card.h"
#include "editor/window/timeline_shapes.h"
#include "platform/desktop/file_panels.h"

#include <QBoxLayout>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace quorbel {

namespace {

QIcon tinted(const QString& symbol, qreal side, const QColor& color)
{
    return QIcon(symbolPixmap(symbol, side, color, 2));
}

QIcon dot(qreal side, const QColor& color)
{
    QPixmap pm(QSize(static_cast<int>(side * 2), static_cast<int>(side * 2)));
    pm.setDevicePixelRatio(2);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(QRectF(0, 0, side, side));
    p.end();
    return QIcon(pm);
}

// A widget with nothing but layout, for the rows and columns of the window.
QWidget* plain(QWidget* parent)
{
    auto* w = new QWidget(parent);
    w->setAttribute(Qt::WA_NoSystemBackground);
    return w;
}

// Fills `column` with `content` (when there is any).
void fill(QWidget* column, QWidget* content)
{
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    if (content)
        layout->addWidget(content);
}

} // namespace

// ---- the export's progress bar

ProgressLine::ProgressLine(QWidget* parent) : QWidget(parent) { setFixedSize(140, 6); }

void ProgressLine::setValue(double value)
{
    value = std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0;
    if (value != value_) {
        value_ = value;
        update();
    }
}

void ProgressLine::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(0, 1, 0, -1);
    const double r = track.height() / 2;
    QPainterPath all;
    all.addRoundedRect(track, r, r);
    p.fillPath(all, QColor::fromRgbF(1, 1, 1, 0.12f));
    if (value_ > 0) {
        QPainterPath done;
        done.addRoundedRect(QRectF(track.left(), track.top(), std::max(track.height(), track.width() * value_),
                                   track.height()),
                            r, r);
        p.fillPath(done, Theme::yellow);
    }
}

// ---- the window

EditorView::EditorView(std::shared_ptr<EditorModel> model, EditorViewActions actions, QWidget* parent)
    : QWidget(parent), model_(std::move(model)), actions_(std::move(actions))
{
    setObjectName(QStringLiteral("editorView"));
    EditorModel& m = *model_;
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);

    // 1: the top bar.
    rows->addWidget(buildTopBar());

    // 2: the middle row.
    QWidget* middle = plain(this);
    auto* columns = new QHBoxLayout(middle);
    columns->setContentsMargins(12, 0, 12, 0);
    columns->setSpacing(10);
    sidebar_ = plain(middle);
    sidebar_->setObjectName(QStringLiteral("editor.sidebar"));
    setTourAnchor(sidebar_, QStringLiteral("editor.sidebar"));
    sidebar_->setFixedWidth(sidebarWidth);
    fill(sidebar_, editorViewParts().sidebar ? editorViewParts().sidebar(m, actions_, sidebar_) : nullptr);
    columns->addWidget(sidebar_);
    QWidget* preview = plain(middle);
    auto* previewColumn = new QVBoxLayout(preview);
    previewColumn->setContentsMargins(0, 0, 0, 0);
    previewColumn->setSpacing(10);
    card_ = new PreviewCard(m, preview);
    controls_ = new ControlRow(m, preview);
    controls_->setObjectName(QStringLiteral("editor.tools"));
    setTourAnchor(controls_, QStringLiteral("editor.tools"));
    previewColumn->addWidget(card_, 1);
    previewColumn->addWidget(controls_);
    columns->addWidget(preview, 1);
    scriptColumn_ = plain(middle);
    scriptColumn_->setObjectName(QStringLiteral("scriptColumn"));
    scriptColumn_->setFixedWidth(scriptWidth);
    fill(scriptColumn_, nullptr);
    columns->addWidget(scriptColumn_);
    rows->addWidget(middle, 1);

    // 3: the timeline, inset 12 all round.
    timelineBox_ = plain(this);
    auto* box = new QVBoxLayout(timelineBox_);
    box->setContentsMargins(12, 12, 12, 12);
    timeline_ = new EditorTimeline(m, timelineBox_);
    box->addWidget(timeline_);
    rows->addWidget(timelineBox_);

    // The export options, in a popup under the Export button.
    popup_ = new QFrame(this, Qt::Popup);
    popup_->setObjectName(QStringLiteral("exportPopup"));
    popup_->setAttribute(Qt::WA_NoSystemBackground);
    auto* popupLayout = new QVBoxLayout(popup_);
    popupLayout->setContentsMargins(1, 1, 1, 1);
    panel_ = new ExportPanel(m, popup_);
    popupLayout->addWidget(panel_);
    popup_->installEventFilter(this);

    for (auto signal : {&EditorModel::isLoadedChanged, &EditorModel::exportProgressChanged,
                        &EditorModel::canUndoChanged, &EditorModel::canRedoChanged})
        connect(&m, signal, this, &EditorView::refresh);
    connect(&m, &EditorModel::isLoadedChanged, this, [this] {
        if (model_->isLoaded() && editorViewParts().shownLoaded)
            editorViewParts().shownLoaded();
    });
    connect(&m, &EditorModel::showScriptChanged, this, &EditorView::refreshScript);
    connect(&m.document(), &EditDocument::changed, this, &EditorView::refreshTimelineHeight);
    connect(timeline_, &EditorTimeline::contentHeightChanged, this, &EditorView::refreshTimelineHeight);
    connect(&m, &EditorModel::showExportOptionsChanged, this, &EditorView::refreshExportPopup);
    connect(&m, &EditorModel::errorMessageChanged, this, &EditorView::refreshAlert);
    refresh();
    refreshScript();
    refreshTimelineHeight();
    refreshAlert();
}

void EditorView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (model_->isLoaded() && editorViewParts().shownLoaded)
        editorViewParts().shownLoaded();
}

EditorView::~EditorView()
{
    if (alert_)
        alert_->disconnect(this);
}

int EditorView::timelineHeight(int extraRows) { return 170 + 26 * std::clamp(extraRows, 0, 8); }

QWidget* EditorView::buildTopBar()
{
    EditorModel& m = *model_;
    topBar_ = plain(this);
    topBar_->setObjectName(QStringLiteral("topBar"));
    topBar_->setFixedHeight(topBarHeight);
    auto* row = new QHBoxLayout(topBar_);
    row->setContentsMargins(16, 14, 16, 0);
    row->setSpacing(14);
    // 1: room for the window's own controls on a desktop that draws them in.
    row->addSpacerItem(new QSpacerItem(64, 1, QSizePolicy::Fixed, QSizePolicy::Fixed));

    // 2: back to the takes.
    back_ = new StyledButton(QStringLiteral("Takes"), PlainButtonStyle {Theme::dim, 13, QFont::Medium}, topBar_);
    back_->setObjectName(QStringLiteral("back"));
    back_->setIcon(tinted(QStringLiteral("chevron.left"), 12, Theme::dim));
    back_->setIconSize(QSize(12, 12));
    back_->setIconSpacing(4);
    connect(back_, &QAbstractButton::clicked, this, [this] {
        // Edits that can't be saved are not dropped without asking.
        if (actions_.closeEditor && model_->mayClose())
            actions_.closeEditor();
    });
    row->addWidget(back_);

    // 3: the take's name, as it is (a folder name is no markup).
    takeName_ = new QLabel(topBar_);
    takeName_->setTextFormat(Qt::PlainText);
    takeName_->setFont(Theme::font(14, QFont::DemiBold));
    QPalette namePalette = takeName_->palette();
    namePalette.setColor(QPalette::WindowText, Theme::text);
    takeName_->setPalette(namePalette);
    takeName_->setText(QString::fromStdString(m.recording().folder.filename().string()));
    row->addWidget(takeName_);

    // 4
    row->addStretch(1);

    // 5: the export's progress.
    progressGroup_ = plain(topBar_);
    progressGroup_->setObjectName(QStringLiteral("exportProgress"));
    auto* progress = new QHBoxLayout(progressGroup_);
    progress->setContentsMargins(0, 0, 0, 0);
    progress->setSpacing(8);
    progressLine_ = new ProgressLine(progressGroup_);
    progressText_ = new QLabel(progressGroup_);
    progressText_->setTextFormat(Qt::PlainText);
    progressText_->setFont(Theme::mono());
    // As wide as the widest reading, so the group does not shift as it counts.
    progressText_->setMinimumWidth(QFontMetrics(Theme::mono()).horizontalAdvance(QStringLiteral("Exporting 100%")));
    QPalette dimPalette = progressText_->palette();
    dimPalette.setColor(QPalette::WindowText, Theme::dim);
    progressText_->setPalette(dimPalette);
    cancel_ = new StyledButton(QStringLiteral("Cancel"), ChipButtonStyle {}, progressGroup_);
    cancel_->setToolTip(QStringLiteral("Stop exporting (Esc)"));
    connect(cancel_, &QAbstractButton::clicked, this, [this] { model_->cancelExport(); });
    progress->addWidget(progressLine_);
    progress->addWidget(progressText_);
    progress->addWidget(cancel_);
    row->addWidget(progressGroup_);

    // 6: undo and redo on one plate.
    QWidget* pair = plain(topBar_);
    pair->setObjectName(QStringLiteral("undoRedo"));
    pair->installEventFilter(this);
    pair->setFixedHeight(28);
    auto* pairRow = new QHBoxLayout(pair);
    pairRow->setContentsMargins(0, 0, 0, 0);
    pairRow->setSpacing(2);
    undo_ = new SymbolButton(QStringLiteral("arrow.uturn.backward"), 14, Theme::text, pair, 0);
    redo_ = new SymbolButton(QStringLiteral("arrow.uturn.forward"), 14, Theme::text, pair, 0);
    for (auto [button, help] : {std::pair(undo_, QStringLiteral("Undo (Ctrl+Z)")),
                                std::pair(redo_, QStringLiteral("Redo (Ctrl+Shift+Z)"))}) {
        button->setFixedSize(30, 28);
        button->setDisabledOpacity(0.35);
        button->setToolTip(help);
        button->setFocusPolicy(Qt::NoFocus);
        pairRow->addWidget(button);
    }
    connect(undo_, &QAbstractButton::clicked, this, [this] { model_->undo(); });
    connect(redo_, &QAbstractButton::clicked, this, [this] { model_->redo(); });
    row->addWidget(pair, 0, Qt::AlignVCenter);

    // 7: the script panel.
    script_ = new StyledButton(QStringLiteral("Script"), PillButtonStyle {Theme::raised, Theme::text}, topBar_);
    script_->setObjectName(QStringLiteral("editor.script"));
    setTourAnchor(script_, QStringLiteral("editor.script"));
    script_->setIconSize(QSize(13, 13));
    connect(script_, &QAbstractButton::clicked, this, [this] { model_->setShowScript(!model_->showScript()); });
    row->addWidget(script_);

    // 8: a new recording.
    newRecording_ = new StyledButton(QStringLiteral("New recording"), PillButtonStyle {Theme::red, Qt::white}, topBar_);
    newRecording_->setObjectName(QStringLiteral("newRecording"));
    newRecording_->setIcon(dot(7, Qt::white));
    newRecording_->setIconSize(QSize(7, 7));
    newRecording_->setIconSpacing(8);
    connect(newRecording_, &QAbstractButton::clicked, this, [this] {
        if (actions_.newRecording)
            actions_.newRecording();
    });
    row->addWidget(newRecording_);

    // 9: export.
    export_ = new StyledButton(QStringLiteral("Export"), PillButtonStyle {Theme::yellow, Qt::black}, topBar_);
    export_->setObjectName(QStringLiteral("editor.export"));
    setTourAnchor(export_, QStringLiteral("editor.export"));
    export_->setIcon(tinted(QStringLiteral("square.and.arrow.up"), 13, Qt::black));
    export_->setIconSize(QSize(13, 13));
    export_->setIconSpacing(6);
    export_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    export_->setToolTip(QStringLiteral("Export the video (Ctrl+E)"));
    connect(export_, &QAbstractButton::clicked, this,
            [this] { model_->setShowExportOptions(!model_->showExportOptions()); });
    row->addWidget(export_);
    return topBar_;
}

void EditorView::refresh()
{
    const EditorModel& m = *model_;
    const auto& progress = m.exportProgress();
    progressGroup_->setVisible(progress.has_value());
    if (progress) {
        const double p = std::isfinite(*progress) ? std::clamp(*progress, 0.0, 1.0) : 0.0;
        progressLine_->setValue(p);
        progressText_->setText(QStringLiteral("Exporting %1%").arg(static_cast<int>(std::trunc(p * 100))));
    }
    undo_->setEnabled(m.canUndo());
    redo_->setEnabled(m.canRedo());
    export_->setEnabled(m.isLoaded() && !progress);
    if (!export_->isEnabled() && popup_->isVisible())
        popup_->hide();
}

void EditorView::refreshScript()
{
    const bool shown = model_->showScript();
    if (shown) {
        script_->setStyle(PillButtonStyle {Theme::yellow, Qt::black});
        script_->setIcon(tinted(QStringLiteral("text.alignleft"), 13, Qt::black));
    } else {
        script_->setStyle(PillButtonStyle {Theme::raised, Theme::text});
        script_->setIcon(tinted(QStringLiteral("text.alignleft"), 13, Theme::text));
    }
    if (shown && !scriptPanel_ && editorViewParts().scriptPanel) {
        scriptPanel_ = editorViewParts().scriptPanel(*model_, scriptColumn_);
        scriptColumn_->layout()->addWidget(scriptPanel_);
    }
    scriptColumn_->setVisible(shown);
}

void EditorView::refreshTimelineHeight()
{
    // A lane needs 31 points and a further caption row 26, more than the 26 a
    // row adds here: the timeline gets its content's height when that is taller,
    // so the ruler is never cut off, up to the tallest timeline the window allows.
    const int content = std::min(timeline_->contentHeight(), timelineHeight(8));
    timeline_->setFixedHeight(std::max(timelineHeight(model_->extraTimelineRows()), content));
}

void EditorView::refreshExportPopup()
{
    const bool wanted = model_->showExportOptions() && export_->isEnabled();
    if (!wanted) {
        if (popup_->isVisible())
            popup_->hide();
        return;
    }
    if (popup_->isVisible())
        return;
    // Under the button, its middle below the button's, inside the window.
    popup_->adjustSize();
    const QSize size = popup_->sizeHint();
    QPoint at = export_->mapToGlobal(QPoint(export_->width() / 2 - size.width() / 2, export_->height() + 8));
    const QRect window(mapToGlobal(QPoint(0, 0)), this->size());
    at.setX(std::clamp(at.x(), window.left() + 8, std::max(window.left() + 8, window.right() - 8 - size.width())));
    popup_->move(at);
    popup_->show();
}

void EditorView::refreshAlert()
{
    const auto& message = model_->errorMessage();
    if (message) {
        if (alert_) {
            desktop::setInformativePlainText(*alert_, *message);
            return;
        }
        alert_ = desktop::openAlert(desktop::Alert {QStringLiteral("Something went wrong"), *message}, this);
        alert_->setObjectName(QStringLiteral("errorAlert"));
        // Dismissing the alert clears the message; a new one brings it back.
        connect(alert_, &QDialog::finished, this, [this] {
            alert_ = nullptr;
            if (model_->errorMessage())
                model_->setErrorMessage(std::nullopt);
        });
        return;
    }
    if (alert_) {
        QMessageBox* box = alert_;
        alert_ = nullptr;
        box->close();
    }
}

bool EditorView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == popup_ && event->type() == QEvent::Hide) {
        // Dismissed (a click outside, Esc, or its own Export button).
        if (model_->showExportOptions())
            model_->setShowExportOptions(false);
    } else if (watched == popup_ && event->type() == QEvent::Paint) {
        QPainter p(popup_);
        p.fillRect(popup_->rect(), Theme::panel);
        p.setPen(QPen(Theme::stroke, 1));
        p.drawRect(QRectF(popup_->rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        return true;
    } else if (event->type() == QEvent::Paint && watched->objectName() == QLatin1String("undoRedo")) {
        auto* pair = static_cast<QWidget*>(watched);
        QPainter p(pair);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(smoothRect(QRectF(pair->rect()), 8), Theme::raised);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void EditorView::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), Theme::bg); }

} // namespace quorbel
