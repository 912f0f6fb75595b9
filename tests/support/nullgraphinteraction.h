/*
 * Lets the graph's mouse, note, key and sample-set code run with no main window around it. Each
 * class covers one interface and holds no data, so a setter has no effect on the matching query.
 * Most queries describe a window with no file open; the label sizes and the two menu permissions
 * answer with usable values instead.
 */
#pragma once
// For tests: the graph interaction's hosts and clients, each member doing nothing and answering
// what the graph expects of an idle window, so a test overrides only what it watches. The
// program implements them all.
#include "graph/interaction/graphinteraction.h"
#include "graph/interaction/notecommands.h"
#include "graph/interaction/plotkeys.h"
#include "graph/interaction/samplesetpicker.h"

namespace kv::test {

class NullSampleSetClient : public SampleSetClient {
public:
    void Clear_Labels() override {}
    void minimise() override {}
    void restore() override {}
    int sampleMinutes() const override { return 0; }
    // There is no widget behind this client, so code that uses the window's members needs an
    // override.
    QWidget *window() const override { return nullptr; }
};

class NullSampleSetView : public SampleSetView {
public:
    bool fileOpen() const override { return false; }
    void ScrollFileView() override {}
    void ScrollLiveView() override {}
    void hideSampleSetMarks() override {}
};

class NullNoteHost : public NoteHost {
public:
    bool fileOpen() const override { return false; }
    bool fileLogging() const override { return false; }
    QString logFileName() const override { return {}; }
    // Nothing is written, so a test that checks notes in a file must override this and the
    // deletion.
    void InsertNoteInFile(const QString & /*text*/, double /*time*/, const QString & /*fileName*/) override {}
    void DeleteNoteFromFile(double /*time*/, const QString & /*fileName*/) override {}
    QString GetLogLabel() override { return {}; }
    void popUpNoteMenu() override {}
    void noteBoxChanged() override {}
};

class NullPlotKeyHost : public PlotKeyHost {
public:
    void DrawLiveGraph() override {}
    void ToggleCommandLineWindow() override {}
    bool commandLineVisible() const override { return false; }
    void moveMainWindowTopLeft() override {}
    void mnuPV_Click(int /*index*/) override {}
    void SelectAllVariables() override {}
    void StartZoom() override {}
    void ZoomOut() override {}
    void ToggleReadOnlyMode() override {}
    void setBusy(bool) override {}
    void ShowAdvancedSettings() override {}
    // Deletes nothing and returns an empty string.
    QString DeleteAllSettings() override { return {}; }
    // Returns like any other call, so the code after it in the caller still runs.
    void endProgramNow() override {}
    void ToggleQuickView() override {}
    void setDefaultCursor() override {}
    void showLoginWindow() override {}
    void redrawTimeLabelChanged() override {}
};

class NullInteractionHost : public InteractionHost {
public:
    // One unit per character, which makes label sizes predictable without a font. Line breaks
    // count as well: "ab\ncd" is 5 wide, not 2.
    double labelTextWidth(const QString &text) const override { return text.size(); }
    // Two units per line: "ab\ncd" has one break and is 2 x (1 + 1) = 4 high. An empty text still
    // counts as one line, 2 high.
    double labelTextHeight(const QString &text) const override { return 2.0 * (text.count(QLatin1Char('\n')) + 1); }
    bool fahrenheitChecked() const override { return false; }
    // This and the next answer true, so a test of a forbidden action has to override them.
    bool deleteNoteEnabled() const override { return true; }
    bool propertiesEnabled() const override { return true; }
    bool rightButtonDown() const override { return false; }
    void showGraphProperties() override {}
    void hideInfoPanel() override {}
    void setDefaultCursor() override {}
    void overlayChanged() override {}
    bool fileOpen() const override { return false; }
    int filePVCount() const override { return 0; }
    QString recordValue(int /*i*/) const override { return {}; }
    double dataStartTime() const override { return 0; }
    double fileSpanHours() const override { return 0; }
    int currentFileLength() const override { return 0; }
    double filex() const override { return 0; }
    // The value is dropped and filex() stays 0; a test that follows the position overrides both.
    void setFilex(double) override {}
    double getTimeString() override { return 0; }
    int fileScrollValue() const override { return 0; }
    int fileScrollLargeChange() const override { return 0; }
    int fileScrollMax() const override { return 0; }
    void setFileScroll(int /*max*/, int /*value*/) override {}
    void doForm1Strings() override {}
};

} // namespace kv::test
