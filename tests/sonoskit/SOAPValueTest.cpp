/*
 * Pins down soapValue. It finds the first element whose local name equals the tag, with any prefix
 * or none, and returns its text with entities resolved and nothing trimmed. The first test is a
 * table of name matching, nested content, CDATA, and malformed or cut-off input. The second feeds
 * every byte prefix of a reply to show that a value is reported only once its element has closed.
 */
#include "SonosKit/SOAPValue.h"

#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace tessary {
namespace {

// A complete GetVolume response; the prefix test below reuses its head up to the CurrentVolume
// element.
const QString kVolumeReply =
    uR"(<?xml version="1.0"?><s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/" )"
    uR"(s:encodingStyle="http://schemas.xmlsoap.org/soap/encoding/"><s:Body>)"
    uR"(<u:GetVolumeResponse xmlns:u="urn:schemas-upnp-org:service:RenderingControl:1">)"
    uR"(<CurrentVolume>35</CurrentVolume></u:GetVolumeResponse></s:Body></s:Envelope>)"_s;

// A nested element with the same name adds its text to the outer match instead of starting a new
// one, so "<v>a<v>b</v>c</v>" gives "abc". Entities are resolved exactly once, so an escaped
// DIDL-Lite document comes back as markup that keeps its inner "&amp;" for a second parse.
// Malformed input before the match hides the match; malformed input after its close is ignored.
TEST(SoapValue, ReturnsTheRawTextOfTheFirstMatchingElement) {
    struct Row {
        const char* name;
        QString document;
        QString tag;
        std::optional<QString> expected;
    };
    const std::vector<Row> rows = {
        {"a value in a SOAP reply", kVolumeReply, u"CurrentVolume"_s, u"35"_s},
        {"the first of two", u"<r><v>1</v><v>2</v></r>"_s, u"v"_s, u"1"_s},
        {"any prefix matches", uR"(<r xmlns:dc="x"><dc:title>Song</dc:title></r>)"_s, u"title"_s, u"Song"_s},
        {"the bare name matches too", u"<r><title>Song</title></r>"_s, u"title"_s, u"Song"_s},
        {"a name merely ending in the tag does not", u"<r><subtitle>No</subtitle><title>Yes</title></r>"_s,
         u"title"_s, u"Yes"_s},
        {"a prefixed name ending in the tag without colon does not", u"<r><a:subtitle>No</a:subtitle></r>"_s,
         u"title"_s, std::nullopt},
        {"case matters", u"<r><Title>No</Title></r>"_s, u"title"_s, std::nullopt},
        {"a nested element of the same name does not restart the match",
         u"<r><v>a<v>b</v>c</v><v>z</v></r>"_s, u"v"_s, u"abc"_s},
        {"text of nested elements is gathered", u"<r><v>x<i>y</i><j/>z</v></r>"_s, u"v"_s, u"xyz"_s},
        {"CDATA is kept as written", u"<r><v>a<![CDATA[<b>&amp;</b>]]>c</v></r>"_s, u"v"_s,
         u"a<b>&amp;</b>c"_s},
        {"entities are resolved: an embedded document comes back as a document",
         u"<r><Result>&lt;DIDL-Lite&gt;&lt;dc:title&gt;A &amp;amp; B&lt;/dc:title&gt;&lt;/DIDL-Lite&gt;</Result></r>"_s,
         u"Result"_s, u"<DIDL-Lite><dc:title>A &amp; B</dc:title></DIDL-Lite>"_s},
        {"white space is not trimmed", u"<r><v>\n 35 \t</v></r>"_s, u"v"_s, u"\n 35 \t"_s},
        {"an empty element is an empty text", u"<r><v/></r>"_s, u"v"_s, u""_s},
        {"no such element", u"<r><w>1</w></r>"_s, u"v"_s, std::nullopt},
        {"cut off inside the match", u"<r><v>35"_s, u"v"_s, std::nullopt},
        {"malformed after the match still yields it", u"<r><v>35</v><oops></r>"_s, u"v"_s, u"35"_s},
        {"malformed before the match", u"<r><oops></r><v>35</v>"_s, u"v"_s, std::nullopt},
        {"not XML at all", u"CurrentVolume: 35"_s, u"CurrentVolume"_s, std::nullopt},
        {"the root itself can match", u"<v>7</v>"_s, u"v"_s, u"7"_s},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(soapValue(row.document, row.tag), row.expected) << row.name;
    }
}

// A parser fed any prefix of a real reply must neither crash nor invent a value: up to the close of the match
// it finds nothing, from there on exactly the value.
TEST(SoapValue, EveryPrefixOfAReplyGivesNothingOrTheWholeValue) {
    // The value is split across a character reference and a CDATA section, so a cut inside either
    // must still give nothing: "3", then "&#53;" as 5, then "%" make "35%".
    const QByteArray reply =
        (kVolumeReply.first(kVolumeReply.indexOf(u"<CurrentVolume>")) +
         u"<CurrentVolume>3&#53;<![CDATA[%]]></CurrentVolume></u:GetVolumeResponse></s:Body></s:Envelope>"_s)
            .toUtf8();
    // closed is the byte count up to and including "</CurrentVolume>"; sizeof counts the literal's
    // terminating zero, hence the - 1.
    const qsizetype closed = reply.indexOf("</CurrentVolume>") + qsizetype(sizeof "</CurrentVolume>") - 1;
    for (qsizetype length = 0; length <= reply.size(); ++length) {
        // Prefixes are cut in bytes. The reply is ASCII, so no cut lands inside a multi-byte
        // character.
        const auto value = soapValue(QString::fromUtf8(reply.first(length)), u"CurrentVolume");
        if (length < closed) {
            EXPECT_EQ(value, std::nullopt) << length;
        } else {
            EXPECT_EQ(value, u"35%"_s) << length;
        }
    }
}

} // namespace
} // namespace tessary
