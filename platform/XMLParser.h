// The event-driven XML reader every document of the program goes through: device descriptions, SOAP replies,
// the zone-group state and DIDL-Lite. One streaming pass over a complete UTF-8 byte string calls an
// XMLHandler in document order; no tree is built. It runs on expat, whose cost grows linearly with the input
// whatever its shape: any device on the network can hand us a crafted document.
//
// Threads and ownership: a run happens synchronously on the calling thread and touches nothing but its input
// and the handler the caller owns, so runs on different threads proceed side by side.
//
// What a handler can rely on:
// - Namespace processing is off: element and attribute names arrive exactly as written, prefix included, and
//   `xmlns` / `xmlns:p` declarations are ordinary attributes.
// - The input is read as UTF-8 whatever its XML declaration says.
// - Entity and character references are resolved in character data and attribute values. One text run may
//   arrive in several `characters` calls, so handlers append. White space inside elements is delivered like
//   any text.
// - A CDATA section arrives whole through `cdata` as its UTF-8 bytes, with nothing resolved.
// - Comments, processing instructions and text outside the root element are not delivered.
// - A document type declaration fails the run where it starts: speakers never send one, and it is what
//   entity expansion, external entities and declared defaults would need. So nothing is ever loaded from
//   outside the input, and the only entities are the five XML predefines.
// - An element nested deeper than kXMLMaxDepth, a start tag with more than kXMLMaxAttributes attributes, or
//   one token that expat must hold whole (a tag, comment, processing instruction or reference, white space
//   before the root element) longer than kXMLMaxTokenBytes fails the run there, wherever in the input it
//   starts; the largest real documents stay far below all three. Text and CDATA arrive in pieces and have no
//   such cap.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>

#include <algorithm>
#include <optional>

namespace tessary {

inline constexpr int kXMLMaxDepth = 64;
inline constexpr int kXMLMaxAttributes = 256;
inline constexpr qsizetype kXMLMaxTokenBytes = 64 * 1024;

// A name as written without its namespace prefix: the last non-empty piece between colons ("dc:title" ->
// "title", "a:" -> "a"), or the whole name when every piece is empty. For handlers that accept any prefix.
QStringView localName(QStringView name);

struct XMLAttribute {
    QString name; // as written, prefix included
    QString value;

    bool operator==(const XMLAttribute&) const = default;
};

namespace detail {
class XMLRun;
}

// The attributes of one start tag in document order. A flat list rather than a hash: real elements carry a
// few dozen attributes at most (kXMLMaxAttributes bounds a lookup), and the order keeps what a handler sees
// reproducible. Names are unique (a repeated
// attribute makes the document malformed).
class XMLAttributes {
public:
    XMLAttributes() = default;
    explicit XMLAttributes(QList<XMLAttribute> attributes)
        : attributes_(std::move(attributes)), size_(attributes_.size()) {}

    // The value of the attribute with exactly this name, or nothing when the tag has none.
    std::optional<QString> value(QStringView name) const;
    bool contains(QStringView name) const { return value(name).has_value(); }

    qsizetype size() const { return size_; }
    bool isEmpty() const { return size_ == 0; }
    QList<XMLAttribute>::const_iterator begin() const { return attributes_.cbegin(); }
    QList<XMLAttribute>::const_iterator end() const { return attributes_.cbegin() + size_; }

    bool operator==(const XMLAttributes& other) const {
        return std::equal(begin(), end(), other.begin(), other.end());
    }

private:
    // The reader refills one list from tag to tag. It never shrinks the list: the entries past size_ keep
    // their strings' buffers for the next tag with more attributes.
    friend class detail::XMLRun;
    QList<XMLAttribute> attributes_;
    qsizetype size_ = 0;
};

// Receives the events of one run. Every event does nothing by default, so a handler overrides only what it
// needs. A handler is meant for one run; it lives on the thread of that run and belongs to whoever started
// it.
class XMLHandler {
public:
    virtual ~XMLHandler() = default;

    virtual void startElement(QStringView name, const XMLAttributes& attributes);
    virtual void characters(QStringView text);
    virtual void cdata(const QByteArray& raw);
    virtual void endElement(QStringView name);

    // Ends the run from inside an event: no further event arrives and parseXML reports failure.
    void stop() { stopped_ = true; }
    bool isStopped() const { return stopped_; }

private:
    bool stopped_ = false;
};

// Runs `handler` over `document`, UTF-8 bytes of one complete document. True when the whole document was read
// and is well-formed. False at the first error or refusal (the events before it have been delivered), for a
// document that breaks off or is empty, and when the handler stopped the run.
bool parseXML(const QByteArray& document, XMLHandler& handler);

} // namespace tessary
