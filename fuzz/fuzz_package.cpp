// A ".zip" data package as the reader takes it (in memory, as from a file): whatever the bytes, the
// reader ends, hands out nothing but the entry asked for, and never more of it than the cap or a
// hundred times the package's own size, whatever sizes its directory and its headers state: an
// entry that states a larger size is not unpacked at all, one that states less than it holds is
// cut off at its bound.
#include "fuzzinput.h"
#include "logging/packagefile.h"

namespace {

constexpr qint64 Cap = 64 * 1024;

struct CountingSink : kv::DataSink {
    int begins = 0;
    qint64 stated = -1;
    qint64 received = 0;
    void begin(qint64 statedSize) override
    {
        ++begins;
        stated = statedSize;
    }
    void piece(QByteArrayView bytes) override
    {
        KV_FUZZ_CHECK(begins == 1);
        received += bytes.size();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace kv;
    CountingSink sink;
    const QByteArrayView package(reinterpret_cast<const char *>(data), qsizetype(size));
    const DataRead r = PackageReader::readEntry(package, QStringLiteral("plumtreevalley"), QStringLiteral("data.csv"),
                                                Cap, sink);
    KV_FUZZ_CHECK(sink.begins <= 1);
    KV_FUZZ_CHECK(sink.received <= Cap);
    KV_FUZZ_CHECK(sink.received <= qint64(size) * MaxPackingRatio);
    KV_FUZZ_CHECK(sink.stated <= Cap);
    if (r.outcome == DataRead::Read)
        KV_FUZZ_CHECK(sink.begins == 1);
    if (r.outcome == DataRead::NotOpened || r.outcome == DataRead::NotFound)
        KV_FUZZ_CHECK(sink.begins == 0);
    return 0;
}
