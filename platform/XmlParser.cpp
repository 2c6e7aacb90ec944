#include "platform/XmlParser.h"

#include <QStringDecoder>

#include <expat.h>

#include <algorithm>
#include <memory>

namespace tessary {

QStringView localName(QStringView name) {
    QStringView rest = name;
    while (rest.endsWith(u':')) {
        rest.chop(1);
    }
    if (rest.isEmpty()) {
        return name;
    }
    return rest.sliced(rest.lastIndexOf(u':') + 1);
}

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

struct ParserDeleter {
    void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};

// One run: turns expat's callbacks into handler events. Expat splits text at every reference and line end;
// the pieces are gathered and handed on as one before the next event, which keeps handlers cheap on text
// that is escaped XML. Expat may still call back after being stopped, so every callback checks `ended_`.
class Run {
public:
    explicit Run(XmlHandler& handler) : handler_(handler), parser_(XML_ParserCreate("UTF-8")) {
        XML_SetUserData(parser_.get(), this);
        XML_SetElementHandler(parser_.get(), &Run::onStart, &Run::onEnd);
        XML_SetCharacterDataHandler(parser_.get(), &Run::onText);
        XML_SetCdataSectionHandler(parser_.get(), &Run::onCdataStart, &Run::onCdataEnd);
        XML_SetStartDoctypeDeclHandler(parser_.get(), &Run::onDoctype);
    }

    // Feeds the input in pieces so that a token that never ends (a start tag of a million attributes, a
    // comment as long as the document) is refused once it outgrows kXmlMaxTokenBytes, before expat has
    // spent time and memory on it. Expat rescans an unfinished token when more input arrives; the cap also
    // bounds that.
    bool parse(const QByteArray& document) {
        if (!parser_) {
            return false;
        }
        constexpr qsizetype piece = 64 * 1024;
        XML_Status status = XML_STATUS_OK;
        for (qsizetype fed = 0; status == XML_STATUS_OK && !ended_;) {
            const qsizetype size = std::min(piece, document.size() - fed);
            const bool last = fed + size == document.size();
            status = XML_Parse(parser_.get(), document.constData() + fed, static_cast<int>(size),
                               last ? XML_TRUE : XML_FALSE);
            fed += size;
            if (last) {
                break;
            }
            const XML_Index tokenStart = std::max<XML_Index>(0, XML_GetCurrentByteIndex(parser_.get()));
            if (fed - tokenStart > kXmlMaxTokenBytes) {
                ended_ = true; // between two pieces: expat is simply not fed again
            }
        }
        if (!ended_) {
            deliverText(); // what was read before the error
        }
        return status == XML_STATUS_OK && !ended_;
    }

private:
    static Run& of(void* data) { return *static_cast<Run*>(data); }

    static void XMLCALL onStart(void* data, const XML_Char* name, const XML_Char** attributes) {
        Run& run = of(data);
        if (!run.deliverText()) {
            return;
        }
        if (++run.depth_ > kXmlMaxDepth) {
            run.end();
            return;
        }
        qsizetype count = 0;
        while (attributes[2 * count] != nullptr) {
            ++count;
        }
        if (count > kXmlMaxAttributes) {
            run.end();
            return;
        }
        QList<XmlAttribute> list;
        list.reserve(count);
        for (qsizetype i = 0; i < count; ++i) {
            list.append(
                XmlAttribute{QString::fromUtf8(attributes[2 * i]), QString::fromUtf8(attributes[2 * i + 1])});
        }
        run.handler_.startElement(run.decoded(run.name_, name, qstrlen(name)),
                                  XmlAttributes(std::move(list)));
        run.checkStopped();
    }

    static void XMLCALL onEnd(void* data, const XML_Char* name) {
        Run& run = of(data);
        if (!run.deliverText()) {
            return;
        }
        --run.depth_;
        run.handler_.endElement(run.decoded(run.name_, name, qstrlen(name)));
        run.checkStopped();
    }

    static void XMLCALL onText(void* data, const XML_Char* text, int length) {
        Run& run = of(data);
        if (!run.ended_) {
            (run.inCdata_ ? run.cdata_ : run.text_).append(text, length);
        }
    }

    static void XMLCALL onCdataStart(void* data) {
        Run& run = of(data);
        if (run.deliverText()) {
            run.inCdata_ = true;
            run.cdata_.clear();
        }
    }

    static void XMLCALL onCdataEnd(void* data) {
        Run& run = of(data);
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
        if (!text_.isEmpty()) {
            handler_.characters(decoded(textBuffer_, text_.constData(), text_.size()));
            text_.clear();
            checkStopped();
        }
        return !ended_;
    }

    // Decodes into a buffer that keeps its capacity from event to event. Expat has checked the UTF-8.
    QStringView decoded(QString& buffer, const char* utf8, qsizetype size) {
        buffer.resize(decoder_.requiredSpace(size));
        QChar* const begin = buffer.data();
        const QChar* const end = decoder_.appendToBuffer(begin, QByteArrayView(utf8, size));
        return QStringView(begin, end - begin);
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

    XmlHandler& handler_;
    std::unique_ptr<XML_ParserStruct, ParserDeleter> parser_;
    QStringDecoder decoder_{QStringDecoder::Utf8, QStringDecoder::Flag::Stateless};
    QByteArray text_;  // UTF-8 character data not yet delivered
    QByteArray cdata_; // the CDATA section being read
    QString name_;     // decoding buffers
    QString textBuffer_;
    int depth_ = 0;
    bool inCdata_ = false;
    bool ended_ = false; // refused, or stopped by the handler
};

} // namespace

bool parseXml(const QByteArray& document, XmlHandler& handler) {
    return Run(handler).parse(document);
}

} // namespace tessary
