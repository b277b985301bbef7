#include "platform/desktop/user_defaults.h"

#include <cmath>

namespace quorbel::desktop {

std::optional<bool> readBool(const QSettings& settings, const QString& key)
{
    const QVariant v = settings.value(key);
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString().trimmed();
        if (s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        if (s.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return false;
    }
    return std::nullopt;
}

std::optional<std::vector<double>> readNumbers(const QSettings& settings, const QString& key)
{
    const QVariant v = settings.value(key);
    // A list written in one run comes back as a list of texts in the next.
    if (v.typeId() != QMetaType::QVariantList && v.typeId() != QMetaType::QStringList)
        return std::nullopt;
    std::vector<double> numbers;
    for (const QVariant& element : v.toList()) {
        const int type = element.typeId();
        bool ok = false;
        double x = 0;
        if (type == QMetaType::Double || type == QMetaType::Float || type == QMetaType::Int
            || type == QMetaType::LongLong || type == QMetaType::UInt || type == QMetaType::ULongLong) {
            x = element.toDouble(&ok);
        } else if (type == QMetaType::QString) {
            x = element.toString().trimmed().toDouble(&ok);
        }
        if (!ok || !std::isfinite(x))
            return std::nullopt;
        numbers.push_back(x);
    }
    return numbers;
}

} // namespace quorbel::desktop
