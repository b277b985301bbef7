#pragma once
// A labelled slider row: the title and the formatted value above a small
// slider. The value is a double over a closed range; the default format shows
// it as a whole percentage ("%.0f%%" of value × 100). A value outside the range
// is shown with the slider at that end and kept as given: showing a value never
// changes it.

#include <QString>
#include <QWidget>
#include <functional>

class QLabel;
class QSlider;

namespace quorbel {

class ValueSlider : public QWidget {
    Q_OBJECT
public:
    using Format = std::function<QString(double)>;
    static QString percent(double value);

    ValueSlider(const QString& title, double minimum, double maximum, Format format = &ValueSlider::percent,
                QWidget* parent = nullptr);

    double value() const { return value_; }
    void setValue(double value);
    QString valueText() const;

signals:
    void valueChanged(double value);
    // Only the person's own moves of the slider (drag, click, keys), so a
    // refresh through setValue is never mistaken for an edit. A click on the
    // track sets the value under the pointer.
    void moved(double value);

private:
    class Track;
    void showValue();

    double minimum_, maximum_;
    double value_;
    Format format_;
    QLabel* valueLabel_;
    Track* slider_;
};

} // namespace quorbel
