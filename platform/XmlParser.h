// The event-driven XML reader every document of the program goes through: device descriptions, SOAP replies,
// the zone-group state and DIDL-Lite. One streaming pass over a complete UTF-8 byte string calls an
// XmlHandler in document order; no tree is built.
//
// Threads and ownership: a run happens synchronously on the calling thread and touches nothing but its input
// and the handler the caller owns, so runs on different threads proceed side by side.
//
// What a handler can rely on:
// - Namespace processing is off: element and attribute names arrive exactly as written, prefix included, and
//   `xmlns` / `xmlns:p` declarations are ordinary attributes.
// - Entity and character references are resolved in character data and attribute values. One text run may
// arrive
//   in several `characters` calls, so handlers append. White space inside elements is delivered like any
//   text.
// - A CDATA section arrives whole through `cdata` as its UTF-8 bytes, with nothing resolved.
// - Comments, processing instructions, the DTD and text outside the root element are not delivered.
// - Nothing is ever loaded from outside the input. A document that declares an external entity (one with a
// system
//   or public identifier) or refers to an entity that is not declared fails. Qt's limit on entity expansion
//   stays on, so an expansion bomb fails quickly instead of exhausting memory.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace tessary {

struct XmlAttribute {
    QString name; // as written, prefix included
    QString value;

    bool operator==(const XmlAttribute&) const = default;
};

// The attributes of one start tag in document order. A flat list rather than a hash: elements carry a handful
// of attributes at most, and the order keeps what a handler sees reproducible. Names are unique (a repeated
// attribute makes the document malformed).
class XmlAttributes {
public:
    XmlAttributes() = default;
    explicit XmlAttributes(QList<XmlAttribute> attributes) : attributes_(std::move(attributes)) {}

    // The value of the attribute with exactly this name, or nothing when the tag has none.
    std::optional<QString> value(QStringView name) const;
    bool contains(QStringView name) const { return value(name).has_value(); }

    qsizetype size() const { return attributes_.size(); }
    bool isEmpty() const { return attributes_.isEmpty(); }
    QList<XmlAttribute>::const_iterator begin() const { return attributes_.cbegin(); }
    QList<XmlAttribute>::const_iterator end() const { return attributes_.cend(); }

    bool operator==(const XmlAttributes&) const = default;

private:
    QList<XmlAttribute> attributes_;
};

// Receives the events of one run. Every event does nothing by default, so a handler overrides only what it
// needs. A handler is meant for one run; it lives on the thread of that run and belongs to whoever started
// it.
class XmlHandler {
public:
    virtual ~XmlHandler() = default;

    virtual void startElement(QStringView name, const XmlAttributes& attributes);
    virtual void characters(QStringView text);
    virtual void cdata(const QByteArray& raw);
    virtual void endElement(QStringView name);

    // Ends the run from inside an event: no further event arrives and parseXml reports failure.
    void stop() { stopped_ = true; }
    bool isStopped() const { return stopped_; }

private:
    bool stopped_ = false;
};

// Runs `handler` over `document`, UTF-8 bytes of one complete document. True when the whole document was read
// and is well-formed. False at the first error (the events before it have been delivered), for a document
// that breaks off or is empty, and when the handler stopped the run.
bool parseXml(const QByteArray& document, XmlHandler& handler);

} // namespace tessary
