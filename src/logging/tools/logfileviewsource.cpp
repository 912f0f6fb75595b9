/*
 * Hands the record reader the log's text, cursor, value slots and column count, and looks up
 * single columns in the same slots, giving empty or false outside 0 to PollSlots - 1.
 */
#include "logging/tools/logfileviewsource.h"

#include "logging/logrecords.h"

namespace kv {

double LogFileViewSource::Get_TimeString()
{
    return ReadNextRecord(m_files.CurrentFile, m_files.Filex, m_files.RecordValues, m_files.FilePVCount);
}

QLatin1StringView LogFileViewSource::recordValue(int column) const
{
    return column >= 0 && column < PollSlots ? m_files.RecordValues[static_cast<size_t>(column)] : QLatin1StringView();
}

bool LogFileViewSource::FileVar(int column) const
{
    return column >= 0 && column < PollSlots && m_files.FileVar[static_cast<size_t>(column)];
}

} // namespace kv
