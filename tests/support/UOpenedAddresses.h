#pragma once

#include <QDesktopServices>
#include <QObject>
#include <QStringList>
#include <QUrl>

/// Catches every address the program opens (web pages, mail, files) instead of handing it to
/// the desktop, for as long as the object lives.
class TOpenedAddresses : public QObject {
    Q_OBJECT
public:
    TOpenedAddresses() {
        for (const char* scheme : Schemes)
            QDesktopServices::setUrlHandler(scheme, this, "Open");
    }
    ~TOpenedAddresses() override {
        for (const char* scheme : Schemes)
            QDesktopServices::unsetUrlHandler(scheme);
    }
    QStringList Addresses;

public slots:
    void Open(const QUrl& url) { Addresses << url.toString(); }

private:
    static constexpr const char* Schemes[] = {"http", "https", "mailto", "file"};
};
