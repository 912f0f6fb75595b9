/*
 * Builds the source-data window around a SourceViewer, and the small dialog that sets how many
 * data points are thinned to one. Text enters the box with bare line feeds and leaves it with CR
 * LF, so each crossing goes through a converter. The menu items hand their work to the viewer or
 * to the hooks, and the ticks are set again from the viewer's state. Event filters on the box
 * catch Ctrl+T and mouse releases, which rewrite the selection in place; the export sees those
 * edits, while the viewer's source text stays as read.
 */
#include "logging/tools/sourceviewerwindow.h"
#include "link/formnames.h"

#include "platform/msgbox.h"
#include "platform/settingsstore.h"
#include "platform/dialogs.h"
#include "logging/mail/logfilters.h"

#include <QAction>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QTimer>

namespace kv {

namespace {
QString boxToCrLf(QString text)
{
    // A cursor's selectedText parts its lines with U+2029, toPlainText with line feeds. The
    // separators are turned first so that the next replacement catches both kinds.
    text.replace(QChar(QChar::ParagraphSeparator), QLatin1Char('\n'));
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return text;
}
QString crLfToBox(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}
} // namespace

// The viewer is held by reference and must outlive the window. The menus are built before the load
// because the ticks are set on their items afterwards.
SourceViewerWindow::SourceViewerWindow(SourceViewer &viewer, Hooks hooks, QWidget *owner)
    : QMainWindow(owner, Qt::Window), m_viewer(viewer), m_hooks(std::move(hooks))
{
    hooks::report("SourceViewerWindow", m_hooks.missing());
    setObjectName(formName(form::LogView));
    setAttribute(Qt::WA_DeleteOnClose); // the next showing loads afresh
    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(QStringLiteral("Text1"));
    QFont mono(QStringLiteral("DejaVu Sans Mono"));
    mono.setPointSizeF(8.25);
    m_text->setFont(mono);
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_text->installEventFilter(this);
    // Key presses arrive at the box itself but mouse events at its viewport, so the filter has to
    // sit on both.
    m_text->viewport()->installEventFilter(this);
    setCentralWidget(m_text);

    QMenu *file = menuBar()->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("mnuFile"));
    connect(addItem(file, QStringLiteral("cmdOpen"), QStringLiteral("Open Log File"), false), &QAction::triggered, this,
            &SourceViewerWindow::openOther);
    connect(addItem(file, QStringLiteral("cmdExport"), QStringLiteral("Export Data"), false), &QAction::triggered, this,
            &SourceViewerWindow::exportData);
    // The hook receives the viewer and not the box's text, so edits made in the box do not reach
    // it.
    connect(addItem(file, QStringLiteral("cmdPrint"), QStringLiteral("Print"), false), &QAction::triggered, this, [this] {
        m_hooks.print(m_viewer);
    });
    QMenu *filters = menuBar()->addMenu(QStringLiteral("Fi&lter"));
    filters->setObjectName(QStringLiteral("mnuFilter"));
    const struct {
        const char *name, *caption;
        SourceViewer::Filter f;
    } checks[] = {
        {"cmdHideComments", "Hide Comments for Export/Print", SourceViewer::Filter::HideComments},
        {"cmdTranslate", "Translate Times", SourceViewer::Filter::Translate},
        {"cmdReplace", "Replace Missing Data With Previous Value", SourceViewer::Filter::Replace},
    };
    const auto addCheck = [this, filters](const char *name, const char *caption, SourceViewer::Filter f) {
        QAction *a = addItem(filters, QLatin1String(name), QLatin1String(caption), true);
        connect(a, &QAction::triggered, this, [this, a, f] {
            m_viewer.toggle(f);
            // The click has already turned the item's own check mark; setting it from the viewer
            // keeps the two from drifting apart.
            a->setChecked(m_viewer.filter(f));
        });
    };
    for (const auto &c : checks)
        addCheck(c.name, c.caption, c.f);
    QAction *points = addItem(filters, QStringLiteral("cmdFilterPoints"), QStringLiteral("Reduce Exported Data Points"), true);
    connect(points, &QAction::triggered, this, [this, points] {
        // Undoes the check mark the click has just turned: the tick changes only when
        // setFilterPointsTicked is called.
        points->setChecked(m_viewer.filterPointsTicked());
        m_hooks.showFilterPoints();
    });
    addCheck("cmdTabDelimited", "Translate to Tab-delimited", SourceViewer::Filter::TabDelimited);

    // This can bring up the file dialog while the window is still being constructed. The viewer
    // reads its ticks before it asks, so they are valid below even when the operator cancels.
    m_loaded = m_viewer.load();
    for (const auto &c : checks)
        item(QLatin1String(c.name))->setChecked(m_viewer.filter(c.f));
    item(QStringLiteral("cmdTabDelimited"))->setChecked(m_viewer.filter(SourceViewer::Filter::TabDelimited));
    points->setChecked(m_viewer.filterPointsTicked());
    if (m_loaded)
        showSource();
}

QAction *SourceViewerWindow::addItem(QMenu *menu, const QString &name, const QString &caption, bool checkable)
{
    QAction *a = menu->addAction(caption);
    a->setObjectName(name);
    a->setCheckable(checkable);
    return a;
}

// Looks the action up by the object name addItem gave it; a name no action carries gives null.
QAction *SourceViewerWindow::item(const QString &name) const { return findChild<QAction *>(name); }

QString SourceViewerWindow::boxText() const { return boxToCrLf(m_text->toPlainText()); }

void SourceViewerWindow::showSource()
{
    setWindowTitle(m_viewer.caption());
    m_text->setPlainText(crLfToBox(m_viewer.SourceText()));
    QPalette pal = m_text->palette();
    // White for an enciphered file, pale yellow for a plain one.
    pal.setColor(QPalette::Base, m_viewer.SourceEnciphered() ? QColor(255, 255, 255) : QColor(255, 255, 192));
    m_text->setPalette(pal);
    const QFontMetricsF fm(m_text->font());
    // Five characters are added to the width the viewer asks for, so its least width of 61 makes a
    // window 66 characters wide.
    resize(int(m_viewer.widthInCharacters() * fm.horizontalAdvance(QLatin1Char('X')) + fm.horizontalAdvance(QStringLiteral("XXXXX"))),
           int(8115 / 15));
}

void SourceViewerWindow::openOther()
{
    // After a cancel or a failed read the box is not refilled, so edits made in it survive.
    if (m_viewer.OpenSourceFile(QString()))
        showSource();
}

void SourceViewerWindow::exportData() { m_viewer.ExportSourceData(boxText()); }

void SourceViewerWindow::setFilterPointsTicked(bool on)
{
    m_viewer.setFilterPointsTicked(on);
    if (QAction *a = item(QStringLiteral("cmdFilterPoints")))
        a->setChecked(on);
}

void SourceViewerWindow::replaceSelection(const QString &crlfText, bool blue)
{
    QTextCursor c = m_text->textCursor();
    // Noted before the insertion, which replaces the selection and leaves the cursor behind the
    // new text.
    const int start = c.selectionStart();
    QTextCharFormat fmt = c.charFormat();
    if (blue)
        fmt.setForeground(QColor(0, 0, 255));
    const QString text = crLfToBox(crlfText);
    c.insertText(text, fmt);
    c.setPosition(start);
    // Selects the new text again. The length is taken after the conversion because a line break is
    // one position in the box: "a", CR LF, "b" is four characters outside and three here.
    c.setPosition(start + int(text.size()), QTextCursor::KeepAnchor);
    m_text->setTextCursor(c);
}

void SourceViewerWindow::ShowCharacterCodes()
{
    const QTextCursor c = m_text->textCursor();
    if (!c.hasSelection())
        return;
    replaceSelection(CharacterCodesText(boxToCrLf(c.selectedText())), true);
}

void SourceViewerWindow::TranslateSelectedTimes()
{
    const QTextCursor c = m_text->textCursor();
    if (!c.hasSelection())
        return;
    const QString before = boxToCrLf(c.selectedText());
    const QString after = TranslatedTimesText(before);
    // This runs after each mouse release over the box, so an unchanged text must not be inserted:
    // that would add an undo step and reset the selection for nothing.
    if (after != before)
        replaceSelection(after, false);
}

bool SourceViewerWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_text && event->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(event);
        if (k->key() == Qt::Key_T && (k->modifiers() & Qt::ControlModifier))
            ShowCharacterCodes();
    } else if (watched == m_text->viewport() && event->type() == QEvent::MouseButtonRelease) {
        // After the box has taken the release and settled its selection.
        QTimer::singleShot(0, this, &SourceViewerWindow::TranslateSelectedTimes);
    }
    // Neither event is swallowed above; the box still gets the key press and the release.
    return QMainWindow::eventFilter(watched, event);
}

FilterPointsDialog::FilterPointsDialog(SettingsStore &settings, Dialogs &dialogs, std::function<void(bool)> ticked, QWidget *owner)
    : QDialog(owner, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), m_settings(settings), m_dialogs(dialogs),
      m_ticked(std::move(ticked))
{
    setObjectName(formName(form::FilterPoints));
    setAttribute(Qt::WA_DeleteOnClose); // the next showing loads afresh
    setWindowTitle(QStringLiteral("Filter Points"));
    auto *row = new QHBoxLayout(this);
    row->addWidget(new QLabel(QStringLiteral("Show 1 out of every "), this));
    m_box = new QLineEdit(this);
    m_box->setObjectName(QStringLiteral("txtFilterNum"));
    m_box->setAlignment(Qt::AlignCenter);
    m_box->installEventFilter(this);
    row->addWidget(m_box);
    row->addWidget(new QLabel(QStringLiteral("data points."), this));
    auto *save = new QPushButton(QStringLiteral("&Save"), this);
    save->setObjectName(QStringLiteral("cmdSave"));
    // Keeps the dialog from making Save its default button; Return in the box is dealt with by the
    // event filter.
    save->setAutoDefault(false);
    row->addWidget(save);
    connect(save, &QPushButton::clicked, this, [this] { this->save(); });
    // The value put back into the box when an illegal one is entered.
    m_kept = StoredFilterPoints(m_settings);
    m_box->setText(QString::number(m_kept));
}

bool FilterPointsDialog::save()
{
    const std::optional<int> v = FilterPointsValue(m_box->text());
    if (!v) {
        TimedMsgBox(m_dialogs, QStringLiteral("Illegal value."), 2, int(Msg::OkOnly), QString());
        m_box->setText(QString::number(m_kept));
        return false;
    }
    m_kept = *v;
    // A count of 1 keeps every point, so it clears the tick; 2 or more sets it.
    if (m_ticked)
        m_ticked(*v != 1);
    m_settings.saveWhole(FilterPointsKey, *v);
    // The dialog deletes itself on close, but Qt defers that to the event loop, so returning from
    // here is still valid.
    close();
    return true;
}

bool FilterPointsDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_box) {
        if (event->type() == QEvent::FocusIn) {
            // Delayed until the event is over, since a mouse click that brings the focus would
            // otherwise set the cursor and drop the selection.
            QTimer::singleShot(0, m_box, &QLineEdit::selectAll);
        } else if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                if (!save())
                    m_box->setText(QStringLiteral("1"));
                // Swallowed so that neither the line edit nor the dialog acts on the same key
                // press.
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace kv
