#pragma once
// A one-entry ".zip" package written byte by byte, so that its local header and its central
// directory can state sizes other than the true ones: a package as a hostile author makes it.
// The entry is deflated (zlib, raw stream) and carries its true CRC; no data descriptor.
#include <QByteArray>
#include <QByteArrayView>
#include <zlib.h>

namespace kv::test {

// Sizes a header states; a negative value states the true one.
struct ZipStated {
    qint64 packed = -1;
    qint64 unpacked = -1;
};

// `name` holding `block` repeated `repeats` times.
inline QByteArray HandmadeZip(const QByteArray &name, const QByteArray &block, qint64 repeats, ZipStated local = {},
                              ZipStated central = {})
{
    z_stream z{};
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    QByteArray data;
    uLong crc = crc32(0L, Z_NULL, 0);
    char out[64 * 1024];
    const auto pump = [&](int flush) {
        do {
            z.next_out = reinterpret_cast<Bytef *>(out);
            z.avail_out = sizeof out;
            deflate(&z, flush);
            data.append(out, qsizetype(sizeof out - z.avail_out));
        } while (z.avail_out == 0);
    };
    for (qint64 i = 0; i < repeats; ++i) {
        crc = crc32(crc, reinterpret_cast<const Bytef *>(block.constData()), uInt(block.size()));
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(block.constData()));
        z.avail_in = uInt(block.size());
        pump(Z_NO_FLUSH);
    }
    pump(Z_FINISH);
    deflateEnd(&z);
    const qint64 unpacked = qint64(block.size()) * repeats;

    const auto le = [](QByteArray &b, quint64 v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            b.append(char((v >> (8 * i)) & 0xFF));
    };
    const auto sizeField = [](qint64 stated, qint64 truth) { return quint64(stated < 0 ? truth : stated) & 0xFFFFFFFFu; };
    QByteArray zip("PK\x03\x04", 4);
    le(zip, 20, 2); // version needed
    le(zip, 0, 2);  // flags
    le(zip, 8, 2);  // deflate
    le(zip, 0, 4);  // time and date
    le(zip, crc, 4);
    le(zip, sizeField(local.packed, data.size()), 4);
    le(zip, sizeField(local.unpacked, unpacked), 4);
    le(zip, quint64(name.size()), 2);
    le(zip, 0, 2);
    zip += name;
    zip += data;
    const qsizetype dirAt = zip.size();
    zip += QByteArray("PK\x01\x02", 4);
    le(zip, 20, 2); // made by
    le(zip, 20, 2); // needed
    le(zip, 0, 2);
    le(zip, 8, 2);
    le(zip, 0, 4);
    le(zip, crc, 4);
    le(zip, sizeField(central.packed, data.size()), 4);
    le(zip, sizeField(central.unpacked, unpacked), 4);
    le(zip, quint64(name.size()), 2);
    le(zip, 0, 2); // extra
    le(zip, 0, 2); // comment
    le(zip, 0, 2); // disk
    le(zip, 0, 2); // internal attributes
    le(zip, quint64(0100644) << 16, 4);
    le(zip, 0, 4); // its local header's offset
    zip += name;
    const qsizetype dirSize = zip.size() - dirAt;
    zip += QByteArray("PK\x05\x06", 4);
    le(zip, 0, 4);
    le(zip, 1, 2);
    le(zip, 1, 2);
    le(zip, quint64(dirSize), 4);
    le(zip, quint64(dirAt), 4);
    le(zip, 0, 2);
    return zip;
}

} // namespace kv::test
