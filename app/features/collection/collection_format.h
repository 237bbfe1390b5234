#pragma once
// CollectionFormat: the texts and numbers the title-list views show, for QML:
// the watch-status bar's counts and share, a row's meta line and votes.
#include "app_export.h"
#include "home_api.h"

#include <QtCore/QObject>
#include <QtCore/QVariantList>
#include <QtQml/qqmlregistration.h>

namespace qv {

class QV_APP_EXPORT CollectionFormat : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit CollectionFormat(QObject *parent = nullptr) : QObject(parent) {}

    // 12345 -> "12,345".
    Q_INVOKABLE static QString thousands(int n);
    // Titles still to watch, clamped to 0..total.
    Q_INVOKABLE static int toWatch(int total, int watched);
    // The watched share in whole percent (halves away from zero), 0 for no total.
    Q_INVOKABLE static int watchedPercent(int total, int watched);
    // Year, runtime and upper-cased type label joined by "  ·  ".
    Q_INVOKABLE static QString rowMeta(const qv::ApiContent &content);
    // The grid's columns and tile width for the width available to it.
    Q_INVOKABLE static int gridColumns(double available);
    Q_INVOKABLE static double gridTileWidth(double available);
    // The list card's fan: {left, width, height, turn} per poster.
    Q_INVOKABLE static QVariantList fanPlacements(int posters, double width);
    // The vote the list card's up and down arrows ask for.
    Q_INVOKABLE static int upVoteFrom(int myVote);
    Q_INVOKABLE static int downVoteFrom(int myVote);
    // "12k"; empty when there is no vote count.
    Q_INVOKABLE static QString votes(const qv::ApiContent &content);
};

} // namespace qv
