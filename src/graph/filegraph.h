#pragma once
// The file view of the plot: one time window of an opened log file, drawn record by record from
// the file scroll bar's position. The file's text, its read cursor and the scroll bar are
// reached through FileViewSource, so the graph needs nothing of the log-file code.
#include <QString>

namespace kv {

class GraphHost;
class LiveGraph;
struct GraphScale;

class FileViewSource {
public:
    virtual ~FileViewSource() = default;
    virtual bool FileOpen() const = 0;
    virtual qsizetype textLength() const = 0; // Len(CurrentFile)
    virtual double &Filex() = 0;
    // The time of the next record at or after Filex, its fields into recordValue(); 0 at the end.
    virtual double Get_TimeString() = 0;
    virtual QLatin1StringView recordValue(int column) const = 0; // the file's own 8-bit text
    virtual int FilePVCount() const = 0;
    virtual bool FileVar(int column) const = 0;
    virtual double FileSpanHours() const = 0;
    // hsbfile
    virtual bool fileBarVisible() const = 0;
    virtual int fileBarValue() const = 0;
    virtual void setFileBarSteps(int max, int largeChange) = 0;
    virtual void hideNoteBox() = 0; // rtbNote
};

class FileGraphDrawer {
public:
    static constexpr double FileScrollScale = 20000;
    static constexpr float NoteTop = 99.5f;

    FileGraphDrawer(LiveGraph &graph, GraphScale &scale, GraphHost &host, FileViewSource &file);

    // hsbfile's change handler: the read position from the bar, then the drawing.
    void ScrollFileView();
    // Draws TimeLine hours of the file from Filex on.
    void DrawFileGraph();

    bool FileDrawing = false;

private:
    int takeNoteSlot(int &drawingFirst);

    LiveGraph &m_graph;
    GraphScale &m_scale;
    GraphHost &m_host;
    FileViewSource &m_file;
};

} // namespace kv
