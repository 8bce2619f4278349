// The version check behind the menu item "检测版本": the version published on the
// update site against the program's own, told in a box that closes itself.
#pragma once

#include "app/core/version_message.h"
#include "common/text.h"

class QLineEdit;

namespace kesmora {

// AdHost + "/bb/1.txt".
Text PublishedVersionAddress();

// Fetches the published version text (percent-encoded UTF-8) from `address` on the
// content worker and returns at once; when the answer is back, compares it on the
// window thread with the text `versionBox` holds at that moment and shows the message
// with TimedMessageBox. A check asked for while one is in flight is ignored (one box
// answers both). When the box was destroyed meanwhile (its window went away), nothing
// is shown.
void CheckVersionAt(const Text& address, QLineEdit* versionBox);

// True from a CheckVersionAt until its answer has been handled.
bool VersionCheckInFlight();

// CheckVersionAt(PublishedVersionAddress(), versionBox): the menu item's handler, with
// the hidden edit box 编辑框1.
void CheckVersion(QLineEdit* versionBox);

} // namespace kesmora
