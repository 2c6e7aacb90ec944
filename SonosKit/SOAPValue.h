// soapValue: the one question the protocol code asks of a reply document, "what is the text of the first
// element named so?". No tree is built: FirstElementTextParser reads one streaming pass and stops the parser
// as soon as the first match closes. A value that is itself a document (metadata, topology, favorites) comes
// back with its entities resolved, ready to be asked again.
//
// Threading: pure functions and a handler owned by one parser run on the calling thread.
#pragma once

#include "platform/XMLParser.h"

#include <QString>

#include <optional>

namespace tessary {

// The raw (untrimmed) text of the first element whose name is `tag` or ends with ":" + `tag`, with the text
// of nested elements and CDATA sections included; absent when there is none or the document breaks off
// before it closes. An empty element gives an empty text.
std::optional<QString> soapValue(QStringView document, QStringView tag);

// The handler behind soapValue, for one run.
class FirstElementTextParser final : public XMLHandler {
public:
    explicit FirstElementTextParser(QString tag);

    void startElement(QStringView name, const XMLAttributes& attributes) override;
    void characters(QStringView text) override;
    void cdata(const QByteArray& raw) override;
    void endElement(QStringView name) override;

    const std::optional<QString>& result() const { return result_; }

private:
    QString tag_;
    std::optional<QString> result_;
    int depth_ = 0; // 0 outside the match, 1 inside it, +1 per element open inside it
    QString buffer_;
    bool done_ = false;
};

} // namespace tessary
