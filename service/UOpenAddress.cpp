/*
 * Parses addresses tolerantly, so that a stray space or similar slip still gives a URL.
 */
#include "service/UOpenAddress.h"

#include <QDesktopServices>
#include <QUrl>

bool OpenAddress(const QString& address) {
    return QDesktopServices::openUrl(QUrl(address, QUrl::TolerantMode));
}

bool OpenAddress(const std::string& address) {
    return OpenAddress(QString::fromStdString(address));
}
