// The animated-texture side of the texture layer: ".atx" files read by
// CAtxFile, frames timed by CFrameTimeMan, handles offset and sped up by
// CAtxPars. Until it is installed the texture layer cannot load ".atx" files.
#pragma once

// Installs the animated-texture side into the texture layer
// (set_tex_animation); the program calls it once at start-up, before any
// texture loads. Calling it again changes nothing.
void install_atx_animation();
