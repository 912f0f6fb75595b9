#pragma once
// frmgraph's rules without the window: working copies of the scale, the bars and their labels,
// the limit boxes' commits and the Set that stores them.
#include <QString>
#include <array>

namespace kv {

class AuditLogger;
class Clock;
class Dialogs;
struct GraphScale;

class GraphPropertiesModel {
public:
    enum Box { Upper, Lower, Division, RhUpper, RhLower, BoxCount };
    struct Range {
        int min, max;
    };
    static constexpr Range SampleRange{2, 600};
    static constexpr Range DivisionRange{1, 1440};
    static constexpr Range TimelineRange{1, 10080};
    static constexpr Range ResolutionRange{0, 10};

    GraphPropertiesModel(GraphScale &scale, Clock &clock, Dialogs &dialogs, AuditLogger &audit);

    void load(bool fahrenheit);

    // Box texts as shown; the window copies the operator's text in before a commit.
    QString text(Box b) const { return m_text[static_cast<size_t>(b)]; }
    void setText(Box b, const QString &t) { m_text[static_cast<size_t>(b)] = t; }
    // Enter or leaving the box.
    void commit(Box b);
    // Enter in the minor-division box: an empty box counts as 0.
    void divisionEnter();

    // Bars: the value is held in range and the labels and working copies follow.
    int hsbsample() const { return m_sample; }
    int hsbdivision() const { return m_division; }
    int hsbtimeline() const { return m_timeline; }
    int hsbres() const { return m_res; }
    void setSample(int v);
    void setDivision(int v);
    void setTimeline(int v);
    void setResolution(int v);
    // The Hour and Day spins: +1 right arrow, -1 left arrow.
    void hourSpin(int direction);
    void daySpin(int direction);

    // Double-click on the window's background.
    void defaults();
    // cmdset: true when the scale was stored and the window may close.
    bool set();

    // Labels.
    QString lblDeg;
    QString sampleMinutes, sampleSeconds;
    QString divisionHours, divisionMinutes;
    QString timelineDays, timelineHours, timelineMinutes;
    bool daysVisible = false;

    // Working copies.
    float upper = 0, lower = 0, division = 0, rhUpper = 0, rhLower = 0;
    float timeDivision = 0, timeLine = 0, resolution = 0;

private:
    void commitLimit(Box b);
    void showText(Box b);

    GraphScale &m_scale;
    Clock &m_clock;
    Dialogs &m_dialogs;
    AuditLogger &m_audit;
    std::array<QString, BoxCount> m_text;
    int m_sample = 2, m_division = 1, m_timeline = 1, m_res = 0;
};

} // namespace kv
