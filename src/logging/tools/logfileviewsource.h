/*
 * Presents the shared log state and the file scroll bar to the graph's file drawer behind one
 * interface. It keeps no copy of the log, so a change made to LogFileState elsewhere shows at the
 * next call. Reading a record and then asking for its columns work on that same state.
 */
#pragma once
// The opened log file as the file drawer reads it: LogFileState's text and cursor, the record
// reader, and the file scroll bar through two small callbacks.
#include "graph/filegraph.h"
#include "logging/logstate.h"

#include <functional>

namespace kv {

class LogFileViewSource : public FileViewSource {
public:
    // Callbacks may be left unset: the bar then counts as hidden and at 0, and the two actions do
    // nothing.
    struct Bar {
        std::function<bool()> visible;
        std::function<int()> value;
        std::function<void(int max, int largeChange)> setSteps;
        std::function<void()> hideNoteBox;
    };
    LogFileViewSource(LogFileState &files, Bar bar) : m_files(files), m_bar(std::move(bar)) {}

    bool FileOpen() const override { return m_files.FileOpen; }
    qsizetype textLength() const override { return m_files.CurrentFile.size(); }
    // A writable reference to the shared cursor: moving it changes where the next Get_TimeString
    // reads.
    double &Filex() override { return m_files.Filex; }
    double Get_TimeString() override;
    QLatin1StringView recordValue(int column) const override;
    int FilePVCount() const override { return m_files.FilePVCount; }
    bool FileVar(int column) const override;
    double FileSpanHours() const override { return m_files.FileSpanHours; }
    bool fileBarVisible() const override { return m_bar.visible && m_bar.visible(); }
    int fileBarValue() const override { return m_bar.value ? m_bar.value() : 0; }
    void setFileBarSteps(int max, int largeChange) override
    {
        if (m_bar.setSteps)
            m_bar.setSteps(max, largeChange);
    }
    void hideNoteBox() override
    {
        if (m_bar.hideNoteBox)
            m_bar.hideNoteBox();
    }

private:
    // Held by reference, so the log state must outlive this object.
    LogFileState &m_files;
    Bar m_bar;
};

} // namespace kv
