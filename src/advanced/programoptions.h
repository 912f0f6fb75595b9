#pragma once
// The program's own options on the "Setup and Control" page ("Vantrel Settings"): boxes that set
// program-wide values and save them in the settings store at once. Nothing here talks to the unit.
#include <QString>

namespace kv {

class AuditLogger;
class Dialogs;
class SettingsStore;

// Where the options live in the running program.
class ProgramOptionsHost {
public:
    virtual ~ProgramOptionsHost() = default;
    virtual bool PromptOn() const = 0;
    virtual void setPromptOn(bool on) = 0;
    virtual bool AutoName() const = 0;
    virtual void setAutoName(bool on) = 0;
    virtual bool AutoDryPoll() const = 0;
    virtual void setAutoDryPoll(bool on) = 0;
    virtual bool SegNotes() const = 0;
    virtual void setSegNotes(bool on) = 0;
    virtual bool FindAllTaviks() const = 0;
    virtual void setFindAllTaviks(bool on) = 0;
    virtual bool SpikeFilter() const = 0;
    virtual void setSpikeFilter(bool on) = 0;
    virtual bool FileEncryption() const = 0;
    virtual void setFileEncryption(bool on) = 0;
    virtual bool DisReEnable() const = 0;
    virtual void setDisReEnable(bool on) = 0;
    virtual bool AutoReadOnly() const = 0;
    virtual void setAutoReadOnly(bool on) = 0;
    virtual int FilterNumPoints() const = 0;
    virtual void setFilterNumPoints(int n) = 0;
    virtual bool filelog() const = 0; // a log file is being written
};

// Plain values, for tests and for a window opened without a main window.
class PlainProgramOptions : public ProgramOptionsHost {
public:
    bool PromptOn() const override { return prompt; }
    void setPromptOn(bool on) override { prompt = on; }
    bool AutoName() const override { return autoName; }
    void setAutoName(bool on) override { autoName = on; }
    bool AutoDryPoll() const override { return autoDryPoll; }
    void setAutoDryPoll(bool on) override { autoDryPoll = on; }
    bool SegNotes() const override { return segNotes; }
    void setSegNotes(bool on) override { segNotes = on; }
    bool FindAllTaviks() const override { return findAll; }
    void setFindAllTaviks(bool on) override { findAll = on; }
    bool SpikeFilter() const override { return spikeFilter; }
    void setSpikeFilter(bool on) override { spikeFilter = on; }
    bool FileEncryption() const override { return encryption; }
    void setFileEncryption(bool on) override { encryption = on; }
    bool DisReEnable() const override { return disReEnable; }
    void setDisReEnable(bool on) override { disReEnable = on; }
    bool AutoReadOnly() const override { return autoReadOnly; }
    void setAutoReadOnly(bool on) override { autoReadOnly = on; }
    int FilterNumPoints() const override { return filterPoints; }
    void setFilterNumPoints(int n) override { filterPoints = n; }
    bool filelog() const override { return logging; }

    bool prompt = false, autoName = false, autoDryPoll = false, segNotes = false, findAll = false, spikeFilter = true,
         encryption = false, disReEnable = false, autoReadOnly = false, logging = false;
    int filterPoints = 3;
};

enum class ProgramOption {
    Prompt,
    ClosePrompt,
    AutoName,
    AutoDryPoll,
    SegNotes,
    FindAllTaviks,
    OTComm,
    FileEncryption,
    AutoReadOnly,
    Filter,
    ConPrompt
};

struct ProgramOptionBox {
    ProgramOption id;
    const char *name;
    const char *caption;
    bool serviceOnly;
};

inline constexpr ProgramOptionBox ProgramOptionBoxes[] = {
    {ProgramOption::Prompt, "chkPrompt", "Prompt to log on startup", false},
    {ProgramOption::ClosePrompt, "chkClosePrompt", "Prompt message on closing Vantrel", false},
    {ProgramOption::AutoName, "chkAutoName", "Automatically name session", false},
    {ProgramOption::AutoDryPoll, "chkAutoDryPoll", "Automatically poll for dryer output in Dryer Mode", false},
    {ProgramOption::SegNotes, "chkSegNotes", "Create notes on program segment changes", false},
    {ProgramOption::FindAllTaviks, "chkFindAllTaviks", "Automatically create new instances for each unit", false},
    {ProgramOption::OTComm, "chkOTComm", "ORX-Tavik communication alarm enable", false},
    {ProgramOption::FileEncryption, "chkFileEncryption", "File Encryption Enable", false},
    {ProgramOption::AutoReadOnly, "chkAutoReadOnly", "Control Read Only Mode Automatically", false},
    {ProgramOption::Filter, "chkFilter", "Filter large pv changes", true},
    {ProgramOption::ConPrompt, "chkConPrompt", "Communication Prompt", true},
};

inline const QString FileEncryptionRefusal =
    QStringLiteral("This feature may not be enabled or disabled while a file is logging.");

class ProgramOptions {
public:
    ProgramOptions(ProgramOptionsHost &host, SettingsStore &settings, AuditLogger &audit, Dialogs &dialogs)
        : m_host(host), m_settings(settings), m_audit(audit), m_dialogs(dialogs) {}

    // Click of a box (not chkAutoDryPoll). Returns the state the box must show afterwards: the
    // same as `ticked` except for a refused encryption change.
    bool Click(ProgramOption id, bool ticked, bool isLoading);
    // Mouse press on chkAutoDryPoll or chkFindAllTaviks, before the click changes the box.
    void MousePress(ProgramOption id, bool tickedNow);
    // txtFilter commit: the text it shows afterwards.
    QString CommitFilter(const QString &text);

    // How the refresh shows each box (group 1 and 14 and 25 of the refresh). For AutoReadOnly
    // it also loads the flag from its setting.
    bool shownState(ProgramOption id, bool current);

private:
    ProgramOptionsHost &m_host;
    SettingsStore &m_settings;
    AuditLogger &m_audit;
    Dialogs &m_dialogs;
};

} // namespace kv
