#include "SonosKit/IPAddress.h"

#include <QByteArray>

#include <arpa/inet.h>
#include <netinet/in.h>

namespace tessary {

bool isIPv4Address(QStringView host) {
    // At most "255.255.255.255", and only digits and dots, so no byte can end the text early for inet_pton,
    // which then takes only the four-part decimal form (unlike inet_aton).
    if (host.size() > 15) {
        return false;
    }
    for (const QChar c : host) {
        if (c != u'.' && (c < u'0' || c > u'9')) {
            return false;
        }
    }
    const QByteArray text = host.toLatin1();
    in_addr address{};
    return ::inet_pton(AF_INET, text.constData(), &address) == 1;
}

} // namespace tessary
