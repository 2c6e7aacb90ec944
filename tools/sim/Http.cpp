/*
 * Reads one HTTP request in pieces and builds the head of a reply. HttpRequestReader::feed
 * collects bytes until a blank line ends the head. It then hands the head to parseHead, which
 * fills request_ and bodyLength_ and feeds the bytes left after the blank line back into feed as
 * the start of the body. fail records the error status and freezes the reader in the bad state.
 * responseHead and reasonPhrase compose the status line and headers of the answer.
 */
#include "tools/sim/Http.h"

#include <QList>

#include <algorithm>

namespace tessary::sim {
namespace {

// True only for a non-empty run of printable ASCII (codes 33 to 126) with none of the listed
// separators: "GET" and "Content-Length" pass, while "Content Type" (space is 32) and "" fail.
bool isToken(QByteArrayView text) {
    if (text.isEmpty()) {
        return false;
    }
    return std::all_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u > 32 && u < 127 && c != ':' && c != '(' && c != ')' && c != '"' && c != '/' && c != '[' &&
               c != ']' && c != '{' && c != '}' && c != ',' && c != ';' && c != '<' && c != '>' && c != '@' &&
               c != '?' && c != '=' && c != '\\';
    });
}

// Digits only, with no sign or blanks: "+5", " 5" and "" fail, and leading zeros pass.
bool isDecimal(QByteArrayView text) {
    return !text.isEmpty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

// A linear scan that stops at the first match, so a repeated header yields its first value; an
// absent header and an empty value both give an empty array.
QByteArray HttpRequest::header(QByteArrayView name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return {};
}

// The query mark is looked for first and '#' only when there is none: "/a?x" and "/a#f" both give
// "/a".
QByteArray HttpRequest::path() const {
    auto end = target.indexOf('?');
    if (end < 0) {
        end = target.indexOf('#');
    }
    return end < 0 ? target : target.left(end);
}

// Once complete or bad, the status is returned without looking at the input, so bytes after the
// request are dropped.
HttpRequestReader::Status HttpRequestReader::feed(QByteArrayView bytes) {
    if (status_ != Status::incomplete) {
        return status_;
    }
    if (!headDone_) {
        // The whole head buffer is searched from its start on each call, so a blank line split
        // across two reads is still found.
        buffer_.append(bytes);
        // Both CRLF and bare LF line ends are taken, as lenient servers do.
        const auto crlf = buffer_.indexOf("\r\n\r\n");
        const auto lf = buffer_.indexOf("\n\n");
        qsizetype end = -1;
        qsizetype separator = 0;
        // The earlier of the two separators wins, and the separator length is kept so that
        // parseHead can skip exactly it.
        if (crlf >= 0 && (lf < 0 || crlf < lf)) {
            end = crlf;
            separator = 4;
        } else if (lf >= 0) {
            end = lf;
            separator = 2;
        }
        if (end < 0) {
            // With no blank line yet, the reader keeps waiting until the buffer passes
            // maxHeaderBytes (16 KiB) and then answers 400.
            return buffer_.size() > maxHeaderBytes ? fail(400) : status_;
        }
        // A blank line that arrives in the same read as too much head is refused too.
        if (end > maxHeaderBytes) {
            return fail(400);
        }
        return parseHead(end, separator);
    }
    // Takes only as many bytes as the body still lacks, so anything past Content-Length is
    // dropped: with 10 announced, 4 held and 20 arriving, 6 are taken. With a length of 0 nothing
    // is appended and the next check completes the request.
    request_.body.append(bytes.first(std::min(bytes.size(), bodyLength_ - request_.body.size())));
    if (request_.body.size() == bodyLength_) {
        status_ = Status::complete;
    }
    return status_;
}

// `headEnd` excludes the separator. Lines are split on '\n' and a trailing '\r' is stripped, so
// CRLF and bare LF heads parse alike.
HttpRequestReader::Status HttpRequestReader::parseHead(qsizetype headEnd, qsizetype separatorLength) {
    const auto head = buffer_.left(headEnd);
    auto lines = head.split('\n');
    for (auto& line : lines) {
        if (line.endsWith('\r')) {
            line.chop(1);
        }
    }
    // The request line must be exactly three parts split on single spaces; a doubled space makes
    // an empty part and fails. The method must be a token and the version 1.0 or 1.1.
    const auto parts = lines.front().split(' ');
    if (parts.size() != 3 || !isToken(parts[0]) || parts[1].isEmpty() ||
        (parts[2] != "HTTP/1.1" && parts[2] != "HTTP/1.0")) {
        return fail(400);
    }
    request_.method = parts[0];
    request_.target = parts[1];
    request_.version = parts[2];
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const auto& line = lines[i];
        // A line with no colon or a colon first fails with colon <= 0. A folded line starts with a
        // blank, so its name is no token.
        const auto colon = line.indexOf(':');
        // A line folded onto the previous one is obsolete and refused, like a line without a name.
        if (colon <= 0 || !isToken(line.left(colon))) {
            return fail(400);
        }
        request_.headers.emplace_back(line.left(colon), line.mid(colon + 1).trimmed());
    }
    // Any Transfer-Encoding, chunked included, is answered 501, since only Content-Length bodies
    // are read.
    if (!request_.header("Transfer-Encoding").isEmpty()) {
        return fail(501);
    }
    QByteArray length;
    for (const auto& [name, value] : request_.headers) {
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) {
            // Repeats of Content-Length are accepted only when byte-for-byte equal.
            if (!isDecimal(value) || (!length.isNull() && value != length)) {
                return fail(400);
            }
            length = value;
        }
    }
    // The limit is judged on the digit count before conversion, so the number converted has at
    // most nine digits and fits; "0000000001" is still refused as ten digits.
    if (length.size() > 9) {
        return fail(413);
    }
    // No Content-Length means no body.
    bodyLength_ = length.isNull() ? 0 : length.toLongLong();
    if (bodyLength_ > maxBodyBytes) {
        return fail(413);
    }
    headDone_ = true;
    // Bytes already received after the separator are the start of the body. Because headDone_ is
    // now set, the call to feed takes the body branch and may complete the request at once.
    const auto rest = buffer_.mid(headEnd + separatorLength);
    buffer_.clear();
    request_.body.reserve(bodyLength_);
    return feed(rest);
}

HttpRequestReader::Status HttpRequestReader::fail(int status) {
    buffer_.clear();
    errorStatus_ = status;
    status_ = Status::bad;
    return status_;
}

// Any status not listed gets "Unknown".
QByteArray reasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 307:
        return "Temporary Redirect";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 412:
        return "Precondition Failed";
    case 413:
        return "Request Entity Too Large";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    default:
        return "Unknown";
    }
}

QByteArray responseHead(int status, qint64 contentLength, QByteArrayView contentType, QByteArrayView server,
                        QByteArrayView location, const HeaderFields& extra) {
    // The Content-Length written is the number passed in, never the size of what is actually sent,
    // so callers can announce more than they deliver.
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    head += "CONTENT-LENGTH: " + QByteArray::number(contentLength) + "\r\n";
    if (!contentType.isEmpty()) {
        head += "CONTENT-TYPE: " + contentType.toByteArray() + "\r\n";
    }
    if (!location.isEmpty()) {
        head += "Location: " + location.toByteArray() + "\r\n";
    }
    for (const auto& [name, value] : extra) {
        head += name + ": " + value + "\r\n";
    }
    // EXT comes empty and Connection: close comes last, with the blank line that ends the head.
    head += "EXT:\r\n";
    head += "Server: " + server.toByteArray() + "\r\n";
    head += "Connection: close\r\n\r\n";
    return head;
}

} // namespace tessary::sim
