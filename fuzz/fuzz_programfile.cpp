// A program file as the Program window opens it. The first byte chooses the panel's segment
// count (1..61); the rest is the file. A file that reads gives only segments, ranges and holds
// that exist on that panel.
#include "fuzzinput.h"
#include "program/programfile.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace kv;
    if (size == 0)
        return 0;
    const int segmentCount = 1 + data[0] % MaxProgramSegments;
    const QByteArray file(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    QString why;
    const auto read = ParseProfileFile(file, segmentCount, &why);
    if (!read) {
        KV_FUZZ_CHECK(!why.isEmpty());
        return 0;
    }
    KV_FUZZ_CHECK(read->from >= 0 && read->from < segmentCount);
    KV_FUZZ_CHECK(read->to >= 0 && read->to < segmentCount);
    KV_FUZZ_CHECK(read->start >= 0 && read->start < segmentCount);
    for (const ProfileFileSegment &s : read->segments) {
        KV_FUZZ_CHECK(s.segment >= 0);
        KV_FUZZ_CHECK(std::isfinite(s.air) && std::isfinite(s.ch2));
    }
    for (const ProfileFileHold &h : read->holds) {
        KV_FUZZ_CHECK(h.segment >= 0 && h.segment < segmentCount);
        KV_FUZZ_CHECK(std::isfinite(h.tolerance));
    }
    // Every line is passed at most once per segment of the panel, plus the lines the file holds.
    KV_FUZZ_CHECK(read->passed.size() <= size_t(segmentCount) + read->segments.size());
    return 0;
}
