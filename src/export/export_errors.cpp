#include "export/export_errors.h"

#include "platform/av/av_support.h"

namespace quorbel {

void throwReaderError(std::exception_ptr error, const char* fallback)
{
    if (error) {
        try {
            std::rethrow_exception(error);
        } catch (const av::MediaError&) {
            throw; // the media layer's own error about a source
        } catch (...) {
        }
    }
    throw QuorbelError(fallback);
}

} // namespace quorbel
