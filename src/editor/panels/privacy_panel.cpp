#include "editor/panels/privacy_panel.h"

#include "app/ui/button_styles.h"
#include "app/ui/elided_label.h"
#include "app/ui/format_time.h"
#include "app/ui/link_button.h"
#include "app/ui/switch_row.h"
#include "app/ui/symbol_button.h"
#include "app/ui/symbols.h"
#include "app/ui/text_labels.h"
#include "app/ui/theme.h"
#include "editor/panels/labels.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

namespace quorbel {

namespace {

QString shortLabel(SensitiveKind kind)
{
    switch (kind) {
    case SensitiveKind::email: return QStringLiteral("Email");
    case SensitiveKind::phone: return QStringLiteral("Phone");
    case SensitiveKind::card: return QStringLiteral("Card");
    case SensitiveKind::key: return QStringLiteral("Key");
    case SensitiveKind::phrase: return QStringLiteral("Phrase");
    case SensitiveKind::face: return {};
    }
    return {};
}

// The main part of a found row: lead, label (struck through while left
// visible) and the time it first shows; all of it takes the click.
class GoButton : public QAbstractButton {
public:
    GoButton(const EditorModel::FoundItem& item, bool shown, QImage face, bool isFace)
        : item_(item), shown_(shown), face_(std::move(face)), isFace_(isFace)
    {
        setFont(Theme::font(12));
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setToolTip(QStringLiteral("Go to where it first shows"));
    }
    QSize sizeHint() const override { return {200, std::max(isFace_ ? 24 : 0, fontMetrics().height() + 4)}; }
    QSize minimumSizeHint() const override { return {60, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        int x = 0;
        const int h = height();
        if (isFace_) {
            const QRectF circle(0, (h - 24) / 2.0, 24, 24);
            if (!face_.isNull()) {
                QPainterPath clip;
                clip.addEllipse(circle);
                p.setClipPath(clip);
                const QSizeF fill = QSizeF(face_.size()).scaled(circle.size(), Qt::KeepAspectRatioByExpanding);
                p.drawImage(QRectF(circle.center() - QPointF(fill.width() / 2, fill.height() / 2), fill), face_);
                p.setClipping(false);
            } else {
                p.drawPixmap(circle.topLeft(),
                             symbolPixmap(QStringLiteral("person.crop.circle"), 24, Theme::dim, devicePixelRatioF()));
            }
            x = 24 + 6;
        } else {
            p.setPen(Theme::dim);
            p.drawText(QRect(0, 0, 44, h), Qt::AlignLeft | Qt::AlignVCenter, shortLabel(item_.kind));
            x = 44 + 6;
        }
        const QFont mono = Theme::font(12, QFont::Normal, Theme::Design::monospaced);
        const QString time = formatTimecode(item_.first);
        const int timeWidth = QFontMetrics(mono).horizontalAdvance(time);
        const int room = std::max(0, width() - x - timeWidth - 4);
        QFont labelFont = font();
        labelFont.setStrikeOut(shown_);
        p.setFont(labelFont);
        p.setPen(shown_ ? Theme::dim : Theme::text);
        p.drawText(QRect(x, 0, room, h), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(labelFont).elidedText(QString::fromStdString(item_.label), Qt::ElideMiddle, room));
        p.setFont(mono);
        p.setPen(Theme::dim);
        p.drawText(QRect(width() - timeWidth, 0, timeWidth, h), Qt::AlignRight | Qt::AlignVCenter, time);
    }

private:
    EditorModel::FoundItem item_;
    bool shown_;
    QImage face_;
    bool isFace_;
};

QWidget* column(QWidget* parent)
{
    auto* w = new QWidget(parent);
    auto* layout = new QVBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    return w;
}

// Empties a list. Its rows go later: the click that changed the list may
// have come from one of them.
void clear(QWidget* list)
{
    for (QWidget* child : list->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        list->layout()->removeWidget(child);
        child->hide();
        child->deleteLater();
    }
}

} // namespace

FoundRow::FoundRow(EditorModel& model, const EditorModel::FoundItem& item, bool face, QWidget* parent)
    : QWidget(parent), shown_(model.isShown(item))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    go_ = new GoButton(item, shown_, face ? model.faceThumbnails().value(QString::fromStdString(item.id())) : QImage(),
                       face);
    eye_ = new SymbolButton(shown_ ? QStringLiteral("eye") : QStringLiteral("eye.slash"), 14,
                            shown_ ? Theme::dim : Theme::yellow, this, 2);
    eye_->setToolTip(shown_ ? QStringLiteral("Hide it again") : QStringLiteral("Leave it visible"));
    row->addWidget(go_, 1);
    row->addWidget(eye_);
    const double at = item.first + 0.05;
    connect(go_, &QAbstractButton::clicked, this, [&model, at] { model.seek(at); });
    connect(eye_, &QAbstractButton::clicked, this, [&model, item] { model.toggleShown(item); });
}

PrivacyPanel::PrivacyPanel(EditorModel& model, QWidget* parent) : Panel(model, parent)
{
    watch(EditAspect::privacy);
    for (auto signal : {&EditorModel::scanningTextChanged, &EditorModel::scanningFacesChanged,
                        &EditorModel::privacyMessageChanged, &EditorModel::facesMessageChanged,
                        &EditorModel::faceThumbnailsChanged})
        watch(signal);
    // The lists first, so the rules below see them as they are now.
    onRefresh([this] { lists_.refresh(this->model()); });
    const auto text = [this] { return settings().privacy.hideSensitive; };
    const auto faces = [this] { return settings().privacy.hideFaces; };

    // 1–4: sensitive text.
    toggle(QStringLiteral("Hide sensitive data"), bind(field<&EditSettings::privacy, &PrivacySettings::hideSensitive>));
    add(new HintText(QStringLiteral("Quorbel reads the text on your screen, right on your computer, and covers emails, "
                                    "phone numbers, card numbers and keys. Covers follow the text while you scroll "
                                    "and type.")));
    progress([this] { return this->model().scanningText(); }, [this] { return this->model().privacyMessage(); },
             QStringLiteral("Reading the screen… "));
    add(new SmallHeading(QStringLiteral("Hide")), text);
    const std::pair<SensitiveKind, const char*> kinds[] = {{SensitiveKind::email, "Emails"},
                                                           {SensitiveKind::phone, "Phone numbers"},
                                                           {SensitiveKind::card, "Card numbers"},
                                                           {SensitiveKind::key, "Keys and tokens"}};
    for (const auto& [kind, title] : kinds) {
        const auto has = [this, k = kind] {
            const auto& list = settings().privacy.kinds;
            return std::find(list.begin(), list.end(), k) != list.end();
        };
        toggle(
            QString::fromUtf8(title), has,
            [this, k = kind](bool on) {
                document().transaction([&](EditSettings& s) {
                    auto& list = s.privacy.kinds;
                    list.erase(std::remove(list.begin(), list.end(), k), list.end());
                    if (on)
                        list.push_back(k);
                });
            },
            text);
    }
    add(new SmallHeading(QStringLiteral("Names and words")), text);
    auto* entry = add(new QWidget, text);
    auto* entryRow = new QHBoxLayout(entry);
    entryRow->setContentsMargins(0, 0, 0, 0);
    entryRow->setSpacing(6);
    phrase_ = new QLineEdit(entry);
    phrase_->setPlaceholderText(QStringLiteral("A name, client or word"));
    add_ = new StyledButton(QStringLiteral("Add"), ChipButtonStyle {}, entry);
    entryRow->addWidget(phrase_, 1);
    entryRow->addWidget(add_);
    const auto enableAdd = [this] {
        // Spaces and tabs only, as the button counts them.
        QString t = phrase_->text();
        while (t.startsWith(QLatin1Char(' ')) || t.startsWith(QLatin1Char('\t')))
            t.remove(0, 1);
        while (t.endsWith(QLatin1Char(' ')) || t.endsWith(QLatin1Char('\t')))
            t.chop(1);
        add_->setEnabled(t.size() >= 2);
    };
    connect(phrase_, &QLineEdit::textChanged, this, enableAdd);
    connect(phrase_, &QLineEdit::returnPressed, this, &PrivacyPanel::addPhrase);
    connect(add_, &QAbstractButton::clicked, this, &PrivacyPanel::addPhrase);
    enableAdd();
    phrases_ = add(column(nullptr), [this, text] { return text() && !settings().privacy.phrases.empty(); });
    add(new SmallHeading(QStringLiteral("Found on screen")), [this, text] { return text() && !lists_.items().empty(); });
    found_ = add(column(nullptr), [this, text] { return text() && !lists_.items().empty(); });
    add(new LinkButton(QStringLiteral("Read the screen again"), Theme::dim, [this] { this->model().rescanText(); }),
        [this, text] { return text() && !this->model().scanningText(); });

    // 5–9: faces.
    // The divider, 4 points clear above and below.
    auto* divider = add(new QWidget);
    auto* dividerLayout = new QVBoxLayout(divider);
    dividerLayout->setContentsMargins(0, 4, 0, 4);
    dividerLayout->addWidget(hairline(divider));
    toggle(QStringLiteral("Hide faces"), bind(field<&EditSettings::privacy, &PrivacySettings::hideFaces>));
    add(new HintText(QStringLiteral("Covers the faces of people on your screen, like a video call or a photo on a "
                                    "page, and follows them as they move. Your own camera isn't changed.")));
    progress([this] { return this->model().scanningFaces(); }, [this] { return this->model().facesMessage(); },
             QStringLiteral("Looking for faces… "));
    add(new SmallHeading(QStringLiteral("Faces on screen")), [this, faces] { return faces() && !lists_.faces().empty(); });
    faces_ = add(column(nullptr), [this, faces] { return faces() && !lists_.faces().empty(); });
    add(new LinkButton(QStringLiteral("Look for faces again"), Theme::dim, [this] { this->model().rescanFaces(); }),
        [this, faces] { return faces() && !this->model().scanningFaces(); });

    // 10: the look of every cover.
    const auto either = [text, faces] { return text() || faces(); };
    add(new SmallHeading(QStringLiteral("Look")), either);
    segments(choices({BlurStyle::blur, BlurStyle::pixelate, BlurStyle::solid}),
             bind(field<&EditSettings::privacy, &PrivacySettings::style>), either);
    slider(QStringLiteral("Strength"), 0, 1, bind(field<&EditSettings::privacy, &PrivacySettings::strength>),
           &ValueSlider::percent,
           [this, either] { return either() && settings().privacy.style != BlurStyle::solid; });

    onRefresh([this] {
        showPhrases();
        showFound();
    });
    refresh();
}

void PrivacyPanel::addPhrase()
{
    // Return is never blocked: the model refuses what is too short or listed,
    // and the field is emptied either way.
    model().addPhrase(phrase_->text());
    phrase_->clear();
}

void PrivacyPanel::showPhrases()
{
    const std::vector<std::string>& phrases = settings().privacy.phrases;
    if (phrases == shownPhrases_)
        return;
    shownPhrases_ = phrases;
    clear(phrases_);
    for (const std::string& phrase : phrases) {
        auto* row = new QWidget(phrases_);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(4);
        const QString text = QString::fromStdString(phrase);
        auto* label = new ElidedLabel(Qt::ElideRight, row);
        label->setText(text);
        auto* remove = new SymbolButton(QStringLiteral("xmark.circle.fill"), 14, Theme::dim, row, 2);
        remove->setToolTip(plainToolTip(QStringLiteral("Stop hiding “") + text + QStringLiteral("”")));
        connect(remove, &QAbstractButton::clicked, this, [this, text] { model().removePhrase(text); });
        layout->addWidget(label, 1);
        layout->addWidget(remove);
        phrases_->layout()->addWidget(row);
    }
}

void PrivacyPanel::showFound()
{
    // The rows change with the items, what is left visible and the faces'
    // pictures.
    QString shown;
    for (const auto* list : {&lists_.items(), &lists_.faces()})
        for (const auto& item : *list)
            shown += QString::fromStdString(item.id()) + QLatin1Char(model().isShown(item) ? '1' : '0')
                   + QString::number(item.keys.size()) + QLatin1Char('\n');
    for (auto it = model().faceThumbnails().begin(); it != model().faceThumbnails().end(); ++it)
        shown += it.key() + QString::number(it.value().cacheKey());
    if (shown == shownFound_)
        return;
    shownFound_ = shown;
    for (const auto& [list, items, face] : {std::tuple(found_, &lists_.items(), false),
                                            std::tuple(faces_, &lists_.faces(), true)}) {
        clear(list);
        for (const auto& item : *items)
            list->layout()->addWidget(new FoundRow(model(), item, face, list));
    }
}

} // namespace quorbel
