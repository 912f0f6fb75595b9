#include "security/auditlogwindow.h"
#include "platform/eventpump.h"
#include "link/formnames.h"

#include "windows/windowlife.h"
#include "platform/durablequeue.h"

#include <QAction>
#include <QApplication>
#include <QAbstractListModel>
#include <QCache>
#include <QFontMetrics>
#include <QHash>
#include <QListView>
#include <QMenuBar>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QCoro/QCoroTimer>

#include <array>
#include <memory>
#include <vector>

namespace kv {

namespace {

constexpr int FieldsRole = Qt::UserRole + 1;
// Rows read between two turns of the event loop while a file is listed.
constexpr int AuditRowsPerTurn = 1000;
constexpr int ColumnGap = 16;

// Draws a record's fields (date, user, serial, entry) at the columns' left edges, the heading's
// names over them: a tab in a list stops where the font puts it, not over the heading, and the
// list cuts a long entry short. The entry is drawn whole; the list scrolls across to it.
class AuditColumns : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    std::array<int, 4> left{0, 0, 0, 0};
    int width = 0;

    void fit(const std::array<int, 4> &widest)
    {
        int x = 4;
        for (size_t k = 0; k < 4; ++k) {
            left[k] = x;
            x += widest[k] + ColumnGap;
        }
        width = x;
    }

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QStringList fields = index.data(FieldsRole).toStringList();
        if (fields.size() != 4) {
            QStyledItemDelegate::paint(p, option, index);
            return;
        }
        QStyleOptionViewItem o(option);
        initStyleOption(&o, index);
        o.text.clear();
        const QWidget *w = option.widget;
        (w ? w->style() : QApplication::style())->drawControl(QStyle::CE_ItemViewItem, &o, p, w);
        p->save();
        p->setPen(o.palette.color(QPalette::Normal, (o.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text));
        QFont f = o.font;
        f.setBold(index.row() == 0);
        p->setFont(f);
        for (size_t k = 0; k < 4; ++k) {
            const int x = o.rect.left() + left[k];
            const int right = k < 3 ? o.rect.left() + left[k + 1] - ColumnGap / 2 : o.rect.left() + std::max(width, o.rect.width());
            p->drawText(QRect(x, o.rect.top(), right - x, o.rect.height()), Qt::AlignLeft | Qt::AlignVCenter,
                        fields[int(k)]);
        }
        p->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        if (index.data(FieldsRole).toStringList().size() == 4)
            s.setWidth(std::max(width, 1));
        return s;
    }
};

} // namespace

namespace {
AuditColumns *columns(QListView *list) { return static_cast<AuditColumns *>(list->itemDelegate()); }
} // namespace

// The heading, then the records of one file in date order. Only where each record is (its rowid)
// is held, 8 bytes a row, in fixed chunks so that growing never copies; the rows shown are read
// from the file a block at a time and the last few blocks kept.
class AuditRowsModel : public QAbstractListModel {
public:
    explicit AuditRowsModel(QObject *parent) : QAbstractListModel(parent) {}

    void start(const QString &path, const QFont &font)
    {
        beginResetModel();
        m_chunks.clear();
        m_stored = m_shown = 0;
        m_blocks.clear();
        m_reader = std::make_unique<AuditRowReader>(path);
        m_font = font;
        endResetModel();
    }
    void append(qint64 rowid)
    {
        const size_t chunk = size_t(m_stored) >> ChunkBits;
        if (chunk == m_chunks.size())
            m_chunks.push_back(std::make_unique<qint64[]>(size_t(1) << ChunkBits));
        m_chunks[chunk][size_t(m_stored) & ChunkMask] = rowid;
        ++m_stored;
    }
    // The rows appended so far go on the list, at once: inserted a few at a time, the list would
    // lay out every row again each time.
    void publish()
    {
        if (m_stored == m_shown)
            return;
        beginInsertRows(QModelIndex(), 1 + m_shown, m_stored);
        m_shown = m_stored;
        endInsertRows();
    }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override { return parent.isValid() ? 0 : 1 + m_shown; }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() > m_shown || (role != Qt::DisplayRole && role != FieldsRole))
            return {};
        if (index.row() == 0)
            return role == Qt::DisplayRole ? QVariant(AuditListHeading)
                                           : QVariant(QStringList{QStringLiteral("Log Date"), QStringLiteral("User"),
                                                                  QStringLiteral("SN"), QStringLiteral("Log Entry")});
        const Shown &r = shown(index.row() - 1);
        return role == Qt::DisplayRole ? QVariant(r.text) : QVariant(r.fields);
    }

private:
    static constexpr int ChunkBits = 16;
    static constexpr size_t ChunkMask = (size_t(1) << ChunkBits) - 1;
    static constexpr int BlockRows = 64;
    struct Shown {
        QString text;
        QStringList fields;
    };

    qint64 rowid(int i) const { return m_chunks[size_t(i) >> ChunkBits][size_t(i) & ChunkMask]; }

    const Shown &shown(int i) const
    {
        const int block = i / BlockRows;
        if (const QVector<Shown> *b = m_blocks.object(block))
            return (*b)[i % BlockRows];
        auto *b = new QVector<Shown>;
        const QFontMetrics fm(m_font);
        const int narrow = fm.horizontalAdvance(QStringLiteral("abcdefghi"));
        for (int k = block * BlockRows; k < std::min(m_shown, (block + 1) * BlockRows); ++k) {
            AuditRow r;
            if (!m_reader->row(rowid(k), r)) {
                b->push_back({QString(), {QString(), QString(), QString(), QString()}}); // gone since it was listed
                continue;
            }
            b->push_back({FormatAuditRow(r, fm.horizontalAdvance(r.LogUser) <= narrow),
                          {AuditDateText(EscapeAuditField(r.LogDate), true), EscapeAuditField(r.LogUser),
                           EscapeAuditField(r.logSN), EscapeAuditField(r.LogEntry)}});
        }
        m_blocks.insert(block, b);
        return (*b)[i % BlockRows];
    }

    std::vector<std::unique_ptr<qint64[]>> m_chunks;
    int m_stored = 0;
    int m_shown = 0;
    std::unique_ptr<AuditRowReader> m_reader;
    QFont m_font;
    mutable QCache<int, QVector<Shown>> m_blocks{16};
};

AuditLogWindow::AuditLogWindow(AuditTrailActions &actions, Hooks hooks, QWidget *parent)
    : QMainWindow(parent), m_actions(actions), m_hooks(std::move(hooks))
{
    hooks::report("AuditLogWindow", m_hooks.missing());
    setObjectName(formName(form::AuditLog));
    setWindowTitle(QStringLiteral("Audit Trail Log"));
    setWindowFlag(Qt::Window, true);

    m_list = new QListView(this);
    m_list->setObjectName(QStringLiteral("lstATLog"));
    m_list->setUniformItemSizes(true);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_rows = new AuditRowsModel(m_list);
    m_rows->start(QString(), m_list->font());
    m_list->setModel(m_rows);
    m_list->setItemDelegate(new AuditColumns(m_list));
    setCentralWidget(m_list); // fills the client area at every size

    QMenu *file = menuBar()->addMenu(QStringLiteral("File"));
    // Each command reads or writes files and may pump events: chosen again meanwhile, it is ignored.
    auto add = [this, file](Command command, const QString &text, const QKeySequence &key, auto slot) {
        QAction *a = file->addAction(text);
        a->setShortcut(key);
        connect(a, &QAction::triggered, this, [this, command, slot] {
            const WindowHandler handler(this, command);
            if (handler)
                slot();
        });
        return a;
    };
    add(command::Open, QStringLiteral("Open"), QKeySequence(Qt::CTRL | Qt::Key_O), [this] { OpenAuditTrail(); });
    add(command::Print, QStringLiteral("Print"), QKeySequence(Qt::CTRL | Qt::Key_P), [this] {
        // Not inside the menu's own handling, nor inside an exchange: the print opens the printer
        // choice, a dialog.
        EventPump::personGives(this, [this] {
            const WindowHandler handler(this, command::Print);
            if (handler)
                m_hooks.printAuditTrail();
        }, {.waitsItsTurn = true});
    });
    file->addSeparator();
    add(command::Refresh, QStringLiteral("Refresh"), QKeySequence(Qt::Key_F5), [this] { refresh(); });
    add(command::Export, QStringLiteral("Export"), QKeySequence(Qt::CTRL | Qt::Key_E), [this] { m_actions.ExportAuditTrail(); });
    file->addSeparator();
    add(command::Close, QStringLiteral("Close"), QKeySequence(Qt::CTRL | Qt::Key_X), [this] { close(); });

    resize(720, 420);
}

void AuditLogWindow::showEvent(QShowEvent *e)
{
    QMainWindow::showEvent(e);
    if (m_loadOnShow) {
        m_loadOnShow = false;
        // After the window is on screen, not inside whatever showed it.
        QTimer::singleShot(0, this, [this] {
            const WindowHandler handler(this, command::Refresh);
            if (handler)
                refresh();
        });
    }
}

void AuditLogWindow::closeEvent(QCloseEvent *e)
{
    m_loadOnShow = true;
    QMainWindow::closeEvent(e);
}

void AuditLogWindow::LoadAuditTrail(const QString &path)
{
    m_loadOnShow = false;
    setWindowTitle(path + AuditViewerCaption);
    m_rows->start(path, m_list->font());
    show();
    load(this, path, ++m_loads);
}

QCoro::Task<> AuditLogWindow::load(QPointer<AuditLogWindow> w, QString path, int serial)
{
    // The rows are read a share at a time, the event loop turning at its top between two shares:
    // closed meanwhile, or another file asked for, the reading stops there.
    const WindowHandler handler(w);
    BusyPointer::Hold busy;
    AuditRowsModel *rows = w->m_rows;
    QListView *list = w->m_list;
    std::array<int, 4> widest{};
    {
        QFont boldFont = list->font();
        boldFont.setBold(true);
        const QFontMetrics bold(boldFont);
        const QStringList names = rows->index(0).data(FieldsRole).toStringList();
        for (size_t k = 0; k < 4; ++k)
            widest[k] = bold.horizontalAdvance(names[int(k)]);
    }
    // The columns are as wide as their widest field. Users, serial numbers and entries repeat:
    // each text is measured once (a bounded memory of texts measured).
    const QFontMetrics fm(list->font());
    std::array<QHash<QString, int>, 4> measured;
    const auto widen = [&](size_t k, const QString &text) {
        auto it = measured[k].constFind(text);
        if (it == measured[k].cend()) {
            if (measured[k].size() >= 4096)
                measured[k].clear();
            it = measured[k].insert(text, fm.horizontalAdvance(text));
        }
        widest[k] = std::max(widest[k], *it);
    };
    // A date stored as the trail writes it is shown as "MM/dd/yyyy hh:mm:ss", or as stored when it
    // names no real time: no wider than either drawn with the widest digit, found without reading it.
    const auto isoShaped = [](const QString &d) {
        static const QLatin1String shape("0000-00-00T00:00:00");
        if (d.size() != shape.size())
            return false;
        for (qsizetype i = 0; i < d.size(); ++i)
            if (shape[i] == QLatin1Char('0') ? !(d[i] >= QLatin1Char('0') && d[i] <= QLatin1Char('9')) : d[i] != shape[i])
                return false;
        return true;
    };
    int isoWidth = 0;
    {
        QChar widestDigit = QLatin1Char('0');
        for (char c = '1'; c <= '9'; ++c)
            if (fm.horizontalAdvance(QLatin1Char(c)) > fm.horizontalAdvance(widestDigit))
                widestDigit = QLatin1Char(c);
        for (QString t : {QStringLiteral("00/00/0000 00:00:00"), QStringLiteral("0000-00-00T00:00:00")})
            isoWidth = std::max(isoWidth, fm.horizontalAdvance(t.replace(QLatin1Char('0'), widestDigit)));
    }
    const auto take = [&](const AuditRow &r) {
        rows->append(r.rowid);
        widest[0] = std::max(widest[0], isoShaped(r.LogDate) ? isoWidth
                                                             : fm.horizontalAdvance(AuditDateText(EscapeAuditField(r.LogDate), true)));
        widen(1, EscapeAuditField(r.LogUser));
        widen(2, EscapeAuditField(r.logSN));
        widen(3, EscapeAuditField(r.LogEntry));
        return true;
    };

    DurableQueue::flushAll(); // the entries handed to the writer are read with the rest
    AuditRowStream stream(path);
    while (stream.next(AuditRowsPerTurn, take)) {
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        if (!w || handler.stopped() || w->m_loads != serial)
            co_return;
    }
    rows->publish();
    columns(list)->fit(widest);
    list->doItemsLayout();
    list->viewport()->update();
    list->setCurrentIndex(rows->index(rows->rowCount() - 1));
    list->scrollToBottom();
    busy.show(false);
    if (!stream.ok() && !handler.stopped())
        w->m_actions.reportUnreadable(path, stream.problem());
}

void AuditLogWindow::OpenAuditTrail()
{
    const QString path = m_actions.chooseFileToOpen();
    if (!path.isEmpty())
        LoadAuditTrail(path);
}

} // namespace kv
