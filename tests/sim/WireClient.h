// Plain POSIX clients for the simulator's tests: one HTTP exchange with a deadline, and an SSDP search that
// collects every answer with its sender. They share nothing with SonosKit, so the simulator is checked
// against the wire alone.
#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>
#include <utility>
#include <vector>

namespace tessary::sim::test {

struct HttpResult {
    int connectError = 0; // errno of a failed connect; 0 when connected
    QByteArray received;  // every byte the server sent
    bool closedByServer = false;
    bool timedOut = false; // the deadline passed with the connection still open

    int status() const;
    QByteArray header(const QByteArray& name) const; // first header of that name, any case
    QByteArray body() const;
    qint64 contentLength() const; // -1 when there is no such header
};

HttpResult httpExchange(const QString& ip, quint16 port, const QByteArray& request,
                        std::chrono::milliseconds timeout = std::chrono::seconds(5));

QByteArray getRequest(const QString& ip, const QByteArray& path);

// A control request as the program sends it: envelope on one line, arguments in order.
QByteArray soapRequest(const QString& ip, const QByteArray& controlPath, const QString& serviceType,
                       const QString& action, const std::vector<std::pair<QString, QString>>& arguments);

// Text of the first element with that local name, entities resolved; empty when there is none.
QString firstElementText(const QByteArray& xml, const QString& localName);
bool isWellFormedXml(const QByteArray& xml);

struct SsdpReply {
    QString from; // sender address
    QByteArray payload;
};

// Sends `request` to 239.255.255.250:1900 from an unbound socket and collects answers for `listen`.
std::vector<SsdpReply> ssdpSearch(const QByteArray& request, std::chrono::milliseconds listen);

QByteArray mSearch(const QByteArray& searchTarget);

} // namespace tessary::sim::test
