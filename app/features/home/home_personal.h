#pragma once
// The personal rows of the home feed: Continue watching (from the
// ContinueWatching store) and Your Next Watch (the service's shelves, or the
// locked card with its progress gates).
#include "app_export.h"
#include "continue_watching.h"
#include "finished_local_copy.h"
#include "home_feed.h"
#include "home_sections.h"
#include "next_watch_api.h"

#include <QtCore/QStringList>
#include <QtCore/QVariant>

#include <functional>

class QQuickItem;

namespace qv {

// One progress gate of the locked card.
struct QV_APP_EXPORT NextWatchGate {
    QString label;
    QString text;      // "<value clamped to 0..target>/<target>"
    bool reached = false;
    double fraction = 0;

    // A negative target counts as 0.
    static NextWatchGate of(const QString &label, qint64 value, qint64 target);
    QVariantMap toMap() const;
};

class QV_APP_EXPORT HomeContinueSection : public HomeSection {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by HomeScreenState")
    // {contentId, titleLine, progress, remainingLabel, imageUrl} per entry.
    Q_PROPERTY(QVariantList items READ items NOTIFY changed)

public:
    // Plays a downloaded copy (the player's way in for local files); tests
    // put their own in place, nullptr restores the default.
    using LocalPlayer = std::function<QCoro::Task<>(QQuickItem *context, const LocalCopy &copy, QString posterUrl)>;
    static void setLocalPlayer(LocalPlayer player);

    explicit HomeContinueSection(HomeScreenState *screen);

    QVariantList items() const;

    Q_INVOKABLE void play(int index);
    Q_INVOKABLE void remove(int index);

    QCoro::Task<> playTask(ContinueEntry entry);
};

class QV_APP_EXPORT HomeNextWatchSection : public HomeSection {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by HomeScreenState")
    // "loading", "ready" or "locked".
    Q_PROPERTY(QString face READ face NOTIFY changed)
    Q_PROPERTY(bool signedInFace READ signedInFace NOTIFY changed)
    Q_PROPERTY(QString lockTitle READ lockTitle NOTIFY changed)
    Q_PROPERTY(QString lockBody READ lockBody NOTIFY changed)
    Q_PROPERTY(QVariantList gates READ gates NOTIFY changed)
    Q_PROPERTY(QString ctaLabel READ ctaLabel NOTIFY changed)
    Q_PROPERTY(QStringList teaserPosters READ teaserPosters NOTIFY changed)
    Q_PROPERTY(QStringList shelfLabels READ shelfLabels NOTIFY changed)
    Q_PROPERTY(int shownIndex READ shownIndex NOTIFY changed)
    Q_PROPERTY(QVariantList titles READ titles NOTIFY changed)
    Q_PROPERTY(QString reason READ reason NOTIFY changed)

public:
    static inline const QString kEmpty = QStringLiteral("Nothing in this shelf today.");

    explicit HomeNextWatchSection(HomeScreenState *screen);

    void setInputs(NextWatchView view, const std::optional<NextWatchData> &data, const QList<ApiContent> &teaser);

    QString face() const;
    bool signedInFace() const { return m_view != NextWatchView::lockedOut; }
    QString lockTitle() const;
    QString lockBody() const;
    QVariantList gates() const;
    QString ctaLabel() const;
    QStringList teaserPosters() const;
    QStringList shelfLabels() const;
    int shownIndex() const;
    QList<ApiContent> shelfTitles() const;
    QVariantList titles() const { return homeContentVariants(shelfTitles()); }
    QString reason() const;
    // "next-watch/<shelf key>", or the shown index when the key is empty.
    QString scope() const;

    Q_INVOKABLE void selectShelf(int index);
    Q_INVOKABLE void openShelf();
    // The call to action of the locked card.
    Q_INVOKABLE void act();

private:
    bool hasShelves() const { return m_data && !m_data->shelves.isEmpty(); }
    std::optional<NextWatchProgress> progress() const;

    NextWatchView m_view = NextWatchView::loading;
    std::optional<NextWatchData> m_data;
    QList<ApiContent> m_teaser;
    int m_selected = 0;
};

} // namespace qv
