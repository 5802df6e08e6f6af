/*
 * Normalises folder paths two ways: one collapses every run of "/" and ends with exactly one, the
 * other strips trailing "/" only.
 */
#include "folder_separator.h"

namespace vorq {

QString WithTrailingSeparator(const QString& folder)
{
    QString result;
    result.reserve(folder.size() + 1);
    for (const QChar c : folder)
        if (c != QLatin1Char('/') || !result.endsWith(QLatin1Char('/')))
            result += c;
    if (!result.endsWith(QLatin1Char('/')))
        result += QLatin1Char('/');
    return result;
}

QString WithoutTrailingSeparator(const QString& path)
{
    qsizetype end = path.size();
    // end > 1 keeps a lone root, so "//" gives "/".
    while (end > 1 && path.at(end - 1) == QLatin1Char('/'))
        --end;
    return path.left(end);
}

} // namespace vorq
