#pragma once
// A small keyboard-key badge ("⌘", "Space"): the key in the monospaced design
// on a faint rounded plate. The text colour is the one of where it sits.

#include <QWidget>

class QPainter;

namespace quorbel {

class KeyCap : public QWidget {
    Q_OBJECT
public:
    explicit KeyCap(const QString& key, QWidget* parent = nullptr);
    const QString& key() const { return key_; }

    // The badge drawn anywhere (a button's label carries one): its size for a
    // key, and the badge in `rect` with the key in `textColor`.
    static QSize sizeFor(const QString& key);
    static void paint(QPainter& painter, const QRectF& rect, const QString& key, const QColor& textColor);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString key_;
};

} // namespace quorbel
