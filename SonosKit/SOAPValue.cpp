/*
 * Streams the document once, appending text and CDATA only while depth_ is positive. When the
 * first match closes, it stores the buffer and stops the parser.
 */
#include "SonosKit/SOAPValue.h"

namespace tessary {

FirstElementTextParser::FirstElementTextParser(QString tag) : tag_(std::move(tag)) {}

void FirstElementTextParser::startElement(QStringView name, const XMLAttributes&) {
    if (done_) {
        return;
    }
    if (depth_ >= 1) {
        ++depth_;
        return;
    }
    // For tag "title", "dc:title" matches (':' at index 2) but "subtitle" does not.
    const bool prefixed =
        name.size() > tag_.size() && name.endsWith(tag_) && name[name.size() - tag_.size() - 1] == u':';
    if (name == tag_ || prefixed) {
        depth_ = 1;
        buffer_.clear();
    }
}

void FirstElementTextParser::characters(QStringView text) {
    if (depth_ > 0 && !done_) {
        buffer_ += text;
    }
}

void FirstElementTextParser::cdata(const QByteArray& raw) {
    if (depth_ > 0 && !done_) {
        buffer_ += QString::fromUtf8(raw);
    }
}

void FirstElementTextParser::endElement(QStringView) {
    if (depth_ <= 0 || done_) {
        return;
    }
    if (--depth_ == 0) {
        result_ = std::move(buffer_);
        done_ = true;
        stop();
    }
}

std::optional<QString> soapValue(QStringView document, QStringView tag) {
    FirstElementTextParser handler(tag.toString());
    (void)parseXML(document.toUtf8(), handler);
    return handler.result();
}

} // namespace tessary
