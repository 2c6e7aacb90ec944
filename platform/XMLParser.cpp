#include "platform/XMLParser.h"

#include <QStringDecoder>

#include <expat.h>

#include <algorithm>
#include <memory>
#include <string>

namespace tessary {

QStringView localName(QStringView name) {
    // Two plain loops: handlers call this on every event, and names are short.
    qsizetype end = name.size();
    while (end > 0 && name[end - 1] == u':') {
        --end;
    }
    if (end == 0) {
        return name;
    }
    qsizetype start = end;
    while (start > 0 && name[start - 1] != u':') {
        --start;
    }
    return name.sliced(start, end - start);
}

std::optional<QString> XMLAttributes::value(QStringView name) const {
    const auto found = std::find_if(begin(), end(),
                                    [name](const XMLAttribute& attribute) { return attribute.name == name; });
    if (found == end()) {
        return std::nullopt;
    }
    return found->value;
}

void XMLHandler::startElement(QStringView, const XMLAttributes&) {}
void XMLHandler::characters(QStringView) {}
void XMLHandler::cdata(const QByteArray&) {}
void XMLHandler::endElement(QStringView) {}

namespace {

struct ParserDeleter {
    void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};

} // namespace

namespace detail {

// One run: turns expat's callbacks into handler events. Expat splits text at every reference and line end;
// the pieces are gathered and handed on as one before the next event, which keeps handlers cheap on text
// that is escaped XML. Buffers (text, names, the attribute list and its strings) are reused from event to
// event, so a run allocates little beyond what handlers keep. Expat may still call back after being
// stopped, so every callback checks `ended_`.
class XMLRun {
public:
    explicit XMLRun(XMLHandler& handler) : handler_(handler), parser_(XML_ParserCreate("UTF-8")) {
        XML_SetUserData(parser_.get(), this);
        XML_SetElementHandler(parser_.get(), &XMLRun::onStart, &XMLRun::onEnd);
        XML_SetCharacterDataHandler(parser_.get(), &XMLRun::onText);
        XML_SetCdataSectionHandler(parser_.get(), &XMLRun::onCdataStart, &XMLRun::onCdataEnd);
        XML_SetStartDoctypeDeclHandler(parser_.get(), &XMLRun::onDoctype);
    }

    // Feeds the input in pieces, each ending kXMLMaxTokenBytes after the start of the token that expat holds
    // unfinished (or after the end of the last piece). A token still unfinished at the end of such a piece
    // has reached the cap without its closing '>' or ';', so it is longer than the cap wherever it began, and
    // it is refused before expat spends more time and memory on it; a token within the cap always ends
    // inside the piece. Expat rescans an unfinished token when more input arrives, so a token is scanned at
    // most twice. The end of the input is a call of its own, so that the last piece is checked like the
    // others.
    bool parse(const QByteArray& document) {
        if (!parser_) {
            return false;
        }
        const qsizetype size = document.size();
        qsizetype fed = 0;
        XML_Status status = XML_STATUS_OK;
        while (status == XML_STATUS_OK && !ended_ && fed < size) {
            const qsizetype end = std::min(size, unfinishedTokenStart(fed) + kXMLMaxTokenBytes);
            status =
                XML_Parse(parser_.get(), document.constData() + fed, static_cast<int>(end - fed), XML_FALSE);
            fed = end;
            if (status == XML_STATUS_OK && fed - unfinishedTokenStart(fed) >= kXMLMaxTokenBytes) {
                ended_ = true; // between two pieces: expat is simply not fed again
            }
        }
        if (status == XML_STATUS_OK && !ended_) {
            status = XML_Parse(parser_.get(), document.constData() + fed, 0, XML_TRUE);
        }
        if (!ended_) {
            deliverText(); // what was read before the error
        }
        return status == XML_STATUS_OK && !ended_;
    }

private:
    static XMLRun& of(void* data) { return *static_cast<XMLRun*>(data); }

    // Where the input expat holds back as an unfinished token begins; `fed` when it holds none. Between two
    // calls expat's current event is that token (or the end of what it was given).
    qsizetype unfinishedTokenStart(qsizetype fed) const {
        const XML_Index index = XML_GetCurrentByteIndex(parser_.get());
        return index < 0 ? fed : std::min<qsizetype>(index, fed);
    }

    static void XMLCALL onStart(void* data, const XML_Char* name, const XML_Char** attributes) {
        XMLRun& run = of(data);
        if (!run.deliverText()) {
            return;
        }
        if (++run.depth_ > kXMLMaxDepth) {
            run.end();
            return;
        }
        qsizetype count = 0;
        while (attributes[2 * count] != nullptr) {
            ++count;
        }
        if (count > kXMLMaxAttributes) {
            run.end();
            return;
        }
        // A handler that kept a copy of the list or of a string shares it, and the write below detaches.
        QList<XMLAttribute>& list = run.attributes_.attributes_;
        if (list.size() < count) {
            list.resize(count);
        }
        run.attributes_.size_ = count;
        for (qsizetype i = 0; i < count; ++i) {
            run.assignDecoded(list[i].name, attributes[2 * i]);
            run.assignDecoded(list[i].value, attributes[2 * i + 1]);
        }
        run.handler_.startElement(run.decoded(run.name_, name, qstrlen(name)), run.attributes_);
        run.checkStopped();
    }

    static void XMLCALL onEnd(void* data, const XML_Char* name) {
        XMLRun& run = of(data);
        if (!run.deliverText()) {
            return;
        }
        --run.depth_;
        run.handler_.endElement(run.decoded(run.name_, name, qstrlen(name)));
        run.checkStopped();
    }

    static void XMLCALL onText(void* data, const XML_Char* text, int length) {
        XMLRun& run = of(data);
        if (run.ended_) {
            return;
        }
        if (run.inCdata_) {
            run.cdata_.append(text, length);
        } else if (length == 1) {
            run.text_.push_back(*text); // a resolved reference, the common piece of escaped text
        } else {
            run.text_.append(text, static_cast<std::size_t>(length));
        }
    }

    static void XMLCALL onCdataStart(void* data) {
        XMLRun& run = of(data);
        if (run.deliverText()) {
            run.inCdata_ = true;
            run.cdata_.clear();
        }
    }

    static void XMLCALL onCdataEnd(void* data) {
        XMLRun& run = of(data);
        if (run.ended_) {
            return;
        }
        run.inCdata_ = false;
        run.handler_.cdata(run.cdata_);
        run.checkStopped();
    }

    static void XMLCALL onDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
        of(data).end();
    }

    // Hands the gathered text to the handler; false when the run has ended.
    bool deliverText() {
        if (ended_) {
            return false;
        }
        if (!text_.empty()) {
            handler_.characters(decoded(textBuffer_, text_.data(), static_cast<qsizetype>(text_.size())));
            text_.clear();
            checkStopped();
        }
        return !ended_;
    }

    // Decodes into a buffer that only ever grows, so it is allocated a few times per run.
    QStringView decoded(QString& buffer, const char* utf8, qsizetype size) {
        const qsizetype required = decoder_.requiredSpace(size);
        if (buffer.size() < required) {
            buffer.resize(required);
        }
        return QStringView(buffer.data(), decodeInto(buffer.data(), utf8, size));
    }

    // Replaces `target` with the decoded text, in its own buffer when that is large enough and not shared.
    void assignDecoded(QString& target, const char* utf8) {
        const qsizetype size = qstrlen(utf8);
        target.resize(decoder_.requiredSpace(size));
        target.resize(decodeInto(target.data(), utf8, size));
    }

    // Writes the UTF-16 of `utf8` (checked by expat) to `out`, room for requiredSpace(size) units, and
    // returns its length. Short ASCII, which nearly every name and attribute is, is widened here: the
    // general decoder costs more to call than such a text costs to copy.
    qsizetype decodeInto(QChar* out, const char* utf8, qsizetype size) {
        constexpr qsizetype shortText = 32;
        if (size <= shortText) {
            qsizetype i = 0;
            while (i < size && static_cast<unsigned char>(utf8[i]) < 0x80) {
                out[i] = QLatin1Char(utf8[i]);
                ++i;
            }
            if (i == size) {
                return size;
            }
        }
        return decoder_.appendToBuffer(out, QByteArrayView(utf8, size)) - out;
    }

    void checkStopped() {
        if (handler_.isStopped()) {
            end();
        }
    }

    void end() {
        if (!ended_) {
            ended_ = true;
            XML_StopParser(parser_.get(), XML_FALSE);
        }
    }

    XMLHandler& handler_;
    std::unique_ptr<XML_ParserStruct, ParserDeleter> parser_;
    QStringDecoder decoder_{QStringDecoder::Utf8, QStringDecoder::Flag::Stateless};
    // UTF-8 character data not yet delivered. A std::string because it keeps its capacity when cleared and
    // appends cheaply: escaped text arrives in thousands of pieces of a character or two.
    std::string text_;
    QByteArray cdata_; // the CDATA section being read
    QString name_;     // decoding buffers
    QString textBuffer_;
    XMLAttributes attributes_;
    int depth_ = 0;
    bool inCdata_ = false;
    bool ended_ = false; // refused, or stopped by the handler
};

} // namespace detail

bool parseXML(const QByteArray& document, XMLHandler& handler) {
    return detail::XMLRun(handler).parse(document);
}

} // namespace tessary
