#pragma once
// The teleprompter's strip: a dark rounded card whose upper part shows the
// script scrolling upwards, fading towards the bottom, over a row of
// controls. Hovering a control explains it in a bubble over the text; the
// wheel over the text scrolls it by hand; dragging the card anywhere but on
// a control moves the strip. It keeps only what is under the pointer; all
// else is the teleprompter's.

#include "recording/toolbar_grip.h"

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace quorbel {

class Teleprompter;

class PrompterStrip : public QWidget {
    Q_OBJECT
public:
    static constexpr double kRowHeight = 30;

    explicit PrompterStrip(Teleprompter& prompter, QWidget* parent = nullptr);

    // One item of the controls row, where it is now.
    struct Item {
        enum class Kind { playPill, voicePill, button, speedLabel, warning, divider };
        Kind kind;
        QString symbol; // buttons
        QString hintID; // empty: no hint
        QRectF rect;
        std::function<void()> action; // none: not a button
    };
    std::vector<Item> items() const;
    // The text of the hint shown now, or none.
    std::optional<QString> hintText() const;
    const std::optional<QString>& hintID() const { return hint_; }
    // The controls row's opacity and the bubble's, as drawn now.
    double rowOpacity() const { return rowOpacity_; }
    double bubbleOpacity() const { return bubbleOpacity_; }
    QRectF textArea() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void refresh();
    void setHover(bool hovering);
    void setHint(const std::optional<QString>& id);
    std::optional<Item> itemAt(const QPointF& point) const;
    std::optional<QString> textOfHint(const QString& id) const;
    void paintText(QPainter& p);
    void paintBubble(QPainter& p);
    void paintRow(QPainter& p);
    void fadeTo(QVariantAnimation& animation, double& value, double to, int milliseconds);

    Teleprompter& prompter_;
    bool hovering_ = false;
    std::optional<QString> hint_;
    std::optional<QString> shownHint_; // kept while the bubble fades out
    double rowOpacity_ = 1;
    double bubbleOpacity_ = 0;
    QVariantAnimation rowFade_;
    QVariantAnimation bubbleFade_;
    std::optional<QString> pressed_; // the hint id of the control pressed
    WindowDrag drag_;
};

} // namespace quorbel
