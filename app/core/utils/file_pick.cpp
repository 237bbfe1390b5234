#include "file_pick.h"

#include "clock.h"
#include "error_box.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtGui/QColor>
#include <QtGui/QWindow>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QCoro/QCoroSignal>

#include <functional>

namespace qv {

namespace {

struct FilePickState {
    bool busy = false;
    quint64 ticket = 0; // the panel that holds the lock
    ClockTimer *guard = nullptr;
    std::unique_ptr<FilePicker> picker;
};

FilePickState &filePickState()
{
    static FilePickState s;
    return s;
}

void dropGuard()
{
    FilePickState &s = filePickState();
    if (s.guard) {
        s.guard->stop();
        s.guard->deleteLater();
        s.guard = nullptr;
    }
}

} // namespace

std::optional<quint64> FilePick::begin()
{
    FilePickState &s = filePickState();
    if (s.busy)
        return std::nullopt;
    s.busy = true;
    const quint64 ticket = ++s.ticket;
    dropGuard();
    s.guard = new ClockTimer();
    s.guard->setSingleShot(true);
    QObject::connect(s.guard, &ClockTimer::timeout, s.guard, [] {
        FilePickState &st = filePickState();
        dropGuard();
        if (!st.busy)
            return;
        st.busy = false;
        ErrorBox::record(QStringLiteral("file_pick_lock_expired: a chooser did not answer within 10 minutes"),
                         QStringLiteral("file_pick"));
    });
    s.guard->start(kLockMs);
    return ticket;
}

void FilePick::end(quint64 ticket)
{
    FilePickState &s = filePickState();
    // A panel whose lock already expired must not release the lock of a
    // newer panel that opened meanwhile.
    if (ticket != s.ticket)
        return;
    dropGuard();
    s.busy = false;
}

bool FilePick::isBusy() { return filePickState().busy; }

FilePicker *FilePick::picker() { return filePickState().picker.get(); }

void FilePick::setPicker(std::unique_ptr<FilePicker> picker) { filePickState().picker = std::move(picker); }

void FilePick::resetForTest()
{
    dropGuard();
    FilePickState &s = filePickState();
    s.busy = false;
    ++s.ticket;
}

// ---- Qt Quick dialogs ----

namespace {

// Turns a dialog's accepted() or rejected() into one awaitable signal.
class DialogWaiter : public QObject {
    Q_OBJECT
public:
    bool accepted = false;
public Q_SLOTS:
    void accept()
    {
        accepted = true;
        Q_EMIT done();
    }
    void reject() { Q_EMIT done(); }
Q_SIGNALS:
    void done();
};

// Qt's own file and folder dialogs draw their path bar (the breadcrumb bar)
// on a plain rectangle left at its default white, with the buttons' text in
// the palette's colour: under the client's dark palette that is white on
// white. The rectangle takes the palette's field colour (base) instead, as
// every other field of the dialog does.
void paintDialogPathBars(QWindow *window)
{
    auto *quick = qobject_cast<QQuickWindow *>(window);
    if (!quick)
        return;
    // The dialog's items stand in the window's overlay: the item tree from
    // the window's root, and the objects below the window, hold them.
    QList<QObject *> all = quick->findChildren<QObject *>();
    std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
        all.append(item);
        for (QQuickItem *child : item->childItems())
            walk(child);
    };
    QQuickItem *root = quick->contentItem();
    while (root->parentItem())
        root = root->parentItem();
    walk(root);
    for (QObject *object : std::as_const(all)) {
        if (!object->inherits("QQuickFolderBreadcrumbBar"))
            continue;
        auto *background = object->property("background").value<QQuickItem *>();
        auto *palette = object->property("palette").value<QObject *>();
        if (!background || !palette)
            continue;
        const QColor base = palette->property("base").value<QColor>();
        if (base.isValid())
            background->setProperty("color", base);
    }
}

class QuickFilePicker : public FilePicker {
public:
    QuickFilePicker(QQmlEngine *engine, QWindow *parent) : m_engine(engine), m_parent(parent) {}

    QCoro::Task<std::optional<QString>> pickFile(QString title, QStringList nameFilters) override
    {
        const auto urls = co_await run(QStringLiteral("FileDialog"), title, nameFilters, false, QString());
        if (!urls || urls->isEmpty())
            co_return std::nullopt;
        co_return urls->first().toLocalFile();
    }

    QCoro::Task<std::optional<QStringList>> pickFiles(QString title, QStringList nameFilters) override
    {
        const auto urls = co_await run(QStringLiteral("FileDialog"), title, nameFilters, true, QString());
        if (!urls || urls->isEmpty())
            co_return std::nullopt;
        QStringList paths;
        for (const QUrl &url : *urls)
            paths << url.toLocalFile();
        co_return paths;
    }

    QCoro::Task<std::optional<QString>> pickFolder(QString title, QString startFolder) override
    {
        const auto urls = co_await run(QStringLiteral("FolderDialog"), title, {}, false, startFolder);
        if (!urls || urls->isEmpty())
            co_return std::nullopt;
        co_return urls->first().toLocalFile();
    }

private:
    QCoro::Task<std::optional<QList<QUrl>>> run(QString type, QString title, QStringList filters, bool many,
                                                QString startFolder)
    {
        if (!m_engine)
            throw FilePickError(QStringLiteral("no_engine"), QStringLiteral("no QML engine for file dialogs"));
        QQmlComponent component(m_engine);
        component.setData("import QtQuick.Dialogs\n" + type.toUtf8() + " {}", QUrl(QStringLiteral("qrc:/file_pick.qml")));
        std::unique_ptr<QObject> dialog(component.create());
        if (!dialog)
            throw FilePickError(QStringLiteral("no_dialog"), component.errorString());
        dialog->setProperty("title", title);
        if (m_parent)
            dialog->setProperty("parentWindow", QVariant::fromValue<QWindow *>(m_parent.data()));
        if (type == QLatin1String("FileDialog")) {
            if (!filters.isEmpty())
                dialog->setProperty("nameFilters", filters);
            dialog->setProperty("fileMode", many ? 1 /* OpenFiles */ : 0 /* OpenFile */);
        } else if (!startFolder.isEmpty()) {
            dialog->setProperty("currentFolder", QUrl::fromLocalFile(startFolder));
        }
        DialogWaiter waiter;
        QObject::connect(dialog.get(), SIGNAL(accepted()), &waiter, SLOT(accept()));
        QObject::connect(dialog.get(), SIGNAL(rejected()), &waiter, SLOT(reject()));
        QMetaObject::invokeMethod(dialog.get(), "open");
        // Qt makes the dialog's items as it opens, or within the next turn.
        paintDialogPathBars(m_parent);
        QTimer::singleShot(0, &waiter, [parent = m_parent] { paintDialogPathBars(parent); });
        co_await qCoro(&waiter, &DialogWaiter::done);
        if (!waiter.accepted)
            co_return std::nullopt;
        if (type == QLatin1String("FolderDialog"))
            co_return QList<QUrl>{dialog->property("selectedFolder").toUrl()};
        co_return dialog->property("selectedFiles").value<QList<QUrl>>();
    }

    QPointer<QQmlEngine> m_engine;
    QPointer<QWindow> m_parent;
};

} // namespace

std::unique_ptr<FilePicker> makeQuickFilePicker(QQmlEngine *engine, QWindow *parent)
{
    return std::make_unique<QuickFilePicker>(engine, parent);
}

} // namespace qv

#include "file_pick.moc"
