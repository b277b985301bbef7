#include "export/export_errors.h"

#include "platform/av/av_support.h"
#include "platform/desktop/system_log.h"

#include <string>

namespace quorbel {

void throwReaderError(std::exception_ptr error, const char* fallback)
{
    // The sentence people see stays the fallback unless the media layer
    // names a source; what really stopped the reading goes to the log, so a
    // failed export can always be traced.
    std::string cause = "no reason given";
    if (error) {
        try {
            std::rethrow_exception(error);
        } catch (const av::MediaError&) {
            throw; // the media layer's own error about a source
        } catch (const std::exception& e) {
            cause = e.what();
        } catch (...) {
            cause = "an unknown error";
        }
    }
    desktop::systemLog(std::string("Export: ") + fallback + " Cause: " + cause);
    throw QuorbelError(fallback);
}

} // namespace quorbel
