// How the console's frames reach the window.
#pragma once

namespace kesmora {

// To be called before the application object exists. Unless the environment names a
// scene backend (QT_QUICK_BACKEND, non-empty), the web view draws the engine's frames
// with the software scene graph and no OpenGL context is made for sharing: the engine
// then composes in software and the process loads no GL driver. Where a backend is
// named, the choice is Qt's and the view shares its OpenGL contexts with the widgets,
// as the engine needs for its GPU path. Returns true when the software scene was chosen.
bool ChooseSceneBackend();

} // namespace kesmora
