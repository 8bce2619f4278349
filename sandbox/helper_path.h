// Where the program looks for the sandbox helper, as a function of where it runs.
#pragma once

#include <string>

namespace kesmora::sandbox {

// `ownFolder` is the folder of the running executable (symbolic links resolved). The
// installed helper beside it (<ownFolder>/../libexec/kesmora/kesmora-sandbox) wins.
// `buildHelper`, the helper of the build that made the program, counts only for a
// program that itself runs from that build tree (`buildTree`, resolved): an installed
// program never runs a file from the folder it was built in, which may be shared or
// gone. Empty when no helper qualifies.
std::string ChooseHelperPath(const std::string& ownFolder, const std::string& buildTree,
                             const std::string& buildHelper);

} // namespace kesmora::sandbox
