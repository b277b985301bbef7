#pragma once
// A small keyboard-key badge ("⌘", "Space"): the key in the monospaced design
// on a faint rounded plate. The text colour is the one of where it sits.

#include <QWidget>

namespace quorbel {

class KeyCap : public QWidget {
    Q_OBJECT
public:
    explicit KeyCap(const QString& key, QWidget* parent = nullptr);
    const QString& key() const { return key_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString key_;
};

} // namespace quorbel
