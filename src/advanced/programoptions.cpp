/*
 * Applies the program option boxes to the running program and keeps them in the settings store.
 * Click and MousePress take the operator's change, pass it to the host object where the running
 * program holds such a value, and save it; CommitFilter does the same for the filter's point
 * count. shownState is the way back for the refresh, reading either the host or the store
 * depending on the option. An option must be read from where its change was put, so the two
 * switches have to be altered together.
 */
#include "advanced/programoptions.h"

#include "link/settingkeys.h"
#include "platform/appinfo.h"
#include "link/conversions.h"
#include "platform/dialogs.h"
#include "platform/msgbox.h"
#include "link/linkinterfaces.h"
#include "platform/settingsstore.h"

#include <cmath>

namespace kv {

namespace {
QString flagText(bool on) { return SettingsStore::flagText(on); }
} // namespace

bool ProgramOptions::Click(ProgramOption id, bool ticked, bool isLoading)
{
    switch (id) {
    case ProgramOption::Prompt:
        m_host.setPromptOn(ticked);
        m_settings.save(settingkey::prompt, flagText(ticked));
        break;
    case ProgramOption::ClosePrompt:
        // Stored as a digit rather than through flagText, because shownState reads this key back
        // as a number.
        m_settings.save(settingkey::chkClosePrompt, ticked ? QStringLiteral("1") : QStringLiteral("0"));
        break;
    case ProgramOption::AutoName:
        m_host.setAutoName(ticked);
        if (!isLoading)
            m_audit.AuditLog(ticked ? QStringLiteral("Auto-name session enabled.")
                                    : QStringLiteral("Auto-name session disabled."));
        m_settings.save(settingkey::AutoName, flagText(ticked));
        break;
    case ProgramOption::AutoDryPoll:
        break; // mouse press only
    case ProgramOption::SegNotes:
        m_host.setSegNotes(ticked);
        m_settings.save(settingkey::SegNotes, flagText(ticked));
        break;
    case ProgramOption::FindAllTaviks:
        m_host.setFindAllTaviks(ticked);
        m_settings.save(settingkey::FindAllTaviks, flagText(ticked));
        break;
    case ProgramOption::OTComm:
        m_settings.save(settingkey::OTComm, flagText(ticked));
        break;
    case ProgramOption::FileEncryption:
        // The change is refused before the host or the store is touched, and !ticked puts the box
        // back to its state before the click. While the window loads its pages the check is
        // skipped, so filling in the box raises no message.
        if (m_host.filelog() && !isLoading) {
            MsgBox(m_dialogs, FileEncryptionRefusal, Msg::OkOnly, QString::fromLatin1(AppTitle));
            return !ticked;
        }
        m_host.setFileEncryption(ticked);
        m_settings.save(settingkey::FileEncryption, flagText(ticked));
        break;
    case ProgramOption::AutoReadOnly:
        m_host.setAutoReadOnly(ticked);
        m_settings.save(QStringLiteral("AutoReadOnly"), flagText(ticked));
        break;
    case ProgramOption::Filter:
        m_host.setSpikeFilter(ticked); // saved with the other settings at exit
        break;
    case ProgramOption::ConPrompt:
        m_host.setDisReEnable(ticked);
        m_settings.save(settingkey::DisReEnable, flagText(ticked));
        break;
    }
    return ticked;
}

// tickedNow is the state before the click, so the new value is its opposite. AutoDryPoll is
// changed and saved here, and Click leaves it alone; for FindAllTaviks only the audit entry is
// made here, and Click sets and saves the value.
void ProgramOptions::MousePress(ProgramOption id, bool tickedNow)
{
    if (id == ProgramOption::AutoDryPoll) {
        m_host.setAutoDryPoll(!tickedNow);
        m_audit.AuditLog(tickedNow ? QStringLiteral("Automatically log Dryer Output in Dryer Mode log disabled.")
                                   : QStringLiteral("Automatically log Dryer Output in Dryer Mode log enabled."));
        m_settings.save(settingkey::AutoDryPoll, flagText(!tickedNow));
    } else if (id == ProgramOption::FindAllTaviks) {
        m_audit.AuditLog(tickedNow ? QStringLiteral("Find all Taviks disabled.")
                                   : QStringLiteral("Find all Taviks enabled."));
    }
}

QString ProgramOptions::CommitFilter(const QString &text)
{
    int n = m_host.FilterNumPoints();
    // Text that is no number, or one of 1e9 and above in size, keeps the present count; the bound
    // also keeps the rounded value within an int. "2.5" becomes 3, and "0" or "-4" ends up as 1
    // below.
    if (const auto v = NumericValue(text); v && std::fabs(*v) < 1e9)
        n = static_cast<int>(std::lround(*v));
    if (n <= 0)
        n = 1;
    m_host.setFilterNumPoints(n);
    m_settings.save(settingkey::FilterNumPoints, QString::number(n));
    return QString::number(n);
}

bool ProgramOptions::shownState(ProgramOption id, bool current)
{
    switch (id) {
    case ProgramOption::Prompt:
        return m_settings.getFlag(settingkey::prompt).value_or(false);
    case ProgramOption::ClosePrompt: {
        const QString v = m_settings.get(settingkey::chkClosePrompt);
        // A setting that was never saved shows ticked; after that "0", or text that is no whole
        // number, shows clear.
        return v.isEmpty() || v.trimmed().toInt() != 0;
    }
    case ProgramOption::AutoName: {
        // Never saved shows ticked.
        const QString v = m_settings.get(settingkey::AutoName);
        return v.trimmed().isEmpty() || SettingsStore::parseFlag(v).value_or(false);
    }
    case ProgramOption::AutoDryPoll:
        return m_host.AutoDryPoll();
    case ProgramOption::SegNotes:
        return m_host.SegNotes();
    case ProgramOption::FindAllTaviks:
        return m_host.FindAllTaviks();
    case ProgramOption::OTComm:
        return m_settings.getFlag(settingkey::OTComm).value_or(false);
    case ProgramOption::FileEncryption:
        // Only a set flag decides here; with a clear one the caller gets back the state it passed
        // in.
        return m_host.FileEncryption() ? true : current;
    case ProgramOption::AutoReadOnly:
        if (const auto f = m_settings.getFlag(QStringLiteral("AutoReadOnly")))
            m_host.setAutoReadOnly(*f);
        return m_host.AutoReadOnly() ? true : current;
    case ProgramOption::Filter:
        return m_host.SpikeFilter();
    case ProgramOption::ConPrompt:
        return m_host.DisReEnable();
    }
    return current;
}

} // namespace kv
