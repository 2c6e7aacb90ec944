#include "platform/XmlParser.h"

#include <QXmlStreamReader>

#include <algorithm>

namespace tessary {

std::optional<QString> XmlAttributes::value(QStringView name) const {
    const auto found = std::find_if(attributes_.cbegin(), attributes_.cend(),
                                    [name](const XmlAttribute& attribute) { return attribute.name == name; });
    if (found == attributes_.cend()) {
        return std::nullopt;
    }
    return found->value;
}

void XmlHandler::startElement(QStringView, const XmlAttributes&) {}
void XmlHandler::characters(QStringView) {}
void XmlHandler::cdata(const QByteArray&) {}
void XmlHandler::endElement(QStringView) {}

namespace {

// Qt never fetches an external entity: it replaces a reference to one with nothing. Text silently missing
// from a reply would be worse than a failed read, and no speaker document carries a DTD, so such documents
// are refused.
bool declaresExternalEntity(const QXmlStreamReader& reader) {
    const QXmlStreamEntityDeclarations declarations = reader.entityDeclarations();
    return std::any_of(declarations.cbegin(), declarations.cend(),
                       [](const QXmlStreamEntityDeclaration& entity) {
                           return !entity.systemId().isEmpty() || !entity.publicId().isEmpty();
                       });
}

XmlAttributes attributesOf(const QXmlStreamReader& reader) {
    const QXmlStreamAttributes attributes = reader.attributes();
    QList<XmlAttribute> result;
    result.reserve(attributes.size());
    for (const QXmlStreamAttribute& attribute : attributes) {
        result.append(XmlAttribute{attribute.qualifiedName().toString(), attribute.value().toString()});
    }
    return XmlAttributes(std::move(result));
}

} // namespace

bool parseXml(const QByteArray& document, XmlHandler& handler) {
    // The byte-array constructor marks the input as complete, so a document that breaks off ends with
    // PrematureEndOfDocumentError instead of waiting for more data.
    QXmlStreamReader reader(document);
    reader.setNamespaceProcessing(false);

    while (!handler.isStopped()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            handler.startElement(reader.qualifiedName(), attributesOf(reader));
            break;
        case QXmlStreamReader::EndElement:
            handler.endElement(reader.qualifiedName());
            break;
        case QXmlStreamReader::Characters:
            // Qt reports no text outside the root element (white space there is dropped, anything else is an
            // error), so every piece here belongs to an element.
            if (reader.isCDATA()) {
                handler.cdata(reader.text().toUtf8());
            } else {
                handler.characters(reader.text());
            }
            break;
        case QXmlStreamReader::DTD:
            if (declaresExternalEntity(reader)) {
                return false;
            }
            break;
        case QXmlStreamReader::EntityReference:
            // An entity Qt could not resolve, reported only when the DTD has parts Qt does not read.
            return false;
        case QXmlStreamReader::Invalid:
            return false; // hasError() is set, PrematureEndOfDocumentError included
        case QXmlStreamReader::EndDocument:
            return !reader.hasError();
        case QXmlStreamReader::NoToken:
        case QXmlStreamReader::StartDocument:
        case QXmlStreamReader::Comment:
        case QXmlStreamReader::ProcessingInstruction:
            break;
        }
    }
    return false;
}

} // namespace tessary
