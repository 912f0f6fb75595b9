#pragma once
// One variable's samples in time order with the 1-based numbering every reader uses: index 1 is
// the oldest sample held, index size() the newest, index 0 the slot that never holds a sample
// (it reads as time 0 and value 0). A ring underneath, so dropping the oldest sample of a full
// series costs nothing and storing at capacity allocates nothing.
//
// A sample may start a trace: data were not taken between it and the sample before (a lost link,
// stopped polling, a cycle that read nothing), so no line joins the two. Such starts are rare and
// kept apart, by the running number of their sample, so a walk over the samples pays for them
// once per trace rather than once per sample.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace kv {

class SampleSeries {
public:
    explicit SampleSeries(int capacity) : m_capacity(capacity) {}
    SampleSeries(const SampleSeries &) = delete;
    SampleSeries &operator=(const SampleSeries &) = delete;
    SampleSeries(SampleSeries &&) = default;
    SampleSeries &operator=(SampleSeries &&) = default;

    int size() const { return m_count; }
    int capacity() const { return m_capacity; }

    // Out-of-range indices (0 included) read as the empty slot: time 0, value 0.
    double timeAt(int i) const { return inRange(i) ? m_times[slot(i)] : 0.0; }
    float valueAt(int i) const
    {
        if (!inRange(i))
            return 0.0f;
        const float v = m_values[slot(i)];
        return std::isnan(v) ? 0.0f : v;
    }
    // False for the empty slot and for padding that holds no value.
    bool holdsValue(int i) const { return inRange(i) && !std::isnan(m_values[slot(i)]); }

    // Storage position of index i (1..size()), for loops that walk the ring themselves: the
    // position before p is p - 1, or capacity() - 1 after 0.
    int position(int i) const { return slot(i); }
    double rawTime(int p) const { return m_times[p]; }
    float rawValue(int p) const
    {
        const float v = m_values[p];
        return std::isnan(v) ? 0.0f : v;
    }

    // The value at a storage position as stored, for walks over samples that all hold one.
    float storedValue(int p) const { return m_values[p]; }
    // The storage itself, for walks that take several positions at once (null while empty).
    const double *rawTimes() const { return m_times.get(); }
    const float *rawValues() const { return m_values.get(); }

    // Whether sample i starts a trace: no line joins it to sample i - 1.
    bool startsTrace(int i) const
    {
        return inRange(i) && std::binary_search(m_starts.begin(), m_starts.end(), m_dropped + i);
    }
    // The first sample of the trace that holds sample i: the newest start at or before i, else 1.
    int traceStart(int i) const
    {
        const auto it = std::upper_bound(m_starts.begin(), m_starts.end(), m_dropped + i);
        if (it == m_starts.begin())
            return 1;
        return std::max(1, static_cast<int>(*(it - 1) - m_dropped));
    }

    // Appends as the newest; a full series drops its oldest first. Returns true when one was dropped.
    // `startsTrace`: data were not taken since the sample before.
    bool push(double time, float value, bool startsTrace = false)
    {
        if (m_capacity <= 0)
            return false;
        allocate();
        bool dropped = false;
        if (m_count == m_capacity) {
            popFront();
            dropped = true;
        }
        int p = m_head + m_count;
        if (p >= m_capacity)
            p -= m_capacity;
        m_times[p] = time;
        m_values[p] = value;
        ++m_count;
        if (startsTrace && m_count > 1)
            m_starts.push_back(m_dropped + m_count);
        return dropped;
    }

    void popFront()
    {
        if (m_count == 0)
            return;
        ++m_head;
        if (m_head == m_capacity)
            m_head = 0;
        --m_count;
        ++m_dropped;
        // The new oldest sample has none before it to be parted from.
        const auto parted = std::upper_bound(m_starts.begin(), m_starts.end(), m_dropped + 1);
        m_starts.erase(m_starts.begin(), parted);
    }

    void clear()
    {
        m_head = 0;
        m_count = 0;
        m_starts.clear();
    }

    // Cuts the newest entries, or pads with entries that hold nothing (time 0).
    void resizeTo(int n)
    {
        n = n < 0 ? 0 : (n > m_capacity ? m_capacity : n);
        if (m_count > n) {
            m_count = n;
            while (!m_starts.empty() && m_starts.back() > m_dropped + m_count)
                m_starts.pop_back();
        }
        while (m_count < n)
            push(0.0, std::nanf(""));
    }

private:
    bool inRange(int i) const { return i >= 1 && i <= m_count; }
    int slot(int i) const
    {
        int p = m_head + i - 1;
        return p >= m_capacity ? p - m_capacity : p;
    }
    void allocate()
    {
        if (!m_times) {
            m_times = std::make_unique_for_overwrite<double[]>(static_cast<size_t>(m_capacity));
            m_values = std::make_unique_for_overwrite<float[]>(static_cast<size_t>(m_capacity));
        }
    }

    int m_capacity;
    int m_head = 0;
    int m_count = 0;
    long long m_dropped = 0;           // samples dropped from the front since the start
    std::vector<long long> m_starts;   // running numbers (m_dropped + index) of trace starts
    std::unique_ptr<double[]> m_times;
    std::unique_ptr<float[]> m_values;
};

} // namespace kv
