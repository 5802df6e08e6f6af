#pragma once
// What a page may fetch: never the viewer's own built-in resources (qrc:),
// neither as a page nor as a part of one.

#include <QWebEngineUrlRequestInterceptor>

namespace vorq {

class TViewerRequestFilter : public QWebEngineUrlRequestInterceptor {
    Q_OBJECT
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo& info) override;
};

} // namespace vorq
