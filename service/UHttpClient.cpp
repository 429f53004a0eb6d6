#include "service/UHttpClient.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

namespace {

QNetworkRequest MakeRequest(const std::string& url, const THttpHeaders& headers) {
    QNetworkRequest request(QUrl(QString::fromStdString(url)));
    for (const auto& [name, value] : headers)
        request.setRawHeader(QByteArray::fromStdString(name), QByteArray::fromStdString(value));
    return request;
}

THttpResponse Wait(QNetworkReply* reply, const std::string& url, long long maxBodySize = 0) {
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    bool timedOut = false;
    QObject::connect(&deadline, &QTimer::timeout, reply, [&] {
        timedOut = true;
        reply->abort();
    });
    bool tooLong = false;
    if (maxBodySize > 0) {
        // Told by the length the answer announces, or by what has arrived: nothing past the
        // bound is kept.
        const auto stopWhenTooLong = [&, reply](qint64 received, qint64 total) {
            if (!tooLong && (received > maxBodySize || total > maxBodySize)) {
                tooLong = true;
                reply->abort();
            }
        };
        QObject::connect(reply, &QNetworkReply::downloadProgress, reply, stopWhenTooLong);
        reply->setReadBufferSize(maxBodySize + 1);
    }
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    deadline.start(HttpTotalTimeoutMs);
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    deadline.stop();

    THttpResponse response;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QByteArray body = reply->readAll();
    const QString errorText = reply->errorString();
    reply->deleteLater();
    if (tooLong) {
        const std::string reason =
            "the answer is longer than " + std::to_string(maxBodySize) + " bytes";
        throw EHttpError("The answer of " + url + " is longer than " + std::to_string(maxBodySize) +
                             " bytes; it was not read on",
                         reason);
    }
    if (timedOut) {
        const std::string within = std::to_string(HttpTotalTimeoutMs / 1000) + " seconds";
        throw EHttpError("No answer from " + url + " within " + within,
                         "no answer within " + within);
    }
    if (!status.isValid())
        throw EHttpError("Request to " + url + " failed: " + errorText.toStdString(),
                         errorText.toStdString());
    response.Status = status.toInt();
    response.Body = body.toStdString();
    return response;
}

} // namespace

THttpResponse HttpGet(const std::string& url, const THttpHeaders& headers, long long maxBodySize) {
    QNetworkAccessManager manager;
    return Wait(manager.get(MakeRequest(url, headers)), url, maxBodySize);
}

THttpResponse HttpPost(const std::string& url, const std::string& contentType,
                       const std::string& body, const THttpHeaders& headers) {
    QNetworkAccessManager manager;
    QNetworkRequest request = MakeRequest(url, headers);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray::fromStdString(contentType));
    return Wait(manager.post(request, QByteArray::fromStdString(body)), url);
}
