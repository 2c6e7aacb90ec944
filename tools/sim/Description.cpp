#include "tools/sim/Description.h"

#include "tools/sim/Soap.h"

#include <QStringList>

namespace tessary::sim {
namespace {

// Indentation and element helpers; an older player's description mixes tabs and spaces.
class Writer {
public:
    explicit Writer(DescriptionForm form) : untidy_(form == DescriptionForm::olderFirmware) {}

    void open(const QString& name) {
        line(QStringLiteral("<%1>").arg(name));
        ++depth_;
    }
    void close(const QString& name) {
        --depth_;
        line(QStringLiteral("</%1>").arg(name));
    }
    void element(const QString& name, const QString& value) {
        line(QStringLiteral("<%1>%2</%1>").arg(name, xmlEscaped(value)));
    }
    void line(const QString& text) {
        QString indent;
        for (int level = 0; level < depth_; ++level) {
            indent += untidy_ && (level + lines_) % 2 == 1 ? QStringLiteral("\t") : QStringLiteral("  ");
        }
        text_ += indent + text + QLatin1Char('\n');
        ++lines_;
    }
    QByteArray bytes() const { return text_.toUtf8(); }

private:
    bool untidy_;
    int depth_ = 0;
    int lines_ = 0;
    QString text_;
};

// `prefix` is where the device's control paths live: "" for the speaker itself, "/MediaRenderer" ...
void serviceList(Writer& out, const QStringList& names, const QString& prefix) {
    out.open(QStringLiteral("serviceList"));
    for (const auto& name : names) {
        out.open(QStringLiteral("service"));
        out.element(QStringLiteral("serviceType"),
                    QStringLiteral("urn:schemas-upnp-org:service:%1:1").arg(name));
        out.element(QStringLiteral("serviceId"), QStringLiteral("urn:upnp-org:serviceId:%1").arg(name));
        out.element(QStringLiteral("controlURL"), QStringLiteral("%1/%2/Control").arg(prefix, name));
        out.element(QStringLiteral("eventSubURL"), QStringLiteral("%1/%2/Event").arg(prefix, name));
        out.element(QStringLiteral("SCPDURL"), QStringLiteral("/xml/") + name + QStringLiteral("1.xml"));
        out.close(QStringLiteral("service"));
    }
    out.close(QStringLiteral("serviceList"));
}

void embeddedDevice(Writer& out, const Speaker& speaker, const QString& address, DescriptionForm form,
                    const QString& kind, const QString& suffix, const QStringList& services) {
    out.open(QStringLiteral("device"));
    out.element(QStringLiteral("deviceType"), QStringLiteral("urn:schemas-upnp-org:device:%1:1").arg(kind));
    const auto role = kind == QLatin1String("MediaServer") ? QStringLiteral("Media Server")
                                                           : QStringLiteral("Media Renderer");
    out.element(QStringLiteral("friendlyName"),
                QStringLiteral("%1 - %2 %3 - %4").arg(address, speaker.model, role, speaker.uuid()));
    out.element(QStringLiteral("manufacturer"), QStringLiteral("Sonos, Inc."));
    out.element(QStringLiteral("manufacturerURL"), QStringLiteral("http://www.sonos.com"));
    out.element(QStringLiteral("modelNumber"), speaker.modelNumber);
    out.element(QStringLiteral("modelDescription"), speaker.model + QLatin1Char(' ') + role);
    out.element(QStringLiteral("modelName"), speaker.model);
    out.element(QStringLiteral("modelURL"),
                QStringLiteral("http://www.sonos.com/products/zoneplayers/%1").arg(speaker.modelNumber));
    if (form != DescriptionForm::noUdn) {
        out.element(QStringLiteral("UDN"), QStringLiteral("uuid:%1_%2").arg(speaker.uuid(), suffix));
    }
    if (form == DescriptionForm::olderFirmware && suffix == QLatin1String("MR")) {
        out.line(QStringLiteral(
            "<dlna:X_DLNADOC xmlns:dlna=\"urn:schemas-dlna-org:device-1-0\">DMR-1.50</dlna:X_DLNADOC>"));
    }
    serviceList(out, services,
                kind == QLatin1String("MediaServer") ? QStringLiteral("/MediaServer")
                                                     : QStringLiteral("/MediaRenderer"));
    out.close(QStringLiteral("device"));
}

QString macText(const QString& mac) {
    QStringList pairs;
    for (int i = 0; i + 1 < mac.size(); i += 2) {
        pairs << mac.mid(i, 2);
    }
    return pairs.join(QLatin1Char(':'));
}

QByteArray generated(const Speaker& speaker, const QString& address, DescriptionForm form) {
    const bool older = form == DescriptionForm::olderFirmware;
    Writer out(form);
    out.line(QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\" ?>"));
    out.open(QStringLiteral("root xmlns=\"urn:schemas-upnp-org:device-1-0\""));
    out.open(QStringLiteral("specVersion"));
    out.element(QStringLiteral("major"), QStringLiteral("1"));
    out.element(QStringLiteral("minor"), QStringLiteral("0"));
    out.close(QStringLiteral("specVersion"));
    out.open(QStringLiteral("device"));
    out.element(QStringLiteral("deviceType"), QStringLiteral("urn:schemas-upnp-org:device:ZonePlayer:1"));
    QString friendlyName = QStringLiteral("%1 - %2 - %3").arg(address, speaker.model, speaker.uuid());
    if (older) {
        friendlyName = QStringLiteral("%1 - %2").arg(address, speaker.model);
    } else if (form == DescriptionForm::noRoomName) {
        friendlyName = QStringLiteral("%1 - %2").arg(address, speaker.room);
    }
    out.element(QStringLiteral("friendlyName"), friendlyName);
    out.element(QStringLiteral("manufacturer"), QStringLiteral("Sonos, Inc."));
    out.element(QStringLiteral("manufacturerURL"), QStringLiteral("http://www.sonos.com"));
    out.element(QStringLiteral("modelNumber"), speaker.modelNumber);
    out.element(QStringLiteral("modelDescription"), speaker.model);
    out.element(QStringLiteral("modelName"), speaker.model);
    out.element(QStringLiteral("modelURL"),
                QStringLiteral("http://www.sonos.com/products/zoneplayers/%1").arg(speaker.modelNumber));
    out.element(QStringLiteral("softwareVersion"), speaker.softwareVersion);
    out.element(QStringLiteral("hardwareVersion"), speaker.hardwareVersion);
    out.element(QStringLiteral("serialNum"),
                macText(speaker.mac).replace(QLatin1Char(':'), QLatin1Char('-')) + QStringLiteral(":E"));
    out.element(QStringLiteral("MACAddress"), macText(speaker.mac));
    if (form != DescriptionForm::noUdn && form != DescriptionForm::udnOnlyInDeviceList) {
        out.element(QStringLiteral("UDN"), QStringLiteral("uuid:") + speaker.uuid());
    }
    if (older) {
        // Left behind by the firmware's template engine; real players of that age serve it like this.
        out.line(QStringLiteral("#DEACTIVATION_STATE_TAG_AND_VALUE#"));
        out.line(QStringLiteral(
            "<dlna:X_DLNADOC xmlns:dlna=\"urn:schemas-dlna-org:device-1-0\">DMS-1.50</dlna:X_DLNADOC>"));
    }
    out.open(QStringLiteral("iconList"));
    out.open(QStringLiteral("icon"));
    out.element(QStringLiteral("id"), QStringLiteral("0"));
    out.element(QStringLiteral("mimetype"), QStringLiteral("image/png"));
    out.element(QStringLiteral("width"), QStringLiteral("48"));
    out.element(QStringLiteral("height"), QStringLiteral("48"));
    out.element(QStringLiteral("depth"), QStringLiteral("24"));
    out.element(QStringLiteral("url"), QStringLiteral("/img/icon-%1.png").arg(speaker.modelNumber));
    out.close(QStringLiteral("icon"));
    out.close(QStringLiteral("iconList"));
    if (!older) {
        out.element(QStringLiteral("minCompatibleVersion"), QStringLiteral("78.0-00000"));
        out.element(QStringLiteral("legacyCompatibleVersion"), QStringLiteral("58.0-00000"));
        out.element(QStringLiteral("apiVersion"), QStringLiteral("1.40.1"));
        out.element(QStringLiteral("minApiVersion"), QStringLiteral("1.1.0"));
        out.element(QStringLiteral("displayVersion"), QStringLiteral("16.3"));
        out.element(QStringLiteral("extraVersion"), QString());
    }
    if (form != DescriptionForm::noRoomName) {
        out.element(QStringLiteral("roomName"), speaker.room);
    }
    out.element(QStringLiteral("displayName"), QString(speaker.model).remove(QStringLiteral("Sonos ")));
    out.element(QStringLiteral("zoneType"), QStringLiteral("33"));
    out.element(QStringLiteral("feature1"), QStringLiteral("0x00000000"));
    out.element(QStringLiteral("feature2"), QStringLiteral("0x00403332"));
    out.element(QStringLiteral("feature3"), QStringLiteral("0x0003002e"));
    out.element(QStringLiteral("variant"), QStringLiteral("1"));
    out.element(QStringLiteral("internalSpeakerSize"), QStringLiteral("5"));
    out.element(QStringLiteral("memory"), QStringLiteral("1024"));
    out.element(QStringLiteral("flash"), QStringLiteral("4096"));
    out.element(QStringLiteral("ampOnTime"), QStringLiteral("10"));
    out.element(QStringLiteral("retailMode"), QStringLiteral("0"));
    if (!older) {
        out.element(QStringLiteral("SSLPort"), QStringLiteral("1443"));
        out.element(QStringLiteral("securehhSSLPort"), QStringLiteral("1843"));
    }
    serviceList(out,
                {QStringLiteral("AlarmClock"), QStringLiteral("MusicServices"), QStringLiteral("AudioIn"),
                 QStringLiteral("DeviceProperties"), QStringLiteral("SystemProperties"),
                 QStringLiteral("ZoneGroupTopology"), QStringLiteral("GroupManagement")},
                QString());
    out.open(QStringLiteral("deviceList"));
    embeddedDevice(out, speaker, address, form, QStringLiteral("MediaServer"), QStringLiteral("MS"),
                   {QStringLiteral("ContentDirectory"), QStringLiteral("ConnectionManager")});
    embeddedDevice(out, speaker, address, form, QStringLiteral("MediaRenderer"), QStringLiteral("MR"),
                   {QStringLiteral("RenderingControl"), QStringLiteral("ConnectionManager"),
                    QStringLiteral("AVTransport"), QStringLiteral("Queue"),
                    QStringLiteral("GroupRenderingControl"), QStringLiteral("VirtualLineIn")});
    out.close(QStringLiteral("deviceList"));
    out.close(QStringLiteral("device"));
    out.close(QStringLiteral("root"));
    return out.bytes();
}

} // namespace

std::optional<QByteArray> deviceDescription(const Speaker& speaker, const QString& address) {
    switch (speaker.description.form) {
    case DescriptionForm::notFound:
        return std::nullopt;
    case DescriptionForm::rawFile:
        return speaker.description.raw;
    case DescriptionForm::current:
    case DescriptionForm::olderFirmware:
    case DescriptionForm::noRoomName:
    case DescriptionForm::noUdn:
    case DescriptionForm::udnOnlyInDeviceList:
        break;
    }
    return generated(speaker, address, speaker.description.form);
}

} // namespace tessary::sim
