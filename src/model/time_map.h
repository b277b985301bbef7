#pragma once
// The bridge between the two timelines of a take: source time (seconds on the
// screen video, where every timed record of the edit document lives) and output
// time (seconds on the edited result, the kept spans laid end to end).

#include <cstddef>
#include <vector>

namespace quorbel {

struct EditSettings;

// A stretch of time in seconds.
struct Span {
    double start = 0;
    double end = 0;
    bool operator==(const Span&) const = default;
};

// Pieces this short or shorter are left out of the kept spans.
inline constexpr double minKeptSpan = 0.05;

// The source stretches the output keeps, ascending and disjoint: the trim range
// with every cut taken out. Never fails. A duration that is not a finite number
// keeps nothing; a NaN trim start counts as no trim, a NaN trim end as absent,
// and a cut with a NaN end, or one that ends before it starts, removes nothing
// (such a cut would otherwise keep overlapping pieces twice).
std::vector<Span> keptSpans(const EditSettings& settings, double duration);

// Source time to output time over kept spans in ascending order: a time in a
// cut lands where the next kept span begins, one before the first span at 0,
// one after the last at the whole kept length; with no spans every time is 0.
double outputTime(const std::vector<Span>& spans, double t);
// The trim range alone, clamped to the take as keptSpans() clamps it: the
// start within 0 … duration, the end within start … duration. A duration that
// is not a finite number gives the empty span at 0.
Span trimmedSpan(const EditSettings& settings, double duration);

class TimeMap {
public:
    TimeMap() = default;
    // The spans exactly as passed, in output order.
    explicit TimeMap(std::vector<Span> spans);

    const std::vector<Span>& spans() const { return spans_; }

    // Source time shown at output time t. With no spans, t itself; before the
    // first span its start; at or past the end of the last span that span's
    // end. A time on the boundary of two spans shows the later one's start.
    // No allocation: a binary search over precomputed output ends.
    double source(double t) const;

private:
    std::vector<Span> spans_;
    std::vector<double> outStart_; // output time at which each span begins
    std::vector<double> outEnd_;   // ... and ends
    bool sortedEnds_ = true;       // false only for spans that run backwards
};

} // namespace quorbel
