#include "configuration/memorypage.h"

#include "configuration/memorybackup.h"
#include "windows/windowlife.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <functional>
#include <QVBoxLayout>

namespace kv::conf {
namespace {

struct FrameSpec {
    const char *caption;
    const char *readList, *readLabel, *writeList, *writeLabel;
};
constexpr FrameSpec Frames[3] = {
    {"Save ORX Non-volatile Memory", "lstReadAM", "Read From ORX", "lstWriteAM", "Written To ORX"},
    {"Save Tavik EEPROM", "lstReadMM", "Read From Tvik", "lstWriteMM", "Written To Tvik"},
    {"Save Calibration", "lstReadCal", "Read From ORX", "lstWriteCal", "Written To ORX"},
};

} // namespace

MemoryPage::MemoryPage(MemoryBackup &backup, QWidget *parent) : QWidget(parent), m_mb(backup)
{
    auto *v = new QVBoxLayout(this);
    auto *frames = new QHBoxLayout;
    for (int f = 0; f < 3; ++f) {
        auto *box = new QGroupBox(QString::fromLatin1(Frames[f].caption), this);
        auto *g = new QGridLayout(box);
        auto *readLabel = new QLabel(QString::fromLatin1(Frames[f].readLabel), box);
        if (f == 0)
            readLabel->setObjectName(QStringLiteral("Label20"));
        g->addWidget(readLabel, 0, 0);
        g->addWidget(new QLabel(QString::fromLatin1(Frames[f].writeLabel), box), 0, 1);
        for (int k = 0; k < 2; ++k) {
            auto *list = new QListWidget(box);
            list->setObjectName(QString::fromLatin1(k ? Frames[f].writeList : Frames[f].readList));
            g->addWidget(list, 1, k);
            m_lists[2 * f + k] = list;
        }
        frames->addWidget(box);
        const auto button = [&](const char *name, const char *caption, std::function<void()> op, int row, int col,
                                bool warn = false) {
            auto *b = new QPushButton(QString::fromLatin1(caption), box);
            b->setObjectName(QString::fromLatin1(name));
            if (warn)
                b->setStyleSheet(QStringLiteral("background-color: #FFC0C0;"));
            g->addWidget(b, row, col);
            connect(b, &QPushButton::clicked, this, [this, op = std::move(op)] {
                personGives(window(), command::memory, [this, op] {
                    // One memory operation at a time: a press while one runs is ignored.
                    WindowHandler handler(window(), command::memory);
                    if (!handler)
                        return;
                    op();
                    m_mb.operationEnded();
                    refresh();
                });
            });
        };
        if (f == 0) {
            button("cmdOrxMemory", "Read ORX Non-volatile Memory", [this] { m_mb.BackupBoardMemory(); }, 2, 0);
            button("cmdWriteAM", "Write ORX Non-volatile Memory", [this] { m_mb.RestoreBoardMemory(); }, 2, 1);
        } else if (f == 1) {
            button("cmdReadMM", "Read Tavik EEPROM", [this] { m_mb.BackupPanelMemory(); }, 2, 0);
            button("cmdWriteMM", "Write Saved EEPROM", [this] { m_mb.RestorePanelMemory(); }, 2, 1);
        } else {
            button("cmdGetCal", "Upload RTD1/2 Calibration Points", [this] { m_mb.ReadCalibrationPoints(); }, 2, 0);
            button("cmdWriteCal", "Store RTD1/2 Calibration Points", [this] { m_mb.StoreCalibrationPoints(); }, 2, 1);
            button("cmdTvikInit", "Reinitialize Tavik Memory", [this] { m_mb.ReinitPanelMemory(); }, 3, 0, true);
            button("cmdORXInit", "Reinitialize ORX Memory", [this] { m_mb.ReinitBoardMemory(); }, 3, 1, true);
        }
    }
    v->addLayout(frames);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("PBandJ"));
    m_progress->setRange(0, 1000);
    m_progress->setValue(0);
    m_progress->setTextVisible(false);
    v->addWidget(m_progress);
}

void MemoryPage::refresh()
{
    const QStringList *rows[6] = {&m_mb.lstReadAM, &m_mb.lstWriteAM, &m_mb.lstReadMM,
                                  &m_mb.lstWriteMM, &m_mb.lstReadCal, &m_mb.lstWriteCal};
    for (int i = 0; i < 6; ++i) {
        QListWidget *list = m_lists[i];
        list->clear();
        for (const QString &r : *rows[i]) {
            QString shown = DisplayRow(r);
            if (shown.endsWith(QLatin1Char('\r')))
                shown.chop(1);
            list->addItem(shown);
        }
        if (list->count() > 0)
            list->setCurrentRow(list->count() - 1);
    }
}

} // namespace kv::conf

