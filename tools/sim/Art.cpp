/*
 * Serves the simulated speaker's album-art files. A request path under kArtFolder is matched by
 * name against a fixed table that gives its content type and an optional reply delay, and
 * artPicture supplies its bytes. The PNGs are built in code: png lays out unfiltered RGB rows,
 * deflates them with qCompress and wraps them in IHDR, IDAT and IEND chunks, each closed by a
 * CRC-32. gradient supplies the pixel colours for the small pictures, the JPEG comes from a fixed
 * byte array, and one entry is HTML sent as image/png.
 */
#include "tools/sim/Art.h"

#include <QtEndian>

#include <array>

using namespace Qt::Literals::StringLiterals;

namespace tessary::sim {
namespace {

// Table-driven CRC-32 as PNG chunks need it. The 256-entry table is filled once on first call;
// each byte then costs one lookup and one shift.
quint32 crc32(const QByteArray& bytes) {
    static const auto table = [] {
        std::array<quint32, 256> entries{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k) {
                c = (c & 1) != 0 ? 0xedb88320U ^ (c >> 1) : c >> 1;
            }
            entries[n] = c;
        }
        return entries;
    }();
    quint32 c = 0xffffffffU;
    for (const char byte : bytes) {
        c = table[(c ^ quint8(byte)) & 0xff] ^ (c >> 8);
    }
    return c ^ 0xffffffffU;
}

QByteArray bigEndian(quint32 value) {
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

// Builds one PNG chunk. The length field counts only `data`, while the CRC covers the type and
// data together, so an empty IEND still gets a CRC of its type.
QByteArray chunk(const char* type, const QByteArray& data) {
    const QByteArray typed = QByteArray(type) + data;
    return bigEndian(quint32(data.size())) + typed + bigEndian(crc32(typed));
}

// An RGB PNG whose pixel (x, y) is colour(x, y) as 0xRRGGBB. `level` 0 stores the pixels as they are,
// which is how the huge picture gets its size.
template <typename Colour>
QByteArray png(int width, int height, int level, Colour colour) {
    QByteArray pixels;
    // Each row is one filter byte plus three bytes per pixel. For example, 64 × 64 gives 64 × 193
    // = 12352 bytes.
    pixels.reserve(qsizetype(height) * (1 + 3 * qsizetype(width)));
    for (int y = 0; y < height; ++y) {
        pixels.append('\0'); // no filter
        for (int x = 0; x < width; ++x) {
            const quint32 rgb = colour(x, y);
            pixels.append(char((rgb >> 16) & 0xff)).append(char((rgb >> 8) & 0xff)).append(char(rgb & 0xff));
        }
    }
    QByteArray header = bigEndian(quint32(width)) + bigEndian(quint32(height));
    // The three zeros are the compression, filter and interlace methods, each the only or default
    // one PNG defines.
    header.append(char(8)).append(char(2)).append(char(0)).append(char(0)).append(char(0)); // 8-bit RGB
    // qCompress writes the length before the zlib stream; PNG wants the stream alone.
    const QByteArray zlib = qCompress(pixels, level).mid(4);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", zlib) +
           chunk("IEND", {});
}

// A square picture shading from `from` at the top left to `to` at the bottom right.
QByteArray gradient(quint32 from, quint32 to) {
    constexpr int size = 64;
    return png(size, size, 9, [&](int x, int y) {
        quint32 rgb = 0;
        for (int shift : {16, 8, 0}) {
            const int a = int((from >> shift) & 0xff);
            const int b = int((to >> shift) & 0xff);
            // The shade runs along x + y, from 0 at the top left to 2 × 63 = 126 at the bottom
            // right, where it gives exactly `b`. At (31, 32) it is a + (b − a) × 63 / 126,
            // halfway, rounded toward zero by integer division.
            rgb |= quint32(a + (b - a) * (x + y) / (2 * (size - 1))) << shift;
        }
        return rgb;
    });
}

// A 16×16 JPEG of an orange gradient (made once with ImageMagick; too fiddly to encode here).
const unsigned char kCoverJPEG[] = {
    0xff, 0xd8, 0xff, 0xe0, 0x00, 0x10, 0x4a, 0x46, 0x49, 0x46, 0x00, 0x01, 0x01, 0x00, 0x00, 0x01, 0x00,
    0x01, 0x00, 0x00, 0xff, 0xdb, 0x00, 0x43, 0x00, 0x08, 0x06, 0x06, 0x07, 0x06, 0x05, 0x08, 0x07, 0x07,
    0x07, 0x09, 0x09, 0x08, 0x0a, 0x0c, 0x14, 0x0d, 0x0c, 0x0b, 0x0b, 0x0c, 0x19, 0x12, 0x13, 0x0f, 0x14,
    0x1d, 0x1a, 0x1f, 0x1e, 0x1d, 0x1a, 0x1c, 0x1c, 0x20, 0x24, 0x2e, 0x27, 0x20, 0x22, 0x2c, 0x23, 0x1c,
    0x1c, 0x28, 0x37, 0x29, 0x2c, 0x30, 0x31, 0x34, 0x34, 0x34, 0x1f, 0x27, 0x39, 0x3d, 0x38, 0x32, 0x3c,
    0x2e, 0x33, 0x34, 0x32, 0xff, 0xdb, 0x00, 0x43, 0x01, 0x09, 0x09, 0x09, 0x0c, 0x0b, 0x0c, 0x18, 0x0d,
    0x0d, 0x18, 0x32, 0x21, 0x1c, 0x21, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32,
    0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32,
    0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32,
    0x32, 0x32, 0x32, 0x32, 0x32, 0xff, 0xc0, 0x00, 0x11, 0x08, 0x00, 0x10, 0x00, 0x10, 0x03, 0x01, 0x22,
    0x00, 0x02, 0x11, 0x01, 0x03, 0x11, 0x01, 0xff, 0xc4, 0x00, 0x16, 0x00, 0x01, 0x01, 0x01, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x06, 0xff, 0xc4, 0x00,
    0x16, 0x10, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x15, 0x62, 0xff, 0xc4, 0x00, 0x14, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x06, 0xff, 0xc4, 0x00, 0x15, 0x11, 0x01, 0x01, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x14, 0xff, 0xda,
    0x00, 0x0c, 0x03, 0x01, 0x00, 0x02, 0x11, 0x03, 0x11, 0x00, 0x3f, 0x00, 0x9a, 0xd9, 0x0b, 0x64, 0xd7,
    0xad, 0x90, 0xb6, 0x41, 0xb4, 0x18, 0x56, 0xff, 0xd9};

// One servable art file. `delayMs` stays 0 except for the entry meant to answer slowly.
struct Picture {
    QLatin1String name;
    const char* contentType;
    int delayMs = 0;
};

const Picture kPictures[] = {
    {QLatin1String("blue.png"), "image/png"},
    {QLatin1String("green.png"), "image/png"},
    {QLatin1String("red.png"), "image/png"},
    {QLatin1String("cover.jpg"), "image/jpeg"},
    {QLatin1String("huge.png"), "image/png"},
    {QLatin1String("slow.png"), "image/png", kSlowArtDelayMs},
    // A page under a picture's name and type: only its bytes tell.
    {QLatin1String("not-an-image.png"), "image/png"},
};

} // namespace

// Returns the bytes for a known name, or nullopt. The generated pictures live in function-local
// statics, so each is built on its first request and later calls return the stored array.
std::optional<QByteArray> artPicture(const QString& name) {
    if (name == u"blue.png") {
        static const QByteArray picture = gradient(0x1d3f8a, 0x7fb2f0);
        return picture;
    }
    if (name == u"green.png") {
        static const QByteArray picture = gradient(0x1f6b34, 0xa6e08c);
        return picture;
    }
    // slow.png has the same bytes as red.png; only its table entry's delay sets it apart.
    if (name == u"red.png" || name == u"slow.png") {
        static const QByteArray picture = gradient(0x8a1d2a, 0xf0a07f);
        return picture;
    }
    if (name == u"cover.jpg") {
        return QByteArray(reinterpret_cast<const char*>(kCoverJPEG), qsizetype(sizeof kCoverJPEG));
    }
    if (name == u"huge.png") {
        // 1024 × 1024 stored without compression: 3 MiB and a little, over the 2 MiB a client takes.
        static const QByteArray picture =
            png(1024, 1024, 0, [](int x, int y) { return quint32((x * 7 + y * 13) & 0xff) * 0x010101U; });
        return picture;
    }
    if (name == u"not-an-image.png") {
        return QByteArrayLiteral("<html><body>Not here</body></html>\n");
    }
    return std::nullopt;
}

std::optional<Reply> artReply(const Speaker& speaker, const QString& path) {
    // A path outside the art folder gets nullopt rather than a reply, leaving the request for
    // whatever else the caller tries.
    if (!path.startsWith(kArtFolder)) {
        return std::nullopt;
    }
    Reply reply;
    // The Server header is set before the lookup, so the 404 reply carries it too.
    reply.server = speaker.server().toUtf8();
    const QString name = path.mid(kArtFolder.size());
    for (const auto& picture : kPictures) {
        if (name == picture.name) {
            reply.contentType = picture.contentType;
            // Each name in kPictures has a branch in artPicture, so the empty fallback is reached
            // only if the two lists stop matching.
            reply.body = artPicture(name).value_or(QByteArray());
            reply.delayMs = picture.delayMs;
            return reply;
        }
    }
    // An unknown name under the art folder is answered with a 404 that has no body or content
    // type.
    reply.status = 404;
    return reply;
}

} // namespace tessary::sim
