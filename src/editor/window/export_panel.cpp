#include "editor/window/export_panel.h"

#include "app/ui/button_styles.h"
#include "app/ui/format_time.h"
#include "app/ui/segmented_picker.h"
#include "app/ui/text_labels.h"
#include "app/ui/theme.h"
#include "editor/model/editor_model.h"
#include "pipeline/video_composition.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QShortcut>
#include <QVBoxLayout>

#include <array>
#include <cmath>

namespace quorbel {

namespace {

constexpr int kWidth = 320;
constexpr std::array<std::int64_t, 4> kHeights {720, 1080, 1440, 2160};
constexpr std::array<ExportQuality, 3> kQualities {ExportQuality::best, ExportQuality::balanced, ExportQuality::small};

QString describe(ExportQuality quality)
{
    switch (quality) {
    case ExportQuality::best:
        return QStringLiteral("For YouTube and keeping");
    case ExportQuality::balanced:
        return QStringLiteral("Sharp, for most sharing");
    case ExportQuality::small:
        return QStringLiteral("For Slack, email and chat");
    }
    return {};
}

// A caption over its control, 6 apart.
QWidget* section(const QString& caption, std::initializer_list<QWidget*> content)
{
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(plainLabel(caption, Theme::font(11, QFont::Medium), Theme::dim));
    for (QWidget* w : content)
        layout->addWidget(w);
    return box;
}

// Bytes as the desktop shows file sizes (decimal units: 1 MB is 1,000,000
// bytes). The estimate is clamped before it becomes a whole number.
QString fileSize(double bytes)
{
    const double clamped = std::isfinite(bytes) ? std::clamp(bytes, 0.0, 9.2e18) : (bytes > 0 ? 9.2e18 : 0.0);
    // The number keeps its unit when the line wraps.
    return QLocale()
        .formattedDataSize(static_cast<qint64>(clamped), 1, QLocale::DataSizeSIFormat)
        .replace(QLatin1Char(' '), QChar(0x00A0));
}

} // namespace

int ExportPanel::formatChoice(bool gif, bool hevc)
{
    return gif ? 2 : hevc ? 1 : 0;
}

ExportPanel::ExportPanel(EditorModel& model, QWidget* parent) : QWidget(parent), model_(model)
{
    setFixedWidth(kWidth);
    // The popover's own ground.
    QPalette ground = palette();
    ground.setColor(QPalette::Window, Theme::panel);
    setPalette(ground);
    setAutoFillBackground(true);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(16, 16, 16, 16);
    stack->setSpacing(12);

    stack->addWidget(plainLabel(QStringLiteral("Export"), Theme::font(14, QFont::DemiBold), Theme::text));

    format_ = new QComboBox;
    format_->addItems({QStringLiteral("MP4 · H.264 · plays everywhere"), QStringLiteral("MP4 · HEVC · smaller files"),
                       QStringLiteral("GIF · for docs, issues and chat")});
    format_->setToolTip(QStringLiteral(
        "HEVC files are smaller, but some older players can't open them. GIFs loop and have no sound."));
    format_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    connect(format_, &QComboBox::activated, this, &ExportPanel::chooseFormat);
    auto* formatRow = new QWidget;
    auto* formatLayout = new QHBoxLayout(formatRow);
    formatLayout->setContentsMargins(0, 0, 0, 0);
    formatLayout->addWidget(format_);
    formatLayout->addStretch();
    stack->addWidget(section(QStringLiteral("Format"), {formatRow}));

    size_ = new SegmentedPicker({QStringLiteral("720p"), QStringLiteral("1080p"), QStringLiteral("1440p"),
                                 QStringLiteral("4K")});
    connect(size_, &SegmentedPicker::activated, this, [this](int i) {
        model_.document().set(field<&EditSettings::exportHeight>, kHeights[static_cast<std::size_t>(i)]);
    });
    gifSize_ = plainLabel(QStringLiteral("480p · 15 fps · no sound"), Theme::font(12, QFont::Normal), Theme::dim);
    sizeSection_ = section(QStringLiteral("Size"), {size_, gifSize_});
    stack->addWidget(sizeSection_);

    quality_ = new SegmentedPicker({QStringLiteral("Best"), QStringLiteral("Balanced"), QStringLiteral("Small")});
    connect(quality_, &SegmentedPicker::activated, this, [this](int i) {
        model_.document().set(field<&EditSettings::exportQuality>, kQualities[static_cast<std::size_t>(i)]);
    });
    estimate_ = plainLabel({}, Theme::font(12, QFont::Normal), Theme::dim);
    estimate_->setWordWrap(true); // a long phrase with a large size takes a second line
    qualitySection_ = section(QStringLiteral("Quality"), {quality_, estimate_});
    stack->addWidget(qualitySection_);

    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    length_ = plainLabel({}, Theme::font(12, QFont::Normal), Theme::dim);
    row->addWidget(length_, 0, Qt::AlignVCenter);
    row->addStretch();
    button_ = new StyledButton(QString(), PillButtonStyle {Theme::yellow, Qt::black});
    connect(button_, &StyledButton::clicked, this, &ExportPanel::startExport);
    row->addWidget(button_, 0, Qt::AlignVCenter);
    stack->addLayout(row);

    // Return is the panel's default action.
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        connect(shortcut, &QShortcut::activated, this, [this] {
            if (button_->isEnabled())
                startExport();
        });
    }

    for (const auto changed : {&EditorModel::settingsAssigned, &EditorModel::outputDurationChanged,
                               &EditorModel::isLoadedChanged, &EditorModel::exportProgressChanged})
        connect(&model_, changed, this, &ExportPanel::refresh);
    refresh();
}

QSize ExportPanel::sizeHint() const
{
    // Only the wrapping estimate line makes the height depend on the width;
    // without it (a GIF) the layout's own hint holds.
    const QLayout* stack = layout();
    return {kWidth, stack->hasHeightForWidth() ? stack->totalHeightForWidth(kWidth) : stack->totalSizeHint().height()};
}

void ExportPanel::chooseFormat(int choice)
{
    // Two assignments for an MP4 entry: the format, then the codec. A GIF
    // keeps the codec chosen before, which it does not use.
    EditDocument& document = model_.document();
    document.set(field<&EditSettings::exportGIF>, choice == 2);
    if (choice != 2)
        document.set(field<&EditSettings::exportHEVC>, choice == 1);
}

void ExportPanel::refresh()
{
    const EditSettings& s = model_.settings();
    const bool gif = s.exportGIF;
    format_->setCurrentIndex(formatChoice(gif, s.exportHEVC));
    const auto height = std::find(kHeights.begin(), kHeights.end(), s.exportHeight);
    size_->setCurrent(height == kHeights.end() ? -1 : static_cast<int>(height - kHeights.begin()));
    size_->setVisible(!gif);
    gifSize_->setVisible(gif);
    qualitySection_->setVisible(!gif);
    const auto quality = std::find(kQualities.begin(), kQualities.end(), s.exportQuality);
    quality_->setCurrent(quality == kQualities.end() ? -1 : static_cast<int>(quality - kQualities.begin()));
    estimate_->setText(describe(s.exportQuality) + QStringLiteral(" · up to about ")
                       + fileSize(CompositionBuilder::estimatedExportBytes(s, model_.outputDuration())));
    // The section's height depends on the line's: its cached size goes too.
    qualitySection_->updateGeometry();
    length_->setText(QStringLiteral("Length ") + formatSeconds(model_.outputDuration()));
    button_->setText(gif ? QStringLiteral("Export GIF") : QStringLiteral("Export MP4"));
    button_->updateGeometry();
    button_->setEnabled(model_.isLoaded() && !model_.exportProgress());
}

void ExportPanel::startExport()
{
    model_.setShowExportOptions(false);
    model_.exportTake();
}

} // namespace quorbel
