// An icon drawn from one picture held in memory.
#pragma once

#include <QIcon>
#include <QImage>

namespace kesmora {

// `image` at every size asked for: scaled down smoothly, keeping its proportions, and
// never scaled up; the same picture in every mode and state (it stands for the program
// in the tray, which asks for the normal one only). A null image gives a null icon.
// Unlike an icon made from a pixmap or a file, none of its sizes is kept in the
// toolkit's shared pixmap cache, so an icon that is replaced frees its pictures at once:
// a badge redrawn for every new count would otherwise leave every old badge, at every
// size the tray asked for, in that cache until its 10 MB were full.
QIcon ImageIcon(const QImage& image);

} // namespace kesmora
