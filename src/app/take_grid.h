#pragma once
// The home screen's scrolling grid of take cards: adaptive columns 230 to 300
// wide and 22 apart, rows 26 apart, 28 of margin at the sides and the bottom,
// cards at the leading edge. A card is made only when its row first scrolls
// into view, and is kept (with its thumbnail) while its take stays listed.

#include "model/recording.h"

#include <QScrollArea>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace quorbel {

class Router;
class TakeCard;

class TakeGrid : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int minColumn = 230;
    static constexpr int maxColumn = 300;
    static constexpr int columnSpacing = 22;
    static constexpr int rowSpacing = 26;
    static constexpr int margin = 28;

    struct Columns {
        int count = 1;
        double width = 0;
    };
    // The columns for a grid `width` wide (the band less its side margins):
    // as many 230-wide columns as fit with their spacing, at least one, sharing
    // the width but none wider than 300.
    static Columns columnsFor(double width);

    explicit TakeGrid(Router& router, QWidget* parent = nullptr);

    void setRecordings(const std::vector<Recording>& recordings);

    // The cards made so far, by take id, and the one of a take (or nullptr).
    const std::unordered_map<std::string, TakeCard*>& cards() const { return cards_; }
    TakeCard* cardFor(const Recording& recording) const;
    Columns columns() const;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void layoutCards();

    Router& router_;
    QWidget* content_;
    std::vector<Recording> takes_;
    std::unordered_map<std::string, TakeCard*> cards_;
    std::unordered_set<std::string> inView_;
};

} // namespace quorbel
