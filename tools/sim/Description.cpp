/*
 * Builds the UPnP device description XML a simulated speaker serves, or passes through a stored
 * raw one, choosing by the speaker's description form. A small Writer appends one element per line
 * and tracks nesting depth; depth falls only on close, so opens and closes must pair for the
 * indentation to come out right. generated writes the root device, its service list and two
 * embedded devices (a media server and a media renderer) through one Writer. The form toggles
 * individual parts: the older firmware's tab-mixed indentation and extra tags, and which friendly
 * name, room name and UDN elements appear.
 */
#include "tools/sim/Description.h"

#include "tools/sim/Soap.h"

#include <QStringList>

using namespace Qt::Literals::StringLiterals;

namespace tessary::sim {
namespace {

// Indentation and element helpers; an older player's description mixes tabs and spaces.
class Writer {
public:
    // Only the olderFirmware form makes the indentation untidy; every other form indents with two
    // spaces per level.
    explicit Writer(DescriptionForm form) : untidy_(form == DescriptionForm::olderFirmware) {}

    void open(const QString& name) {
        // The tag text goes in verbatim, so a name may carry attributes, as the root element's
        // namespace does; the matching close then takes the bare name.
        line(u"<%1>"_s.arg(name));
        ++depth_;
    }
    void close(const QString& name) {
        --depth_;
        line(u"</%1>"_s.arg(name));
    }
    void element(const QString& name, const QString& value) {
        // Only the value is escaped; the element name goes in as given.
        line(u"<%1>%2</%1>"_s.arg(name, xmlEscaped(value)));
    }
    void line(const QString& text) {
        QString indent;
        for (int level = 0; level < depth_; ++level) {
            // In untidy mode a level gets a tab when level plus the count of lines already written
            // is odd: at depth 2 after 5 lines, level 0 gets a tab and level 1 two spaces, so the
            // mix shifts from line to line.
            indent += untidy_ && (level + lines_) % 2 == 1 ? u"\t"_s : u"  "_s;
        }
        text_ += indent + text + QLatin1Char('\n');
        // Lines written through line() directly are counted too, so the tab pattern follows each
        // line's position in the whole document.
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
    out.open(u"serviceList"_s);
    for (const auto& name : names) {
        out.open(u"service"_s);
        out.element(u"serviceType"_s, u"urn:schemas-upnp-org:service:%1:1"_s.arg(name));
        out.element(u"serviceId"_s, u"urn:upnp-org:serviceId:%1"_s.arg(name));
        // The prefix leads only the control and event URLs: with "/MediaRenderer" and
        // "AVTransport" they become "/MediaRenderer/AVTransport/Control" and ".../Event", while
        // SCPDURL stays "/xml/AVTransport1.xml" for every device.
        out.element(u"controlURL"_s, u"%1/%2/Control"_s.arg(prefix, name));
        out.element(u"eventSubURL"_s, u"%1/%2/Event"_s.arg(prefix, name));
        out.element(u"SCPDURL"_s, u"/xml/"_s + name + u"1.xml"_s);
        out.close(u"service"_s);
    }
    out.close(u"serviceList"_s);
}

void embeddedDevice(Writer& out, const Speaker& speaker, const QString& address, DescriptionForm form,
                    const QString& kind, const QString& suffix, const QStringList& services) {
    out.open(u"device"_s);
    out.element(u"deviceType"_s, u"urn:schemas-upnp-org:device:%1:1"_s.arg(kind));
    // Any kind other than "MediaServer" is called a renderer; the same test picks the path prefix
    // below.
    const auto role = kind == QLatin1String("MediaServer") ? u"Media Server"_s : u"Media Renderer"_s;
    out.element(u"friendlyName"_s, u"%1 - %2 %3 - %4"_s.arg(address, speaker.model, role, speaker.uuid()));
    out.element(u"manufacturer"_s, u"Sonos, Inc."_s);
    out.element(u"manufacturerURL"_s, u"http://www.sonos.com"_s);
    out.element(u"modelNumber"_s, speaker.modelNumber);
    out.element(u"modelDescription"_s, speaker.model + QLatin1Char(' ') + role);
    out.element(u"modelName"_s, speaker.model);
    out.element(u"modelURL"_s, u"http://www.sonos.com/products/zoneplayers/%1"_s.arg(speaker.modelNumber));
    // Embedded devices keep their UDN in every form but noUdn, so udnOnlyInDeviceList still shows
    // "uuid:<uuid>_MS" and "_MR" here while the root omits its own.
    if (form != DescriptionForm::noUdn) {
        out.element(u"UDN"_s, u"uuid:%1_%2"_s.arg(speaker.uuid(), suffix));
    }
    // The older firmware's DLNA tag goes only on the renderer (DMR); the root device carries the
    // DMS one.
    if (form == DescriptionForm::olderFirmware && suffix == QLatin1String("MR")) {
        out.line(
            u"<dlna:X_DLNADOC xmlns:dlna=\"urn:schemas-dlna-org:device-1-0\">DMR-1.50</dlna:X_DLNADOC>"_s);
    }
    serviceList(out, services,
                kind == QLatin1String("MediaServer") ? u"/MediaServer"_s : u"/MediaRenderer"_s);
    out.close(u"device"_s);
}

// Splits a bare hexadecimal MAC into two-character pairs: "A1B2C3D4E5F6" becomes
// "A1:B2:C3:D4:E5:F6"; a trailing odd character is dropped and an empty string stays empty.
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
    out.line(u"<?xml version=\"1.0\" encoding=\"utf-8\" ?>"_s);
    out.open(u"root xmlns=\"urn:schemas-upnp-org:device-1-0\""_s);
    out.open(u"specVersion"_s);
    out.element(u"major"_s, u"1"_s);
    out.element(u"minor"_s, u"0"_s);
    out.close(u"specVersion"_s);
    out.open(u"device"_s);
    out.element(u"deviceType"_s, u"urn:schemas-upnp-org:device:ZonePlayer:1"_s);
    // Current form: "address - model - uuid"; older firmware drops the uuid; noRoomName puts the
    // room where the model was, while the roomName element itself is left out further down.
    QString friendlyName = u"%1 - %2 - %3"_s.arg(address, speaker.model, speaker.uuid());
    if (older) {
        friendlyName = u"%1 - %2"_s.arg(address, speaker.model);
    } else if (form == DescriptionForm::noRoomName) {
        friendlyName = u"%1 - %2"_s.arg(address, speaker.room);
    }
    out.element(u"friendlyName"_s, friendlyName);
    out.element(u"manufacturer"_s, u"Sonos, Inc."_s);
    out.element(u"manufacturerURL"_s, u"http://www.sonos.com"_s);
    out.element(u"modelNumber"_s, speaker.modelNumber);
    out.element(u"modelDescription"_s, speaker.model);
    out.element(u"modelName"_s, speaker.model);
    out.element(u"modelURL"_s, u"http://www.sonos.com/products/zoneplayers/%1"_s.arg(speaker.modelNumber));
    out.element(u"softwareVersion"_s, speaker.softwareVersion);
    out.element(u"hardwareVersion"_s, speaker.hardwareVersion);
    // The serial number is the MAC with dashes plus ":E": "A1B2C3D4E5F6" gives
    // "A1-B2-C3-D4-E5-F6:E".
    out.element(u"serialNum"_s, macText(speaker.mac).replace(QLatin1Char(':'), QLatin1Char('-')) + u":E"_s);
    out.element(u"MACAddress"_s, macText(speaker.mac));
    // Both noUdn and udnOnlyInDeviceList drop the root UDN; the two differ only in the embedded
    // devices.
    if (form != DescriptionForm::noUdn && form != DescriptionForm::udnOnlyInDeviceList) {
        out.element(u"UDN"_s, u"uuid:"_s + speaker.uuid());
    }
    if (older) {
        // Left behind by the firmware's template engine; real players of that age serve it like this.
        out.line(u"#DEACTIVATION_STATE_TAG_AND_VALUE#"_s);
        out.line(
            u"<dlna:X_DLNADOC xmlns:dlna=\"urn:schemas-dlna-org:device-1-0\">DMS-1.50</dlna:X_DLNADOC>"_s);
    }
    out.open(u"iconList"_s);
    out.open(u"icon"_s);
    out.element(u"id"_s, u"0"_s);
    out.element(u"mimetype"_s, u"image/png"_s);
    out.element(u"width"_s, u"48"_s);
    out.element(u"height"_s, u"48"_s);
    out.element(u"depth"_s, u"24"_s);
    out.element(u"url"_s, u"/img/icon-%1.png"_s.arg(speaker.modelNumber));
    out.close(u"icon"_s);
    out.close(u"iconList"_s);
    // The version and API fields are absent from the older firmware's description.
    if (!older) {
        out.element(u"minCompatibleVersion"_s, u"78.0-00000"_s);
        out.element(u"legacyCompatibleVersion"_s, u"58.0-00000"_s);
        out.element(u"apiVersion"_s, u"1.40.1"_s);
        out.element(u"minApiVersion"_s, u"1.1.0"_s);
        out.element(u"displayVersion"_s, u"16.3"_s);
        out.element(u"extraVersion"_s, QString());
    }
    if (form != DescriptionForm::noRoomName) {
        out.element(u"roomName"_s, speaker.room);
    }
    // QString::remove drops every occurrence of the prefix from a copy; the speaker's own model
    // string is unchanged.
    out.element(u"displayName"_s, QString(speaker.model).remove(u"Sonos "_s));
    out.element(u"zoneType"_s, u"33"_s);
    out.element(u"feature1"_s, u"0x00000000"_s);
    out.element(u"feature2"_s, u"0x00403332"_s);
    out.element(u"feature3"_s, u"0x0003002e"_s);
    out.element(u"variant"_s, u"1"_s);
    out.element(u"internalSpeakerSize"_s, u"5"_s);
    out.element(u"memory"_s, u"1024"_s);
    out.element(u"flash"_s, u"4096"_s);
    out.element(u"ampOnTime"_s, u"10"_s);
    out.element(u"retailMode"_s, u"0"_s);
    if (!older) {
        out.element(u"SSLPort"_s, u"1443"_s);
        out.element(u"securehhSSLPort"_s, u"1843"_s);
    }
    serviceList(out,
                {u"AlarmClock"_s, u"MusicServices"_s, u"AudioIn"_s, u"DeviceProperties"_s,
                 u"SystemProperties"_s, u"ZoneGroupTopology"_s, u"GroupManagement"_s},
                QString());
    out.open(u"deviceList"_s);
    embeddedDevice(out, speaker, address, form, u"MediaServer"_s, u"MS"_s,
                   {u"ContentDirectory"_s, u"ConnectionManager"_s});
    embeddedDevice(out, speaker, address, form, u"MediaRenderer"_s, u"MR"_s,
                   {u"RenderingControl"_s, u"ConnectionManager"_s, u"AVTransport"_s, u"Queue"_s,
                    u"GroupRenderingControl"_s, u"VirtualLineIn"_s});
    out.close(u"deviceList"_s);
    out.close(u"device"_s);
    out.close(u"root"_s);
    return out.bytes();
}

} // namespace

// notFound gives nothing, so the caller can answer 404; rawFile returns the stored bytes exactly
// and ignores the address; every other form falls through to the generator.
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
