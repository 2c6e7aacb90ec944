/*
 * Tests parseXML, which reads UTF-8 bytes and reports start tags with their attributes, text,
 * CDATA and end tags to an XMLHandler. It returns false on any error, on any document type
 * declaration, or when the handler calls stop(). Recorder turns each callback into a string, so
 * most cases compare one joined list of events. The other tests cover attribute lookup and copies,
 * localName, the caps on attributes, depth and token size at any input offset, entity bombs, and
 * inputs cut short at every length.
 */
#include "platform/XMLParser.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QStringList>

#include <string>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace tessary {
namespace {

// Writes every event as one entry ("start:a{x=1}", "text:..", "cdata:..", "end:a"). Pieces of one text run
// are joined into one entry, so that expectations do not depend on how the reader splits text. Stops the run
// as soon as the entry it is building equals `stopAt`.
class Recorder : public XMLHandler {
public:
    // An empty stopAt never matches an entry, so the recorder then never stops the run.
    explicit Recorder(QString stopAt = {}) : stopAt_(std::move(stopAt)) {}

    // The attributes are written in the order they come, as name=value pairs joined by commas
    // inside braces.
    void startElement(QStringView name, const XMLAttributes& attributes) override {
        QString event = u"start:"_s.append(name);
        if (!attributes.isEmpty()) {
            QStringList pairs;
            for (const XMLAttribute& attribute : attributes) {
                pairs.append(attribute.name + u'=' + attribute.value);
            }
            event += u'{' + pairs.join(u',') + u'}';
        }
        record(std::move(event));
    }
    void characters(QStringView text) override {
        // Text that follows text is joined into the same entry. Text after CDATA or a tag starts a
        // new entry, as the "text:x | cdata:… | text:y" case shows.
        if (!events.isEmpty() && events.last().startsWith(u"text:")) {
            events.last() += text;
            // The stop check runs after every joined piece, so a stop on a text entry fires once
            // the joined text equals it.
            stopIfWanted();
            return;
        }
        record(u"text:"_s.append(text));
    }
    // CDATA comes as raw bytes and is decoded as UTF-8 only to compare it with the expected text.
    void cdata(const QByteArray& raw) override { record(u"cdata:"_s + QString::fromUtf8(raw)); }
    void endElement(QStringView name) override { record(u"end:"_s.append(name)); }

    std::string joined() const { return events.join(u" | "_s).toStdString(); }

    QStringList events;

private:
    void record(QString event) {
        events.append(std::move(event));
        stopIfWanted();
    }
    void stopIfWanted() {
        if (!stopAt_.isEmpty() && events.last() == stopAt_) {
            // The cases show the effect: no further events arrive, and parseXML returns false even
            // when the stop came at the last event.
            stop();
        }
    }

    QString stopAt_;
};

// stopAt defaults to the empty string, which never stops the run.
struct XMLCase {
    const char* name;
    QByteArray document;
    const char* events; // joined with " | "
    bool succeeds;
    const char* stopAt = "";
};

TEST(XMLParser, DeliversTheEventsOfEachDocumentInOrder) {
    // Failing cases list the events delivered before the failure. A document type declaration
    // fails before any event at all, which also covers the entity and external-DTD rows.
    const XMLCase cases[] = {
        {"prefixes and namespace declarations are names as written",
         R"(<s:Envelope xmlns:s="urn:env" s:encodingStyle="enc"><s:Body><u:GetVolumeResponse xmlns:u="urn:rc">)"
         R"(<CurrentVolume>35</CurrentVolume></u:GetVolumeResponse></s:Body></s:Envelope>)",
         "start:s:Envelope{xmlns:s=urn:env,s:encodingStyle=enc} | start:s:Body | "
         "start:u:GetVolumeResponse{xmlns:u=urn:rc}"
         " | start:CurrentVolume | text:35 | end:CurrentVolume | end:u:GetVolumeResponse | end:s:Body | "
         "end:s:Envelope",
         true},
        {"entities resolved in attributes and text",
         R"(<a t="x &amp; &lt;y&gt; &quot;q&quot; &apos;" u='1'>a &amp; b &lt;c&gt;</a>)",
         R"(start:a{t=x & <y> "q" ',u=1} | text:a & b <c> | end:a)", true},
        {"character references", "<a n=\"&#65;&#x42;\">&#x263A; &#233;&#10;!</a>",
         "start:a{n=AB} | text:\u263A \u00E9\n! | end:a", true},
        {"an escaped document inside an element arrives as that document",
         "<Result>&lt;DIDL-Lite xmlns:dc=&quot;urn:dc&quot;&gt;&lt;dc:title&gt;A &amp;amp; B&lt;/dc:title&gt;"
         "&lt;/DIDL-Lite&gt;</Result>",
         R"(start:Result | text:<DIDL-Lite xmlns:dc="urn:dc"><dc:title>A &amp; B</dc:title></DIDL-Lite> | end:Result)",
         true},
        {"CDATA arrives separately and unresolved", "<a>x<![CDATA[<b>&amp;</b> \xC3\xA9]]>y</a>",
         "start:a | text:x | cdata:<b>&amp;</b> \u00E9 | text:y | end:a", true},
        {"nesting, empty elements and white space inside elements", "<r> <a/> <b>1</b>\t</r>",
         "start:r | text:  | start:a | end:a | text:  | start:b | text:1 | end:b | text:\t | end:r", true},
        {"declaration, comments and PIs are skipped",
         R"(<?xml version="1.0"?><!-- c --><a><?pi x?>hello<!-- d -->!</a>)"
         "\n<!-- after -->\n",
         "start:a | text:hello! | end:a", true},
        {"the bytes are UTF-8 whatever the declaration says",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xC3\xA9</a>", "start:a | text:\u00E9 | end:a",
         true},
        {"mismatched end tag fails after the events before it", "<a><b>text</a>",
         "start:a | start:b | text:text", false},
        {"unquoted attribute fails", "<a><b x=1/></a>", "start:a", false},
        {"empty input fails", "", "", false},
        {"white space only fails", "  \n", "", false},
        {"unclosed root fails", "<a><b/>", "start:a | start:b | end:b", false},
        {"trailing garbage fails", "<a/>junk", "start:a | end:a", false},
        {"a second root element fails", "<a/><b/>", "start:a | end:a", false},
        {"an undeclared entity fails", "<a>x&nbsp;y</a>", "start:a | text:x", false},
        {"a document type declaration is refused", "<!DOCTYPE a><a/>", "", false},
        {"so are internal entities", R"(<!DOCTYPE a [<!ENTITY who "world">]><a>hello &who;</a>)", "", false},
        {"and declared default attributes", R"(<!DOCTYPE a [<!ATTLIST b x CDATA "1">]><a><b/></a>)", "",
         false},
        {"and an external DTD", "<!DOCTYPE a SYSTEM \"a.dtd\"><a>x&nbsp;y</a>", "", false},
        {"and an external entity, never loaded",
         "<!DOCTYPE a [<!ENTITY ext SYSTEM \"file:///etc/hostname\">]><a>&ext;</a>", "", false},
        {"an invalid character reference fails", "<a>&#0;</a>", "start:a", false},
        {"bytes that are not UTF-8 fail", "<a>\xFF\xFE</a>", "start:a", false},
        {"stop at an element start", "<a><b>1</b><c>2</c></a>", "start:a | start:b", false, "start:b"},
        {"stop in character data", "<a><b>1</b><c>2</c></a>", "start:a | start:b | text:1", false, "text:1"},
        {"stop at an element end", "<a><b>1</b><c>2</c></a>", "start:a | start:b | text:1 | end:b", false,
         "end:b"},
        {"stop in CDATA", "<a><![CDATA[x]]>y</a>", "start:a | cdata:x", false, "cdata:x"},
        {"stop at the last event still fails", "<a/>", "start:a | end:a", false, "end:a"},
    };
    for (const XMLCase& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder recorder(QString::fromUtf8(c.stopAt));
        // Each case gets a fresh Recorder, so no events or stop state carry over between cases.
        EXPECT_EQ(parseXML(c.document, recorder), c.succeeds);
        EXPECT_EQ(recorder.joined(), c.events);
    }
}

// Lookup uses the prefixed name exactly as written, so "e:id" and "id" are different attributes,
// and case matters.
TEST(XMLParser, AttributesAreLookedUpByTheirNameAsWritten) {
    struct : XMLHandler {
        // The assignment copies the list before the start tag's callback returns.
        void startElement(QStringView, const XMLAttributes& attributes) override { seen = attributes; }
        XMLAttributes seen;
    } handler;
    ASSERT_TRUE(parseXML(R"(<e:a xmlns:e="urn:e" e:id="7" id="8"/>)", handler));
    EXPECT_EQ(handler.seen.value(u"e:id"), u"7"_s);
    EXPECT_EQ(handler.seen.value(u"id"), u"8"_s);
    EXPECT_EQ(handler.seen.value(u"xmlns:e"), u"urn:e"_s);
    EXPECT_FALSE(handler.seen.contains(u"ID"));
}

// The reader refills one attribute list from tag to tag; what a handler kept must not change under it.
TEST(XMLParser, AttributesAHandlerKeepsOutliveLaterTags) {
    struct : XMLHandler {
        void startElement(QStringView, const XMLAttributes& attributes) override {
            lists.append(attributes);
            // A missing attribute is recorded as "-", which is why the third entry is "-".
            values.append(attributes.value(u"x").value_or(u"-"_s));
        }
        QList<XMLAttributes> lists;
        QStringList values;
    } handler;
    ASSERT_TRUE(
        parseXML(R"(<a x="first value" y="2"><b x="1"/><c/><d x="a longer value than both"/></a>)", handler));
    EXPECT_EQ(handler.values.join(u'|'), u"first value|1|-|a longer value than both"_s);
    ASSERT_EQ(handler.lists.size(), 4);
    EXPECT_EQ(handler.lists[0], XMLAttributes({{u"x"_s, u"first value"_s}, {u"y"_s, u"2"_s}}));
    EXPECT_EQ(handler.lists[1], XMLAttributes({{u"x"_s, u"1"_s}}));
    EXPECT_TRUE(handler.lists[2].isEmpty());
    EXPECT_EQ(handler.lists[3], XMLAttributes({{u"x"_s, u"a longer value than both"_s}}));
}

// The rows show that the result is the last non-empty part between colons, or the whole name when
// every part is empty, as for ":" and "".
TEST(XMLParser, LocalNameDropsAnyPrefix) {
    const std::pair<QStringView, QStringView> rows[] = {
        {u"dc:title", u"title"}, {u"title", u"title"}, {u"a:b:c", u"c"}, {u"a:", u"a"},
        {u"a::b::", u"b"},       {u":", u":"},         {u"", u""},
    };
    for (const auto& [name, local] : rows) {
        EXPECT_EQ(localName(name), local) << name.toString().toStdString();
    }
}

// `count` attributes on one element, or `count` nested elements.
QByteArray withAttributes(int count) {
    // The attribute names a0, a1, … are all different, so only the attribute count can make a
    // document fail.
    QByteArray document = "<a";
    for (int i = 0; i < count; ++i) {
        document += " a" + QByteArray::number(i) + "=\"\"";
    }
    return document + "/>";
}
QByteArray nested(int depth) {
    // Depth counts the root, so nested(n) has n start tags.
    return QByteArray("<a>").repeated(depth) + QByteArray("</a>").repeated(depth);
}

// A crafted document must end in time linear in its size; the caps stop the shapes whose handling would not.
TEST(XMLParser, RefusesElementsBeyondTheCaps) {
    struct Row {
        const char* name;
        QByteArray document;
        bool succeeds;
        qsizetype starts; // element starts delivered
    };
    // Too many attributes fail before the start tag is delivered, so that row records 0 starts.
    // Too deep a nesting delivers kXMLMaxDepth starts and fails at the next one. Text and CDATA
    // four times the token cap pass, but a long comment or attribute value does not.
    const Row rows[] = {
        {"attributes up to the cap", withAttributes(kXMLMaxAttributes), true, 1},
        {"one attribute more", withAttributes(kXMLMaxAttributes + 1), false, 0},
        {"64,000 attributes in one start tag", withAttributes(64'000), false, 0},
        {"nesting up to the cap", nested(kXMLMaxDepth), true, kXMLMaxDepth},
        {"one level more", nested(kXMLMaxDepth + 1), false, kXMLMaxDepth},
        {"a million levels", nested(1'000'000), false, kXMLMaxDepth},
        {"a text run longer than any markup cap is fine",
         "<a>" + QByteArray(4 * kXMLMaxTokenBytes, 'x') + "</a>", true, 1},
        {"so is a CDATA section", "<a><![CDATA[" + QByteArray(4 * kXMLMaxTokenBytes, 'x') + "]]></a>", true,
         1},
        {"a comment longer than the markup cap",
         "<a><!--" + QByteArray(2 * kXMLMaxTokenBytes, '-').replace("--", "- ") + "--></a>", false, 1},
        {"an attribute value longer than the markup cap",
         "<a><b v=\"" + QByteArray(2 * kXMLMaxTokenBytes, 'v') + "\"/></a>", false, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Recorder recorder;
        EXPECT_EQ(parseXML(row.document, recorder), row.succeeds);
        // filter keeps only the start entries, so the count ignores text and end events.
        EXPECT_EQ(recorder.events.filter(u"start:"_s).size(), row.starts);
    }
}

// One token of each kind that expat holds whole, `length` bytes long in all.
QByteArray filled(qsizetype length, qsizetype frame, char fill) {
    return QByteArray(length - frame, fill);
}
const struct {
    const char* name;
    QByteArray (*make)(qsizetype length);
} kWholeTokens[] = {
    {"comment", [](qsizetype n) { return "<!--" + filled(n, 7, 'c') + "-->"; }},
    {"processing instruction", [](qsizetype n) { return "<?pi " + filled(n, 7, 'p') + "?>"; }},
    {"empty-element tag", [](qsizetype n) { return "<b v=\"" + filled(n, 9, 'v') + "\"/>"; }},
    {"start tag", [](qsizetype n) { return "<b v=\"" + filled(n, 8, 'v') + "\"></b>"; }},
    {"character reference", [](qsizetype n) { return "&#" + filled(n, 5, '0') + "65;"; }},
};

// The cap counts the bytes of one token, wherever it starts: how the reader feeds expat must not matter.
// Before the token come text and comments of every length up to a few dozen bytes, then of lengths across
// three times the cap, and around each multiple of it.
TEST(XMLParser, TheMarkupCapIsExactWhereverTheTokenStarts) {
    std::vector<qsizetype> offsets;
    for (qsizetype n = 0; n <= 40; ++n) {
        offsets.push_back(n);
    }
    // The step of 8191 spreads the middle offsets up to three times the cap, and it hits no
    // multiple of the cap exactly.
    for (qsizetype n = 41; n < 3 * kXMLMaxTokenBytes; n += 8191) {
        offsets.push_back(n);
    }
    for (const qsizetype multiple : {kXMLMaxTokenBytes, 2 * kXMLMaxTokenBytes}) {
        // Offsets from 8 below to 2 above each multiple of the cap.
        for (qsizetype n = multiple - 8; n <= multiple + 2; ++n) {
            offsets.push_back(n);
        }
    }
    for (const auto& token : kWholeTokens) {
        const QByteArray atCap = token.make(kXMLMaxTokenBytes);
        const QByteArray overCap = token.make(kXMLMaxTokenBytes + 1);
        // The over-cap token is exactly one byte longer than the one at the cap.
        ASSERT_EQ(atCap.size() - overCap.size(), -1) << token.name;
        for (const qsizetype offset : offsets) {
            // Text alone; one comment (while it is within the cap itself); comments of 1,000 bytes after a
            // little text.
            const QByteArray before[] = {
                QByteArray(offset, 'x'),
                offset >= 7 && offset <= kXMLMaxTokenBytes ? "<!--" + filled(offset, 7, 'c') + "-->"
                                                           : QByteArray(),
                QByteArray(offset % 1000, 'x') +
                    ("<!--" + filled(1000, 7, 'c') + "-->").repeated(offset / 1000),
            };
            for (const QByteArray& prefix : before) {
                if (prefix.size() != offset) {
                    continue;
                }
                XMLHandler ignore;
                ASSERT_TRUE(parseXML("<r>" + prefix + atCap + "</r>", ignore))
                    << token.name << " of the cap's length after " << offset << " bytes";
                XMLHandler refuse;
                ASSERT_FALSE(parseXML("<r>" + prefix + overCap + "</r>", refuse))
                    << token.name << " a byte over the cap after " << offset << " bytes";
            }
        }
    }
}

TEST(XMLParser, EntityExpansionBombsFailQuickly) {
    // lol0 is "lol", and each of nine further levels holds ten references to the level below.
    // &lol9; would therefore expand to 10^9 copies of "lol", so only refusing the declaration
    // keeps the parse fast.
    QByteArray declarations = R"(<!DOCTYPE lolz [<!ENTITY lol0 "lol">)";
    for (int level = 1; level <= 9; ++level) {
        declarations += "<!ENTITY lol" + QByteArray::number(level) + " \"";
        for (int i = 0; i < 10; ++i) {
            declarations += "&lol" + QByteArray::number(level - 1) + ';';
        }
        declarations += "\">";
    }
    declarations += "]>";
    // The same bomb is tried once in text and once in an attribute value.
    const QByteArray bombs[] = {declarations + "<lolz>&lol9;</lolz>", declarations + "<lolz a=\"&lol9;\"/>"};
    for (const QByteArray& bomb : bombs) {
        QElapsedTimer timer;
        timer.start();
        Recorder recorder;
        EXPECT_FALSE(parseXML(bomb, recorder));
        EXPECT_LT(timer.elapsed(), 1000);
        // A short recording shows that no expansion reached the handler.
        EXPECT_LT(recorder.joined().size(), 100u);
    }
}

// A device description as a speaker serves it; the root closes last, so no proper prefix is a whole document.
const QByteArray kDescription = R"(<?xml version="1.0" encoding="utf-8"?>
<root xmlns="urn:schemas-upnp-org:device-1-0">
  <specVersion>
    <major>1</major>
    <minor>0</minor>
  </specVersion>
  <device>
    <deviceType>urn:schemas-upnp-org:device:ZonePlayer:1</deviceType>
    <friendlyName>192.168.1.31 - Kitchen &amp; Dining - RINCON_48A6B8F2C01A01400</friendlyName>
    <manufacturer>Sonos, Inc.</manufacturer>
    <modelName>Era 100</modelName>
    <roomName>Kitchen &amp; Dining</roomName>
    <UDN>uuid:RINCON_48A6B8F2C01A01400</UDN>
    <deviceList>
      <device>
        <deviceType>urn:schemas-upnp-org:device:MediaServer:1</deviceType>
        <friendlyName>192.168.1.31 - Era 100 Media Server</friendlyName>
        <UDN>uuid:RINCON_48A6B8F2C01A01400_MS</UDN>
        <serviceList>
          <service>
            <serviceType>urn:schemas-upnp-org:service:ContentDirectory:1</serviceType>
            <controlURL>/MediaServer/ContentDirectory/Control</controlURL>
          </service>
        </serviceList>
      </device>
      <device>
        <deviceType>urn:schemas-upnp-org:device:MediaRenderer:1</deviceType>
        <friendlyName>Kitchen &amp; Dining - Era 100 Media Renderer</friendlyName>
        <UDN>uuid:RINCON_48A6B8F2C01A01400_MR</UDN>
        <serviceList>
          <service>
            <serviceType>urn:schemas-upnp-org:service:RenderingControl:1</serviceType>
            <controlURL>/MediaRenderer/RenderingControl/Control</controlURL>
          </service>
        </serviceList>
      </device>
    </deviceList>
  </device>
</root>)";

TEST(XMLParser, EveryProperPrefixOfADescriptionFailsWithAPrefixOfItsEvents) {
    Recorder whole;
    ASSERT_TRUE(parseXML(kDescription, whole));
    // Checks that the uncut document resolves the entity, so the prefixes below are compared
    // against real events.
    ASSERT_TRUE(whole.events.contains(u"text:Kitchen & Dining"_s));
    ASSERT_EQ(whole.events.last(), u"end:root"_s);

    // Every length from empty up to one byte short of the whole is tried; the root closes last, so
    // each of these is a proper prefix.
    for (qsizetype length = 0; length < kDescription.size(); ++length) {
        SCOPED_TRACE(length);
        Recorder cut;
        ASSERT_FALSE(parseXML(kDescription.first(length), cut));
        // A cut input may deliver fewer events than the whole document, never more.
        ASSERT_LE(cut.events.size(), whole.events.size());
        for (qsizetype i = 0; i < cut.events.size(); ++i) {
            const QString& event = cut.events[i];
            const bool isLast = i + 1 == cut.events.size();
            // Only the text being read when the input ran out may be cut short.
            if (isLast && event.startsWith(u"text:")) {
                // The cut text must be the start of the full text, for example "text:Kitchen "
                // from "text:Kitchen & Dining".
                ASSERT_TRUE(whole.events[i].startsWith(event)) << event.toStdString();
            } else {
                ASSERT_EQ(event, whole.events[i]);
            }
        }
    }
}

} // namespace
} // namespace tessary
