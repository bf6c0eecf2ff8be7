#include "dravel/strategies.h"

namespace dravel {

// Placeholder until the DOS-style search lands: plays the first legal card, which is also the
// search's own fall-back.
GameCard classicDosMove(const MoveContext& ctx) { return ctx.legal.front(); }

} // namespace dravel
