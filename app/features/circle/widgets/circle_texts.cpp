/*
 * Hands both circle texts, the line and the initial, to shared text helpers.
 */
#include "circle_texts.h"

#include "text_cut.h"

namespace qv {

QString circleLine(const QString &text) { return graphemePrefix(text, kCircleLineUnits); }

QString CircleTexts::initial(const QString &text) const { return nameInitial(text); }

} // namespace qv
