#include "selfcheck/bench_exports.h"

#include "model/quorbel_error.h"
#include "selfcheck/bench_output.h"
#include "selfcheck/frame_grab.h"

#include <QImage>
#include <QSaveFile>

#include <charconv>
#include <cmath>

namespace quorbel::Bench {

void writePng(const QImage& picture, const std::filesystem::path& file)
{
    QSaveFile out(QString::fromStdString(file.string()));
    if (!out.open(QIODevice::WriteOnly) || !picture.save(&out, "PNG") || !out.commit())
        throw QuorbelError("Couldn't write \"" + file.filename().string() + "\".");
}

std::string shortestDecimal(double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, result.ec == std::errc() ? result.ptr : buffer);
    if (std::isfinite(value) && text.find_first_of(".e") == std::string::npos)
        text += ".0";
    return text;
}

void dumpFrames(const BaseComposition& base, const EditSettings& settings, const EditSettings& lens,
                const std::filesystem::path& to)
{
    static constexpr double kTimes[] = {0.02, 0.45, 0.7, 1.5, 2.5, 3.2};
    if (!base.composition)
        throw QuorbelError("the take has no composition to read");
    std::filesystem::create_directories(to);
    struct Variant {
        const char* name;
        const EditSettings* document;
    };
    const Variant variants[] = {{"camera", &settings}, {"lens", &lens}};
    for (const auto& variant : variants) {
        FrameGrab grab(base, *variant.document, {std::begin(kTimes), std::end(kTimes)});
        for (double t : kTimes) {
            const auto frame = grab.next();
            writePng(*frame, to / (std::string(variant.name) + "-" + shortestDecimal(t) + ".png"));
        }
    }
    say("frames written to " + to.string());
}

} // namespace quorbel::Bench
