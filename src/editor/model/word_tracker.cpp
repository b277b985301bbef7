#include "editor/model/word_tracker.h"

namespace quorbel {

void WordTracker::setCurrentWord(std::optional<std::int64_t> word)
{
    currentWord_ = word;
    emit currentWordChanged();
}

} // namespace quorbel
