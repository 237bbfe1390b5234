/*
 * Keeps the listed codes and turns others, such as 4, into unknown.
 */
#include "trailer_player.h"

namespace qv {

TrailerPlayer::State TrailerPlayer::stateOf(int code)
{
    switch (code) {
    case -1:
    case 0:
    case 1:
    case 2:
    case 3:
    case 5:
        return State(code);
    default:
        return unknown;
    }
}

} // namespace qv
