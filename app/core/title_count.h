// The count of waiting items that web consoles put in front of their page title.
#pragma once

#include <string>

namespace kesmora {

// The N of a title that begins "(N) ": the common form "(3) 控制台". Blanks before the
// parenthesis are allowed, "(99+)" counts as 99 plus one; the number must be followed by
// ")" and then a blank or the end. No such prefix, a zero, more than six digits or a
// sign gives 0.
int TitleCount(const std::string& utf8Title);

} // namespace kesmora
