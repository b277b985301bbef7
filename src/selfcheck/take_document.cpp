#include "selfcheck/take_document.h"

namespace quorbel::Bench {

TakeDocument readTakeDocument(const Recording& take)
{
    return TakeDocument {RecordingMeta::read(take.folder).value_or(RecordingMeta {}),
                         readEditSettings(take.folder).settings};
}

} // namespace quorbel::Bench
