#pragma once
// A layout that lines its items up left to right at their ideal sizes and
// starts a new line when the next item would pass the right edge. Lines are
// left-aligned and items sit on the top edge of their line. An item wider than
// the whole width takes a line of its own and overflows it.

#include <QLayout>
#include <QList>
#include <optional>

namespace quorbel {

class FlowLayout : public QLayout {
    Q_OBJECT
public:
    explicit FlowLayout(int spacing = 8, int lineSpacing = 8, QWidget* parent = nullptr);
    ~FlowLayout() override;

    int itemSpacing() const { return spacing_; }
    int lineSpacing() const { return lineSpacing_; }

    // The layout's size for a proposed width, or for none (then the lines are
    // broken at 300 and the width is that of the widest line, counting the
    // spacing after its last item).
    QSize measure(std::optional<int> proposedWidth) const;

    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override { return static_cast<int>(items_.size()); }
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    QList<QLayoutItem*> items_;
    int spacing_;
    int lineSpacing_;
};

} // namespace quorbel
