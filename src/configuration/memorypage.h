#pragma once
// The "Memory" page: backup, restore, calibration points and the two memory wipes.
#include <QWidget>

class QListWidget;
class QProgressBar;

namespace kv::conf {

class MemoryBackup;

class MemoryPage : public QWidget {
    Q_OBJECT
public:
    MemoryPage(MemoryBackup &backup, QWidget *parent = nullptr);
    void refresh();
    QProgressBar *progressBar() const { return m_progress; }

private:
    MemoryBackup &m_mb;
    QListWidget *m_lists[6] = {};
    QProgressBar *m_progress = nullptr;
};

} // namespace kv::conf
