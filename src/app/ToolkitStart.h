#pragma once

// Tells GTK, before it starts, that the viewer draws without OpenGL. GTK
// otherwise opens the display by finding out which of its visuals OpenGL can
// use, which loads the OpenGL driver (on many machines Mesa with its LLVM
// compiler): the largest single part of the toolkit's start, for a program
// that never makes an OpenGL context. A GDK_GL the user set is kept.
void SkipToolkitOpenGl();
