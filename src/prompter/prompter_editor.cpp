#include "prompter/prompter_editor.h"

#include "app/ui/button_styles.h"
#include "app/ui/text_labels.h"
#include "app/ui/theme.h"
#include "platform/desktop/window_manager.h"
#include "prompter/teleprompter.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace quorbel {

namespace {

// The text field's ground: a rounded rectangle behind a frameless editor.
class FieldGround : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 10, 10);
        p.fillPath(shape, QColor::fromRgbF(1, 1, 1, 0.06f));
    }
};

} // namespace

QString PrompterEditor::footnote(bool panelsShowInRecordings)
{
    return panelsShowInRecordings
        ? QStringLiteral("Paste or type what you want to say. Press Play on the strip when you\u2019re ready to read.")
        : QStringLiteral("Paste or type what you want to say. Press Play on the strip when you\u2019re ready to read; "
                         "it never shows in the video.");
}

PrompterEditor::PrompterEditor(Teleprompter& prompter, QWidget* parent) : QWidget(parent), prompter_(prompter)
{
    setObjectName(QStringLiteral("prompterEditorView"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(10);

    auto* header = new QHBoxLayout;
    header->addWidget(plainLabel(QStringLiteral("Script"), Theme::font(13, QFont::Bold), Qt::white));
    header->addStretch(1);
    auto* open = new StyledButton(QStringLiteral("Open a file\u2026"), ChipButtonStyle {});
    open->setObjectName(QStringLiteral("openFile"));
    connect(open, &QAbstractButton::clicked, this, [this] { prompter_.importFile(); });
    header->addWidget(open);
    done_ = new StyledButton(QStringLiteral("Done"), PillButtonStyle {Qt::white, Qt::black});
    done_->setObjectName(QStringLiteral("done"));
    connect(done_, &QAbstractButton::clicked, this, [this] { prompter_.closeEditor(); });
    header->addWidget(done_);
    column->addLayout(header);

    auto* ground = new FieldGround;
    auto* inset = new QVBoxLayout(ground);
    inset->setContentsMargins(8, 8, 8, 8);
    text_ = new QPlainTextEdit(prompter_.script());
    text_->setObjectName(QStringLiteral("scriptText"));
    text_->setFrameShape(QFrame::NoFrame);
    text_->setFont(Theme::font(14));
    text_->viewport()->setAutoFillBackground(false);
    text_->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; color: white; }"));
    connect(text_, &QPlainTextEdit::textChanged, this, [this] { prompter_.setScript(text_->toPlainText()); });
    // A script opened from a file replaces what the field shows.
    connect(&prompter_, &Teleprompter::scriptChanged, this, [this] {
        if (text_->toPlainText() != prompter_.script())
            text_->setPlainText(prompter_.script());
    });
    inset->addWidget(text_);
    column->addWidget(ground, 1);

    auto* note = plainLabel(footnote(desktop::ownWindowsShowInRecordings()), Theme::font(11),
                            QColor::fromRgbF(1, 1, 1, 0.55f));
    note->setObjectName(QStringLiteral("footnote"));
    note->setWordWrap(true);
    column->addWidget(note);

    // Opening the editor puts the caret in the text, ready to paste.
    text_->setFocus();
}

void PrompterEditor::keyPressEvent(QKeyEvent* event)
{
    // Return in the text is a line break; elsewhere it presses Done.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !text_->hasFocus()) {
        done_->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PrompterEditor::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    p.fillPath(card, QColor::fromRgbF(0.1f, 0.1f, 0.1f));
    p.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.12f), 1));
    p.drawPath(card);
}

} // namespace quorbel
