// The pictures compiled into the program (the program icon, the placeholder tile).
#pragma once

namespace kesmora {

// Makes ":/images/..." readable. The pictures live in a static library, which nothing
// would pull into a program otherwise; every user calls this first (cheap after the
// first call).
void LoadProgramResources();

} // namespace kesmora
