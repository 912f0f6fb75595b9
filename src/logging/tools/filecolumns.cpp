#include "logging/tools/filecolumns.h"

#include "logging/logstate.h"
#include "link/polllist.h"

namespace kv {

namespace {

// Length of the next name at the start of r (no leading blank): "SG" names are 16 characters,
// "AM" and "MM" names run to the second blank, others to the first.
int headerNameLength(const QString &r)
{
    if (r.startsWith(QLatin1String("SG")))
        return 16;
    int blank = r.indexOf(QLatin1Char(' '));
    if (blank >= 0 && (r.startsWith(QLatin1String("AM")) || r.startsWith(QLatin1String("MM"))))
        blank = r.indexOf(QLatin1Char(' '), blank + 1);
    return blank >= 1 ? blank : int(r.size());
}

QString headerText(QByteArrayView text, bool &found)
{
    found = false;
    static constexpr QByteArrayView mark("*\r\n\r\nTime");
    const qsizetype at = text.indexOf(mark);
    if (at >= 0) {
        const qsizetype from = at + mark.size();
        const qsizetype cr = text.indexOf('\r', from);
        if (cr < 0)
            return {};
        found = true;
        return QString::fromLatin1(text.sliced(from, cr - from));
    }
    // A file that starts with its header line (a converted older-format file): the first line
    // from its 9th character.
    const qsizetype cr = text.size() > 5 ? text.indexOf('\r', 5) : -1;
    if (cr < 8)
        return {};
    found = true;
    return QString::fromLatin1(text.sliced(8, cr - 8));
}

QString mnemonicOf(const QString &command) { return command.mid(1, 2); }

} // namespace

FileColumns ReadFileColumns(QByteArrayView currentFile, const PollList &operatorList)
{
    FileColumns out;
    bool found = false;
    QString r = headerText(currentFile, found);
    if (!found)
        return out;
    if (!r.isEmpty()) {
        // A rest of blanks counts as one more (empty) column while the columns are counted: a
        // header written with blanks after its last name keeps its names from six names on.
        while (!r.isEmpty() && out.lastColumn < PollSlots - 1) {
            qsizetype lead = 0;
            while (lead < r.size() && r.at(lead) == QLatin1Char(' '))
                ++lead;
            r = r.mid(lead);
            const QString name = r.left(headerNameLength(r));
            out.names[size_t(++out.lastColumn)] = name;
            r = r.mid(name.size());
        }
    }
    if (out.lastColumn < 6) {
        out.lastColumn = 6;
        out.names = {};
        for (int e = 0; e <= 6; ++e)
            out.names[size_t(e)] = mnemonicOf(operatorList.entries[size_t(e)].command);
    } else if (out.names[size_t(out.lastColumn)].isEmpty()) {
        // The blanks after the last name name no column: no box without a caption is offered.
        --out.lastColumn;
    }
    return out;
}

FileColumnChoice::FileColumnChoice(LogFileState &files, PollListKeeper &keeper, PollMenu &menu, SampleTimer &timer1,
                                   Hooks hooks)
    : m_poll(keeper.list()), m_files(files), m_keeper(keeper), m_menu(menu), m_timer1(timer1), m_hooks(std::move(hooks))
{
    hooks::report("FileColumnChoice", m_hooks.missing());
}

int FileColumnChoice::lastColumn() const { return m_files.FilePVCount; }

void FileColumnChoice::load()
{
    if (m_polling)
        m_polling->holdAgain();
    else
        m_polling.emplace(m_timer1, PollingOff::StartAtEnd);
    m_files.FilePVCount = -1;
    m_labels = {};
    m_checked = {};
    // Stored first even when the header cannot be read: closing the file reloads the list from
    // the store, which must then be the operator's present list.
    m_keeper.SavePollList();
    bool found = false;
    headerText(m_files.CurrentFile, found);
    if (!found)
        return; // no columns offered; the poll list stays as it is
    const FileColumns cols = ReadFileColumns(m_files.CurrentFile, m_poll);
    m_keeper.SetDefaultPollList();
    m_files.FilePVCount = cols.lastColumn;
    for (int f = 0; f <= cols.lastColumn; ++f) {
        const QString &name = cols.names[size_t(f)];
        int match = -1;
        for (int g = 0; g < DefaultPollSlots && match < 0; ++g) {
            QString cmd = m_poll.entries[size_t(g)].command;
            if (cmd.startsWith(QLatin1Char('?')))
                cmd.remove(0, 1);
            if (cmd.endsWith(QLatin1Char('\r')))
                cmd.chop(1);
            if (!cmd.isEmpty() && name.startsWith(cmd))
                match = g;
        }
        if (match >= 0) {
            m_labels[size_t(f)] = m_poll.entries[size_t(match)].label;
        } else {
            m_labels[size_t(f)] = name;
            m_keeper.setLabel(f, name);
        }
        m_checked[size_t(f)] = m_files.FileVar[size_t(f)];
    }
    for (int f = cols.lastColumn + 1; f < PollSlots; ++f)
        m_files.FileVar[size_t(f)] = false;
}

void FileColumnChoice::accept()
{
    const int last = std::min(m_files.FilePVCount, PollSlots - 1);
    for (int j = 0; j <= last; ++j) {
        m_keeper.setLabel(j, m_labels[size_t(j)]);
        m_menu.setPollItemCaption(j, m_labels[size_t(j)]);
        m_menu.setPollItemVisible(j, true);
        m_files.FileVar[size_t(j)] = m_checked[size_t(j)];
    }
    for (int j = std::max(last + 1, 0); j < PollSlots; ++j)
        m_menu.setPollItemVisible(j, false);
}

void FileColumnChoice::unload() { m_polling.reset(); }

void FileColumnChoice::allVariablesClicked(bool ticked)
{
    m_hooks.setAllVariablesCaption(ticked ? QStringLiteral("Deselect All Variables") : QStringLiteral("All Variables"));
    const int last = std::min(m_files.FilePVCount, PollSlots - 1);
    for (int j = 0; j <= last; ++j) {
        m_checked[size_t(j)] = ticked;
        if (!ticked)
            m_files.FileVar[size_t(j)] = false;
    }
    for (int j = std::max(last + 1, 0); j < PollSlots; ++j) {
        m_checked[size_t(j)] = false;
        m_files.FileVar[size_t(j)] = false;
    }
}

void FileColumnChoice::airRhWaterClicked(bool ticked)
{
    for (int j : {0, 1, 2})
        m_checked[size_t(j)] = ticked;
}

} // namespace kv
