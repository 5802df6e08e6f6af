/*
 * Blocks every request whose address uses the qrc scheme, logging the resource type of each;
 * requests with any other scheme pass untouched.
 */
#include "request_filter.h"

#include <QLoggingCategory>

namespace vorq {

namespace {
Q_LOGGING_CATEGORY(lcRequests, "vorq.viewer.requests")
} // namespace

void TViewerRequestFilter::interceptRequest(QWebEngineUrlRequestInfo& info)
{
    if (info.requestUrl().scheme() != QLatin1String("qrc"))
        return;
    qCInfo(lcRequests) << "request refused, scheme qrc, resource type" << int(info.resourceType());
    info.block(true);
}

} // namespace vorq
