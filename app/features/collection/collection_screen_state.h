#pragma once
// CollectionScreenState: the state of the title-list page. It loads its
// titles once, keeps the page's filters, watch status, dimming and the grid
// or list choice, and hands its view the visible titles as a model: filters,
// sorting and removal of repeated ids (only with the filters shown), then the
// status, recomputed on every change, also when a watched mark changes
// anywhere. Removals take a title out at once and put it back at its old
// place when the caller's remove action does not answer true.
#include "app_export.h"
#include "collection_filter_state.h"
#include "collection_titles_model.h"
#include "home_api.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QVariant>
#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QQuickItem;

namespace qv {

enum class CollectionLayout { standard, detail };

using CollectionLoader = std::function<QCoro::Task<ApiPage>()>;
// Removes a title by content id; answers true when it was removed.
using CollectionRemove = std::function<QCoro::Task<bool>(qint64 contentId)>;
// The filter step of a page: the positions of the titles that pass a state,
// in its order.
using CollectionFilterStep = std::function<QList<qsizetype>(const QList<ApiContent> &, const CollectionFilterState &)>;

// The switches a caller gives the page.
struct QV_APP_EXPORT CollectionScreenOptions {
    bool showFilters = true;
    bool showWatchStatus = false;
    bool showCount = true;
    bool allowListView = true;
    bool numbered = true;
    CollectionLayout layout = CollectionLayout::standard;
    // None: the page offers no removal.
    CollectionRemove onRemove;
};

// The grid's columns for the width available to it (the page width less its
// side margins): at least 2, one more per 182 px; and the tile width.
QV_APP_EXPORT int collectionGridColumns(double available);
QV_APP_EXPORT double collectionGridTileWidth(double available);

// The grid or list choice per page title, for the rest of the run.
class QV_APP_EXPORT StructureChoice {
public:
    static void remember(const QString &title, bool list);
    static bool listFor(const QString &title);
    // Tests: forget every choice.
    static void reset();
};

class QV_APP_EXPORT CollectionScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *view READ view WRITE setView NOTIFY viewChanged)
    Q_PROPERTY(QString title READ title NOTIFY inputsChanged)
    Q_PROPERTY(bool started READ started NOTIFY inputsChanged)
    Q_PROPERTY(bool showFilters READ showFilters NOTIFY inputsChanged)
    Q_PROPERTY(bool showWatchStatus READ showWatchStatus NOTIFY inputsChanged)
    Q_PROPERTY(bool showCount READ showCount NOTIFY inputsChanged)
    Q_PROPERTY(bool allowListView READ allowListView NOTIFY inputsChanged)
    Q_PROPERTY(bool numbered READ numbered NOTIFY inputsChanged)
    Q_PROPERTY(bool detailLayout READ detailLayout NOTIFY inputsChanged)
    Q_PROPERTY(bool removable READ removable NOTIFY inputsChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    Q_PROPERTY(bool failed READ failed NOTIFY changed)
    Q_PROPERTY(qv::CollectionFilterState filters READ filters WRITE setFilters NOTIFY changed)
    Q_PROPERTY(QStringList genres READ genres NOTIFY changed)
    Q_PROPERTY(QString status READ status WRITE setStatus NOTIFY changed)
    Q_PROPERTY(bool dimWatched READ dimWatched WRITE setDimWatched NOTIFY changed)
    Q_PROPERTY(bool listView READ listView NOTIFY changed)
    // The list layout is in effect (offered and chosen).
    Q_PROPERTY(bool listShown READ listShown NOTIFY changed)
    Q_PROPERTY(bool showToggle READ showToggle NOTIFY changed)
    Q_PROPERTY(bool showBar READ showBar NOTIFY changed)
    Q_PROPERTY(int count READ count NOTIFY changed)
    Q_PROPERTY(QString countText READ countText NOTIFY changed)
    Q_PROPERTY(int watchedCount READ watchedCount NOTIFY changed)
    Q_PROPERTY(int visibleCount READ visibleCount NOTIFY changed)
    Q_PROPERTY(QString messageTitle READ messageTitle NOTIFY changed)
    Q_PROPERTY(QString messageBody READ messageBody NOTIFY changed)
    Q_PROPERTY(qv::CollectionTitlesModel *model READ model CONSTANT)
    // Grid columns, set by the view from its width.
    Q_PROPERTY(int columns READ columns WRITE setColumns NOTIFY columnsChanged)

public:
    struct Inputs {
        QString title;
        CollectionLoader loader;
        CollectionScreenOptions options;
    };

    explicit CollectionScreenState(QObject *parent = nullptr);
    ~CollectionScreenState() override;

    // Sets the inputs and starts the loads; a second call does nothing.
    void start(Inputs inputs);

    QQuickItem *view() const { return m_view; }
    void setView(QQuickItem *view);
    QString title() const { return m_in.title; }
    bool started() const { return m_started; }
    const CollectionScreenOptions &options() const { return m_in.options; }
    bool showFilters() const { return m_in.options.showFilters; }
    bool showWatchStatus() const { return m_in.options.showWatchStatus; }
    bool showCount() const { return m_in.options.showCount; }
    bool allowListView() const { return m_in.options.allowListView; }
    bool numbered() const { return m_in.options.numbered; }
    bool detailLayout() const { return m_in.options.layout == CollectionLayout::detail; }
    bool removable() const { return bool(m_in.options.onRemove); }

    bool loaded() const { return m_items.has_value(); }
    bool failed() const { return !m_items && m_error; }
    const std::optional<QList<ApiContent>> &items() const { return m_items; }
    std::optional<qint64> total() const { return m_total; }
    CollectionFilterState filters() const { return m_filters; }
    void setFilters(const CollectionFilterState &filters);
    QStringList genres() const { return m_genres; }
    QString status() const { return m_status; }
    void setStatus(const QString &status);
    bool dimWatched() const { return m_dim; }
    void setDimWatched(bool dim);
    bool listView() const;
    bool listShown() const { return allowListView() && listView(); }
    bool showToggle() const { return allowListView() && m_items && !m_items->isEmpty(); }
    bool showBar() const { return showWatchStatus() && loaded(); }
    int count() const;
    QString countText() const;
    int watchedCount() const;
    QList<ApiContent> visible() const { return m_model->titles(); }
    int visibleCount() const { return m_model->titleCount(); }
    QString messageTitle() const;
    QString messageBody() const;
    CollectionTitlesModel *model() const { return m_model; }
    int columns() const { return m_columns; }
    void setColumns(int columns);
    int loaderCalls() const { return m_loaderCalls; }

    // The positions in items() of the visible titles, in their order, as the
    // page computes them.
    QList<qsizetype> computeVisible() const;
    // The bench's floor: a step that hands back results computed beforehand
    // in place of collectionFilterOrder (none: the real step).
    void setFilterStep(CollectionFilterStep step) { m_filterStep = std::move(step); }

    Q_INVOKABLE void setListView(bool list);
    Q_INVOKABLE bool isWatched(qint64 contentId) const;
    // Opens the title page of visible title `index`.
    Q_INVOKABLE void open(int index);
    // Removes visible title `index` through the remove action.
    Q_INVOKABLE void remove(int index);
    QCoro::Task<> removeTask(ApiContent title);

Q_SIGNALS:
    void viewChanged();
    void inputsChanged();
    void changed();
    void columnsChanged();

private:
    QCoro::Task<> fetchTask();
    QCoro::Task<> loadGenresTask();
    void rebuild();
    void refreshModel();

    Inputs m_in;
    QPointer<QQuickItem> m_view;
    bool m_started = false;
    std::optional<QList<ApiContent>> m_items;
    std::optional<qint64> m_total;
    bool m_error = false;
    CollectionFilterState m_filters;
    QStringList m_genres;
    QString m_status = QStringLiteral("all");
    bool m_dim = false;
    mutable std::optional<bool> m_listView;
    bool m_listChosen = false;
    CollectionTitlesModel *m_model = nullptr;
    int m_columns = 2;
    int m_loaderCalls = 0;
    CollectionFilterStep m_filterStep;
};

} // namespace qv
