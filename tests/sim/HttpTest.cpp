// The simulator's request reader takes a request however its bytes are split across reads.
#include "tools/sim/Http.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

namespace tessary::sim {
namespace {

// Sends bytes as one more piece than there are cuts and returns only the status of the last feed,
// ignoring the statuses in between. Cuts are absolute offsets that must not decrease and must not
// pass bytes.size(). For example, cuts {3, 10} on 20 bytes feed [0,3), [3,10) and [10,20). Equal
// cuts, or a cut at 0 or at the end, feed an empty piece, so the reader must also accept empty
// feeds.
HttpRequestReader::Status feedInPieces(HttpRequestReader& reader, const QByteArray& bytes,
                                       const std::vector<qsizetype>& cuts) {
    qsizetype from = 0;
    for (const auto cut : cuts) {
        reader.feed(QByteArrayView(bytes).sliced(from, cut - from));
        from = cut;
    }
    return reader.feed(QByteArrayView(bytes).sliced(from));
}

TEST(HttpRequestReader, ReadsTheSameRequestAtEverySplitOfItsBytes) {
    // The body holds a blank line of its own, so only Content-Length can mark where it ends, not a
    // search for the next CRLF CRLF.
    const QByteArray body = "<s:Envelope>\r\n\r\n</s:Envelope>";
    // Bytes after the body must stay out of the request, so a reader that reads to the end of its
    // input fails the body check below.
    const QByteArray bytes =
        "POST /MediaRenderer/AVTransport/Control?x=1 HTTP/1.1\r\nHOST: 127.0.0.2:1400\r\n"
        "SOAPAction: \"urn:schemas-upnp-org:service:AVTransport:1#Play\"\r\n"
        "Content-Length: " +
        QByteArray::number(body.size()) + "\r\n\r\n" + body + "trailing bytes";
    HttpRequestReader whole;
    // The request read in one piece is the reference that every split below must match exactly.
    ASSERT_EQ(whole.feed(bytes), HttpRequestReader::Status::complete);
    const auto& request = whole.request();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path(), "/MediaRenderer/AVTransport/Control");
    // The header is sent as "SOAPAction" and looked up in lower case, so lookup must ignore case.
    EXPECT_EQ(request.header("soapaction"), "\"urn:schemas-upnp-org:service:AVTransport:1#Play\"");
    EXPECT_EQ(request.body, body) << "the body ends where Content-Length says";

    // Every first cut is tried, and for each one a second cut at every seventh offset from it. A
    // request of n bytes therefore runs about n*n/14 readers, each on a fresh reader so that no
    // state carries over.
    for (qsizetype first = 0; first <= bytes.size(); ++first) {
        for (qsizetype second = first; second <= bytes.size(); second += 7) {
            HttpRequestReader reader;
            // The split offsets go into the failure message so that a failing split can be
            // reproduced.
            ASSERT_EQ(feedInPieces(reader, bytes, {first, second}), HttpRequestReader::Status::complete)
                << first << ", " << second;
            // Whole-request equality also checks the method, path, headers and body that the
            // reference asserted one by one.
            ASSERT_EQ(reader.request(), request) << first << ", " << second;
        }
    }
}

TEST(HttpRequestReader, RefusesWhatNoPlayerWouldRead) {
    // Each case is one request, fed whole, and the HTTP status the reader must report for it.
    struct Case {
        QByteArray bytes;
        int status;
    };
    // The cases cover a request line with an extra token, one with no version, a method with a
    // non-token character, a folded header, two differing lengths, a non-numeric length, lengths
    // one byte over the limit and past any integer, chunked encoding, and headers that never end
    // within maxHeaderBytes.
    const std::vector<Case> cases{
        {"GET / HTTP/1.1 extra\r\n\r\n", 400},
        {"GET /\r\n\r\n", 400},
        {"G(T / HTTP/1.1\r\n\r\n", 400},
        {"GET / HTTP/1.1\r\n folded: line\r\n\r\n", 400},
        {"POST / HTTP/1.1\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\n", 400},
        {"POST / HTTP/1.1\r\nContent-Length: 5x\r\n\r\n", 400},
        {"POST / HTTP/1.1\r\nContent-Length: 1048577\r\n\r\n", 413},
        {"POST / HTTP/1.1\r\nContent-Length: 123456789012345678901234567890\r\n\r\n", 413},
        {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", 501},
        {"GET / HTTP/1.1\r\n" + QByteArray(HttpRequestReader::maxHeaderBytes, 'x'), 400},
    };
    for (const auto& c : cases) {
        // Only the first 60 bytes are traced, because the last case is longer than maxHeaderBytes.
        SCOPED_TRACE(c.bytes.left(60).toStdString());
        HttpRequestReader reader;
        // Each refusal must come from a single feed. None of these requests needs more bytes for
        // the reader to decide.
        EXPECT_EQ(reader.feed(c.bytes), HttpRequestReader::Status::bad);
        EXPECT_EQ(reader.errorStatus(), c.status);
    }
    // Repeated Content-Length headers that agree, here under names that differ only in case, are
    // accepted, unlike the 5-and-6 case above.
    HttpRequestReader sameLength;
    EXPECT_EQ(sameLength.feed("POST / HTTP/1.1\r\nContent-Length: 2\r\ncontent-length: 2\r\n\r\nok"),
              HttpRequestReader::Status::complete);
}

} // namespace
} // namespace tessary::sim
