#pragma once
// A floating panel of the recorder (the toolbar, the camera bubble, the
// highlight, the teleprompter's strip): a frameless top-level window that
// never takes the keyboard focus (unless it is made for typing into) and
// stays above the other windows on every desktop, whatever happens
// to the main window. With a compositing manager it is translucent; without
// one an X shape cut to the panel's visible shape keeps it from covering
// anything around that shape (the recorded area inside a highlight above
// all), so its content paints that shape opaque.

#include <QPainterPath>
#include <QWidget>

namespace quorbel {

class FloatingPanel : public QWidget {
    Q_OBJECT
public:
    // takesKeyboard: clicks, and the keyboard focus when presented (a panel
    // to type into).
    enum class Input { takesClicks, passesClicksThrough, takesKeyboard };

    FloatingPanel(const QString& name, Input input, QWidget* parent = nullptr);

    // The content, made to fill the panel.
    void setContent(QWidget* content);
    QWidget* content() const { return content_; }

    // True when the panel is translucent (a compositing manager was running
    // when it was made); otherwise it is cut to its shape.
    bool isTranslucent() const { return translucent_; }
    // The visible shape in the panel's coordinates. Without a compositor the
    // panel is cut to it (the whole panel while none is set).
    void setShape(const QPainterPath& shape);
    const QPainterPath& shape() const { return shape_; }

    // Shows the panel, keeping it above the others: without activating it,
    // unless it takes the keyboard.
    void present();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyShape();

    QWidget* content_ = nullptr;
    QPainterPath shape_;
    bool translucent_ = false;
    bool takesKeyboard_ = false;
};

} // namespace quorbel
