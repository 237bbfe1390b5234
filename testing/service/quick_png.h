#pragma once

#include <QtCore/QByteArray>

class QImage;

namespace qvtest {

// The service's generated pictures as PNG, written in a few milliseconds:
// every row is stored as its difference from the row above (PNG's "Up"
// filter), which turns the flat colours and gentle gradients drawn here into
// runs of zeros that the fastest deflate level packs small. Qt's own writer
// weighs every filter on every row and takes ten times as long, which added
// up over the many posters a test's screens ask for.
QByteArray quickPng(const QImage &image);

} // namespace qvtest
