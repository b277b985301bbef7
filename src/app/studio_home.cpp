#include "app/studio_home.h"

#include "app/router.h"
#include "app/shell_hooks.h"
#include "app/take_grid.h"
#include "app/ui/button_styles.h"
#include "app/ui/symbol_button.h"
#include "app/ui/symbols.h"
#include "app/ui/text_labels.h"
#include "app/ui/theme.h"
#include "app/ui/tour_anchor.h"
#include "platform/desktop/workspace.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace quorbel {

namespace {

constexpr int headerHeight = 66;
// Symbols in the header take the size of the text around them.
constexpr qreal headerSymbol = 17;

QLabel* symbolLabel(const QString& symbol, qreal size, const QColor& color, QWidget* parent)
{
    auto* l = new QLabel(parent);
    l->setPixmap(symbolPixmap(symbol, size, color, parent->devicePixelRatioF()));
    l->setAlignment(Qt::AlignCenter);
    return l;
}

// The white dot before "New recording", 7 across.
QIcon recordDot()
{
    constexpr qreal scale = 4;
    QPixmap pm(QSize(7, 7) * scale);
    pm.fill(Qt::transparent);
    {
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(0, 0, pm.width(), pm.height()));
    }
    pm.setDevicePixelRatio(scale);
    return QIcon(pm);
}

} // namespace

StudioHome::StudioHome(Router& router, const ShellHooks& hooks, QWidget* parent) : QWidget(parent), router_(router)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Header band.
    auto* header = new QWidget(this);
    header->setFixedHeight(headerHeight);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(16, 14, 16, 0);
    row->setSpacing(10);
    auto* spacer = new QWidget(header); // room for the window's own corner
    spacer->setFixedSize(64, 1);
    row->addWidget(spacer, 0, Qt::AlignVCenter);
    auto* icon = new QLabel(header);
    icon->setPixmap(applicationIconPixmap(26, devicePixelRatioF()));
    icon->setFixedSize(26, 26);
    row->addWidget(icon, 0, Qt::AlignVCenter);
    row->addWidget(plainLabel(QStringLiteral("Quorbel"), Theme::font(15, QFont::DemiBold), Theme::text, header), 0,
                   Qt::AlignVCenter);
    row->addStretch(1);
    feedback_ = new SymbolButton(QStringLiteral("bubble.left.and.exclamationmark.bubble.right"), headerSymbol,
                                 Theme::dim, header);
    feedback_->setToolTip(QStringLiteral("Send feedback or report a problem"));
    setTourAnchor(feedback_, QStringLiteral("home.feedback"));
    row->addWidget(feedback_, 0, Qt::AlignVCenter);
    folder_ = new SymbolButton(QStringLiteral("folder"), headerSymbol, Theme::dim, header);
    folder_->setToolTip(QStringLiteral("Open the folder with your takes"));
    row->addWidget(folder_, 0, Qt::AlignVCenter);
    newRecording_ = new StyledButton(QStringLiteral("New recording"), PillButtonStyle{Theme::red, Qt::white}, header);
    newRecording_->setIcon(recordDot());
    newRecording_->setIconSize(QSize(7, 7));
    setTourAnchor(newRecording_, QStringLiteral("home.new"));
    row->addWidget(newRecording_, 0, Qt::AlignVCenter);
    column->addWidget(header);

    // Section band: "Takes" and the count, on one baseline.
    auto* section = new QWidget(this);
    auto* sectionRow = new QHBoxLayout(section);
    sectionRow->setContentsMargins(28, 10, 28, 16);
    sectionRow->setSpacing(10);
    QLabel* heading = plainLabel(QStringLiteral("Takes"), Theme::font(22, QFont::Bold), Theme::text, section);
    QFont countFont = Theme::mono();
    countFont.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    count_ = plainLabel(QString(), countFont, Theme::faint, section);
    count_->setContentsMargins(0, QFontMetrics(heading->font()).ascent() - QFontMetrics(countFont).ascent(), 0, 0);
    sectionRow->addWidget(heading, 0, Qt::AlignTop);
    sectionRow->addWidget(count_, 0, Qt::AlignTop);
    sectionRow->addStretch(1);
    column->addWidget(section);

    // Content band.
    content_ = new QStackedWidget(this);
    grid_ = new TakeGrid(router_, content_);
    content_->addWidget(grid_);
    empty_ = new QWidget(content_);
    auto* emptyColumn = new QVBoxLayout(empty_);
    emptyColumn->setSpacing(14);
    emptyColumn->addStretch(1);
    emptyColumn->addWidget(symbolLabel(QStringLiteral("film.stack"), 44, Theme::faint, empty_), 0, Qt::AlignHCenter);
    emptyColumn->addWidget(plainLabel(QStringLiteral("No takes yet"), Theme::font(16, QFont::DemiBold), Theme::text, empty_),
                           0, Qt::AlignHCenter);
    emptyColumn->addWidget(plainLabel(QStringLiteral("Press New recording to make your first take."), Theme::font(13),
                                 Theme::dim, empty_),
                           0, Qt::AlignHCenter);
    emptyColumn->addStretch(1);
    content_->addWidget(empty_);
    column->addWidget(content_, 1);

    connect(feedback_, &QAbstractButton::clicked, this,
            [&hooks] { callOrLog(hooks.services.openFeedback, "Feedback", std::nullopt, std::nullopt); });
    connect(folder_, &QAbstractButton::clicked, this, [] {
        // Reading the root makes it again when it was deleted outside the app.
        desktop::openUrl(QUrl::fromLocalFile(QString::fromStdString(Recording::root().string())));
    });
    connect(newRecording_, &QAbstractButton::clicked, this,
            [&hooks] { callOrLog(hooks.recorder.beginSetup, "Recorder"); });
    connect(&router_, &Router::recordingsChanged, this, &StudioHome::showRecordings);
    showRecordings();
}

void StudioHome::showRecordings()
{
    const auto& takes = router_.recordings();
    count_->setText(QString::number(takes.size()) + QStringLiteral(" ON THIS COMPUTER"));
    grid_->setRecordings(takes);
    content_->setCurrentWidget(takes.empty() ? empty_ : static_cast<QWidget*>(grid_));
}

} // namespace quorbel
