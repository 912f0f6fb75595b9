#include "security/auditlogwindow.h"
#include "link/formnames.h"

#include "windows/windowlife.h"

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QListWidget>
#include <QMenuBar>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTimer>

#include <array>

namespace kv {

namespace {

constexpr int FieldsRole = Qt::UserRole + 1;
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

AuditLogWindow::AuditLogWindow(AuditTrailActions &actions, Hooks hooks, QWidget *parent)
    : QMainWindow(parent), m_actions(actions), m_hooks(std::move(hooks))
{
    hooks::report("AuditLogWindow", m_hooks.missing());
    setObjectName(formName(form::AuditLog));
    setWindowTitle(QStringLiteral("Audit Trail Log"));
    setWindowFlag(Qt::Window, true);

    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("lstATLog"));
    m_list->setUniformItemSizes(true);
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
        // Not inside the menu's own handling: the print waits on the printer choice.
        QTimer::singleShot(0, this, [this] {
            const WindowHandler handler(this, command::Print);
            if (handler)
                m_hooks.printAuditTrail();
        });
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
    // The rows are read with events pumped between them: closed meanwhile, the reading stops.
    const WindowHandler handler(this);
    m_loadOnShow = false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    setWindowTitle(path + AuditViewerCaption);
    m_list->clear();
    show();
    const QFontMetrics fm(m_list->font());
    QFont boldFont = m_list->font();
    boldFont.setBold(true);
    const QFontMetrics bold(boldFont);
    auto *columns = static_cast<AuditColumns *>(m_list->itemDelegate());
    std::array<int, 4> widest{};
    const auto add = [&](const QString &text, const QStringList &fields, const QFontMetrics &m) {
        auto *item = new QListWidgetItem(text, m_list);
        item->setData(FieldsRole, fields);
        for (size_t k = 0; k < 4; ++k)
            widest[k] = std::max(widest[k], m.horizontalAdvance(fields[int(k)]));
    };
    add(AuditListHeading, {QStringLiteral("Log Date"), QStringLiteral("User"), QStringLiteral("SN"), QStringLiteral("Log Entry")},
        bold);
    const int narrow = fm.horizontalAdvance(QStringLiteral("abcdefghi"));
    int added = 0;
    QString problem;
    const bool read = ReadAuditRows(path, [&](const AuditRow &r) {
        add(FormatAuditRow(r, fm.horizontalAdvance(r.LogUser) <= narrow),
            {AuditDateText(EscapeAuditField(r.LogDate), true), EscapeAuditField(r.LogUser), EscapeAuditField(r.logSN),
             EscapeAuditField(r.LogEntry)},
            fm);
        if (++added % 200 == 0)
            m_hooks.pumpOnce();
        return !handler.stopped();
    }, &problem);
    columns->fit(widest);
    m_list->doItemsLayout();
    m_list->viewport()->update();
    m_list->setCurrentRow(m_list->count() - 1);
    m_list->scrollToBottom();
    QApplication::restoreOverrideCursor();
    if (!read && !handler.stopped())
        m_actions.reportUnreadable(path, problem);
}

void AuditLogWindow::OpenAuditTrail()
{
    const QString path = m_actions.chooseFileToOpen();
    if (!path.isEmpty())
        LoadAuditTrail(path);
}

} // namespace kv
